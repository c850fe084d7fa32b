// SPDX-License-Identifier: Apache-2.0
#include "devserver/UploadStore.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace DevServer {

namespace {

const char kPrefix[] = "upload-";
const char kSuffix[] = ".xml";

// Numbers are zero-padded to six digits, so 7 gives "upload-000007.xml". Larger numbers only widen
// the name.
std::string fileName(unsigned long number) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%06lu%s", kPrefix, number, kSuffix);
    return name;
}

// The number of an "upload-NNNNNN.xml" name, or 0.
unsigned long numberOf(const std::string& name) {
    // sizeof counts the terminating NUL, hence the -1. At least one digit is required.
    const std::size_t prefix = sizeof(kPrefix) - 1;
    const std::size_t suffix = sizeof(kSuffix) - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
        return 0;
    }
    unsigned long number = 0;
    for (std::size_t i = prefix; i < name.size() - suffix; ++i) {
        // The check before multiplying keeps even a 32-bit unsigned long from overflowing:
        // 100000000 * 10 + 9 still fits. Because 0 means "no upload name", "upload-000000.xml" is
        // ignored too.
        if (name[i] < '0' || name[i] > '9' || number > 100000000ul) {
            return 0;
        }
        number = number * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return number;
}

// Index fields hold no tabs or line breaks.
std::string field(const std::string& text) {
    std::string cleaned;
    for (char c : text) {
        cleaned += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    return cleaned.empty() ? "-" : cleaned;
}

// The time is in UTC via gmtime_r, as "YYYY-MM-DDTHH:MM:SSZ".
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts;
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

const char* const UploadStore::kIndexName = "index.tsv";

// next starts at 1. prepared stays false until prepare succeeds, and store calls prepare until
// then.
UploadStore::UploadStore(std::string folder) : folder(std::move(folder)), prepared(false), next(1) {}

// The order is: make the folder, probe a write, then scan for the highest upload number so next is
// one above it. Files 3 and 12 give next = 13.
bool UploadStore::prepare(std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        error = "cannot make " + folder + ": " + failure.message();
        return false;
    }
    if (!canWrite(error)) {
        return false;
    }
    // The error_code forms of the iterator avoid exceptions; a listing failure ends the loop and
    // is reported below.
    for (std::filesystem::directory_iterator it(folder, failure), end; !failure && it != end;
         it.increment(failure)) {
        const unsigned long number = numberOf(it->path().filename().string());
        if (number >= next) {
            next = number + 1;
        }
    }
    if (failure) {
        error = "cannot list " + folder + ": " + failure.message();
        return false;
    }
    prepared = true;
    return true;
}

// Permission bits alone do not tell (root writes anywhere, a read-only mount
// refuses everyone), so a file is made and removed.
bool UploadStore::canWrite(std::string& error) const {
    // The probe file is removed whether or not the write worked.
    const std::filesystem::path probe = std::filesystem::path(folder) / ".write-probe";
    const bool written = static_cast<bool>(std::ofstream(probe, std::ios::binary | std::ios::trunc));
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    if (!written) {
        error = "cannot write in " + folder;
    }
    return written;
}

bool UploadStore::read(const std::string& name, std::string& document) const {
    // Only names that numberOf accepts are opened, so index.tsv or a name with a path in it is
    // never read here.
    if (numberOf(name) == 0) {
        return false;
    }
    std::ifstream in(std::filesystem::path(folder) / name, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    document = text.str();
    return true;
}

// The document is written before its index line. next and storedFile change only after both writes
// succeed.
bool UploadStore::store(UploadRecord& record, std::string& error) {
    if (!prepared && !prepare(error)) {
        return false;
    }
    const std::string name = fileName(next);
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << record.document;
        if (!out.flush()) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::string types;
    for (const std::string& type : record.chunkTypes) {
        // Chunk types are joined with commas and no spaces; field then blanks out tabs and line
        // breaks.
        types += (types.empty() ? "" : ",") + type;
    }
    std::ofstream index(std::filesystem::path(folder) / kIndexName, std::ios::binary | std::ios::app);
    index << name << '\t' << utcNow() << '\t' << record.bytes << '\t' << record.chunks << '\t' << field(types)
          << '\t' << field(record.uuid) << '\t' << field(record.model) << '\n';
    if (!index.flush()) {
        error = "cannot append to " + (std::filesystem::path(folder) / kIndexName).string();
        return false;
    }
    ++next;
    record.storedFile = name;
    return true;
}

}  // namespace DevServer
