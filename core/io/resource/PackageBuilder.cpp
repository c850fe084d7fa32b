// SPDX-License-Identifier: Apache-2.0
#include "io/resource/PackageBuilder.h"

#include <algorithm>
#include <climits>

#include "io/FileManager.h"
#include "util/Logger.h"

namespace IO {
namespace Resource {

namespace {

// Longest entry name, ".partNNN" suffix included, that claimNames accepts.
const size_t kMaxEntryName = 255;

// Least significant byte first, the same order OutputStream writes integers.
void appendLittleEndian32(std::vector<unsigned char>& bytes, unsigned int value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Block 0 keeps the bare name. Block i adds ".part" and at least three digits: 7 gives
// "name.part007", 1234 gives "name.part1234".
std::string partName(const std::string& name, unsigned int index) {
    if (index == 0) {
        return name;
    }
    char suffix[32];
    kdSprintf_s(suffix, sizeof(suffix), ".part%03u", index);
    return name + suffix;
}

bool endsWith(const std::string& text, const std::string& ending) {
    return ending.size() <= text.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// A blockSize of zero turns splitting off.
PackageBuilder::PackageBuilder(boost::shared_ptr<OutputStream> out, unsigned int blockSize)
    : zip(new Zip::ZipOutputStream(out)), blockSize(blockSize) {}

PackageBuilder::~PackageBuilder() {
    // A builder that goes out of scope without finish still releases its zip stream.
    finish();
}

void PackageBuilder::finish() {
    // With zip empty, addResource refuses every later entry; calling this again changes nothing.
    zip.reset();
}

bool PackageBuilder::claimNames(const std::string& name, unsigned int blockCount) {
    // A repeated entry name would leave the reader with only the last one; a split resource
    // whose part collides with another resource would read that resource's bytes.
    std::vector<std::string> names;
    for (unsigned int i = 0; i < blockCount; ++i) {
        names.push_back(partName(name, i));
        // Readers cannot locate a compressed entry by a longer name.
        if (names.back().size() > kMaxEntryName) {
            Logger::log(Logger::Error, "PackageBuilder: entry name %s is too long", names.back().c_str());
            return false;
        }
        if (entryNames.count(names.back())) {
            Logger::log(Logger::Error, "PackageBuilder: entry %s is already in the package",
                        names.back().c_str());
            return false;
        }
    }
    entryNames.insert(names.begin(), names.end());
    return true;
}

bool PackageBuilder::addResource(const std::string& name, const void* data, size_t size, bool compressed,
                                 KDtime modified) {
    KD_ASSERT(zip);
    // Sizes and offsets below are unsigned int, so a larger resource is refused outright.
    if (!zip || name.empty() || size > UINT_MAX) {
        Logger::log(Logger::Error, "PackageBuilder: cannot add resource '%s'", name.c_str());
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned int total = static_cast<unsigned int>(size);
    // Only a resource strictly larger than the block size is split: with blockSize 100, 100 bytes
    // stay one entry and 101 bytes become two.
    bool split = blockSize > 0 && total > blockSize;
    // Rounds up: 250 bytes in blocks of 100 gives 249 / 100 + 1 = 3 blocks.
    unsigned int blockCount = split ? (total - 1) / blockSize + 1 : 1;
    if (!claimNames(name, blockCount)) {
        return false;
    }
    // A zero time stamp means now.
    if (modified == 0) {
        modified = kdTime(nullptr);
    }
    if (!split) {
        // An unsplit resource has an empty extra field.
        writeEntry(name, bytes, total, compressed, std::vector<unsigned char>(), modified);
        return true;
    }
    std::vector<unsigned char> extra;
    // The extra field is 8 bytes: total size, then block size, each four bytes little-endian. Only
    // the first part carries it.
    appendLittleEndian32(extra, total);
    appendLittleEndian32(extra, blockSize);
    for (unsigned int i = 0; i < blockCount; ++i) {
        // i is below blockCount, so offset is always below total.
        unsigned int offset = i * blockSize;
        // The last part holds the remainder: 250 bytes in blocks of 100 gives 100, 100 and 50.
        unsigned int length = total - offset < blockSize ? total - offset : blockSize;
        writeEntry(partName(name, i), bytes + offset, length, compressed,
                   i == 0 ? extra : std::vector<unsigned char>(), modified);
    }
    return true;
}

void PackageBuilder::writeEntry(const std::string& name, const unsigned char* data, unsigned int size,
                                bool compressed, const std::vector<unsigned char>& extra, KDtime modified) {
    zip->openEntry(name.c_str(), compressed, extra, modified);
    // Writes are int-sized.
    const unsigned int chunk = 1u << 30;
    // Chunks of 2^30 bytes keep each length within int; the largest accepted size takes four
    // writes.
    for (unsigned int done = 0; done < size;) {
        unsigned int length = size - done < chunk ? size - done : chunk;
        zip->write(data + done, static_cast<int>(length));
        done += length;
    }
    zip->closeEntry();
}

bool PackageBuilder::addResource(const std::string& name, InputStream& data, bool compressed,
                                 KDtime modified) {
    long long left = data.available();
    // The whole stream is read into memory with one int-sized read, so a larger or negative size
    // is refused.
    if (left < 0 || left > INT_MAX) {
        Logger::log(Logger::Error, "PackageBuilder: cannot read resource '%s'", name.c_str());
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(left));
    // A short read fails the resource before anything is written to the package.
    if (left > 0 && data.read(bytes.data(), static_cast<int>(left)) != left) {
        Logger::log(Logger::Error, "PackageBuilder: cannot read resource '%s'", name.c_str());
        return false;
    }
    return addResource(name, bytes.data(), bytes.size(), compressed, modified);
}

int PackageBuilder::addDirectory(const char* dir, bool compressed,
                                 const std::vector<std::string>& storedSuffixes) {
    std::string folder(dir);
    // Trailing slashes are dropped so the prefix length below is right; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    std::vector<std::string> paths;
    // A null suffix lists every file, links to files included and links to folders not.
    FileManager::scanDirectory(folder.c_str(), paths, nullptr, true);
    // The same folder always gives the same package.
    std::sort(paths.begin(), paths.end());
    // Entry names are paths relative to the folder: folder "assets" and path "assets/img/a.png"
    // give "img/a.png".
    const size_t prefixLength = folder.size() + 1;
    int added = 0;
    for (const std::string& path : paths) {
        bool stored = false;
        for (const std::string& suffix : storedSuffixes) {
            // A file ending with any stored suffix is added uncompressed even when compressed is
            // true.
            stored = stored || endsWith(path, suffix);
        }
        KDStat info;
        // kdStat follows links, so a link to a regular file passes. Anything else is skipped with
        // a warning instead of failing the whole folder.
        if (kdStat(path.c_str(), &info) != 0 || !KD_ISREG(info.st_mode)) {
            Logger::log(Logger::Warning, "PackageBuilder: skipping %s: not a regular file", path.c_str());
            continue;
        }
        boost::shared_ptr<InputStream> stream = FileManager::doOpenInput(path.c_str());
        if (!stream ||
            !addResource(path.substr(prefixLength), *stream, compressed && !stored, info.st_mtime)) {
            Logger::log(Logger::Error, "PackageBuilder: could not add %s", path.c_str());
            // The first failure stops the scan. Resources already added stay in the package, and
            // -1 is returned instead of the count.
            return -1;
        }
        ++added;
    }
    return added;
}

}  // namespace Resource
}  // namespace IO
