// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/impl/UploadQueue.h"

#include <KD/kdext.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/FileManager.h"
#include "statistics/wifipool/impl/UploadFile.h"
#include "util/Logger.h"

namespace Statistics {

namespace {

const char kSuffix[] = ".upload";
const char kTemporarySuffix[] = ".upload.tmp";
// Sequence numbers are zero-padded to this many digits, so that name order equals number order.
const std::size_t kSequenceDigits = 20;

// The sequence number of ".../NNNN.upload"; false for any other name.
bool sequenceOf(const std::string& path, unsigned long long& sequence) {
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // A name is the 20 digits plus ".upload", 27 characters; any other length is not a queue file.
    if (name.size() != kSequenceDigits + sizeof(kSuffix) - 1) {
        return false;
    }
    const std::size_t digits = kSequenceDigits;
    sequence = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // Refusing a value above 999999999999999999 before multiplying keeps the result below
        // 10^19, inside unsigned long long; an accepted name therefore starts with 0.
        if (name[i] < '0' || name[i] > '9' || sequence > 999999999999999999ull) {
            return false;
        }
        sequence = sequence * 10 + static_cast<unsigned long long>(name[i] - '0');
    }
    return true;
}

}  // namespace

// Sequence numbers start at 1 in an empty folder; load() moves nextSequence past any file it
// finds.
UploadQueue::UploadQueue(const std::string& folder, std::size_t maxBytes, std::size_t maxCount)
    : folder(folder), maxBytes(maxBytes), maxCount(maxCount), totalBytes(0), nextSequence(1), dropped(0) {}

void UploadQueue::load() {
    kdMkdirAllZVR(folder.c_str());
    std::vector<std::string> unfinished;
    // Temporary files are what a push killed before its rename left; their final names were never
    // taken, so they are removed.
    IO::FileManager::scanDirectory(folder.c_str(), unfinished, kTemporarySuffix, false);
    for (const std::string& path : unfinished) {
        Logger::log(Logger::Warning, "UploadQueue::load()[unfinished file %s removed]", path.c_str());
        kdRemove(path.c_str());
    }
    std::vector<std::string> paths;
    IO::FileManager::scanDirectory(folder.c_str(), paths, kSuffix, false);
    // Names of equal length sort in the order of their numbers.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        takeIn(path);
    }
    // Files from an earlier run may exceed the bounds given now; the oldest go first until both
    // count and bytes fit.
    while (entries.size() > maxCount || totalBytes > maxBytes) {
        dropOldest("over the bounds");
    }
}

void UploadQueue::takeIn(const std::string& path) {
    unsigned long long sequence = 0;
    std::string content;
    std::string id;
    std::string payload;
    // A name of the wrong form, a file that cannot be read or is over maxBytes, or content decode
    // refuses all lead to the file's removal.
    if (!sequenceOf(path, sequence) || !readFile(path, content) ||
        !UploadFile::decode(content, maxBytes, id, payload)) {
        Logger::log(Logger::Warning, "UploadQueue::load()[damaged file %s removed]", path.c_str());
        kdRemove(path.c_str());
        return;
    }
    entries.push_back(Entry{sequence, content.size(), id});
    totalBytes += content.size();
    // Keeps new uploads numbered after every file taken in, even when the numbers found have gaps.
    nextSequence = std::max(nextSequence, sequence + 1);
}

bool UploadQueue::push(const std::string& id, const std::string& payload) {
    const std::string content = UploadFile::encode(id, payload);
    // An upload whose file alone is over the byte bound could never fit, so it is dropped before
    // anything is written.
    if (content.size() > maxBytes) {
        ++dropped;
        Logger::log(Logger::Warning,
                    "UploadQueue::push()[upload %s of %zu bytes over the bound of %zu dropped]", id.c_str(),
                    content.size(), maxBytes);
        return false;
    }
    const unsigned long long sequence = nextSequence++;
    const std::string path = pathOf(sequence);
    const std::string temporary = path + ".tmp";
    kdMkdirAllZVR(folder.c_str());
    // Written under path.tmp first; on a failed write or rename the temporary is removed and no
    // entry is added.
    if (!writeFile(temporary, content) || kdRename(temporary.c_str(), path.c_str()) != 0) {
        kdRemove(temporary.c_str());
        Logger::log(Logger::Error, "UploadQueue::push()[cannot write %s]", path.c_str());
        return false;
    }
    Logger::log(Logger::Debug, "UploadQueue::push()[upload %s stored in %s]", id.c_str(), path.c_str());
    entries.push_back(Entry{sequence, content.size(), id});
    totalBytes += content.size();
    // With maxCount 3 and three uploads queued, a push brings the count to 4 and the oldest is
    // removed, file and entry.
    while (entries.size() > maxCount || totalBytes > maxBytes) {
        dropOldest("queue full");
    }
    return true;
}

bool UploadQueue::readOldest(std::string& id, std::string& payload) {
    while (!entries.empty()) {
        std::string content;
        // A file is read again only at its turn, so damage since load() shows up here and costs
        // that upload alone.
        if (readFile(pathOf(entries.front().sequence), content) &&
            UploadFile::decode(content, maxBytes, id, payload)) {
            return true;
        }
        dropOldest("damaged");
    }
    return false;
}

void UploadQueue::remove(const std::string& id) {
    for (std::deque<Entry>::iterator it = entries.begin(); it != entries.end(); ++it) {
        if (it->id == id) {
            erase(it);
            return;
        }
    }
}

// Entries is never empty here: the loops in load and push stop once the bounds hold, which an
// empty queue does, and readOldest checks first.
void UploadQueue::dropOldest(const char* why) {
    ++dropped;
    Logger::log(Logger::Warning, "UploadQueue::dropOldest()[%s: %s dropped, %llu so far]", why,
                pathOf(entries.front().sequence).c_str(), dropped);
    erase(entries.begin());
}

// The file is removed and its bytes taken off the total together, keeping totalBytes equal to the
// sum over entries.
void UploadQueue::erase(std::deque<Entry>::iterator entry) {
    kdRemove(pathOf(entry->sequence).c_str());
    totalBytes -= entry->bytes;
    entries.erase(entry);
}

std::string UploadQueue::pathOf(unsigned long long sequence) const {
    // 20 digits, the suffix with its terminator, and a spare byte; sequence 42 gives
    // 00000000000000000042.upload.
    char name[kSequenceDigits + sizeof(kSuffix) + 1];
    std::snprintf(name, sizeof(name), "%020llu%s", sequence, kSuffix);
    return folder + "/" + name;
}

// Flushed before the rename, so that the final name never stands for bytes
// still in a buffer of this process.
bool UploadQueue::writeFile(const std::string& path, const std::string& content) const {
    KDFile* file = kdFopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // All three steps run even after one fails, so the file is always closed; success needs each
    // of them.
    const bool written = kdFwrite(content.data(), 1, content.size(), file) == content.size();
    const bool flushed = kdFflush(file) == 0;
    const bool closed = kdFclose(file) == 0;
    return written && flushed && closed;
}

// Reads a whole file of at most the byte bound; a longer one is no upload of ours.
bool UploadQueue::readFile(const std::string& path, std::string& content) const {
    KDStat info;
    // The size is checked before anything is allocated, so a negative or oversized size is refused
    // without reading.
    if (kdStat(path.c_str(), &info) != 0 || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return false;
    }
    KDFile* file = kdFopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    content.resize(static_cast<std::size_t>(info.st_size));
    const bool read = kdFread(&content[0], 1, content.size(), file) == content.size();
    kdFclose(file);
    return read;
}

}  // namespace Statistics
