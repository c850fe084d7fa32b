// SPDX-License-Identifier: Apache-2.0
#include "PackageReader.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace Pak {

namespace {

// Only handed to unzOpen2_64; openMemory ignores it.
const char kArchiveName[] = "package";
// The upper byte of a zip entry's "version made by" is its host system, 3 being Unix; on Unix
// hosts the upper 16 bits of the external attributes hold st_mode, and these are the S_IFMT mask
// and the S_IFLNK type.
const unsigned long kUnixHost = 3;
const unsigned long kFileTypeMask = 0170000;
const unsigned long kSymbolicLinkType = 0120000;
// A zip entry name or extra field is at most 65535 bytes.
const std::size_t kMaxField = 65535;

// E.g. bytes 0x10 0x00 0x00 0x00 read as 16.
std::uint32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// E.g. ("map.bin", 1) gives "map.bin.part001"; an index above 999 just widens, as ".part1000".
std::string partName(const std::string& name, std::uint64_t index) {
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".part%03llu", static_cast<unsigned long long>(index));
    return name + suffix;
}

// Both opaque and stream come back as the reader, because open sets it as opaque and openMemory
// returns it as the stream.
PackageReader* asReader(voidpf opaque) {
    return static_cast<PackageReader*>(opaque);
}

}  // namespace

PackageReader::PackageReader() = default;

PackageReader::~PackageReader() {
    close();
}

void PackageReader::close() {
    if (file != nullptr) {
        unzClose(file);
        file = nullptr;
    }
}

// Resets every piece of state first, so a reader can be opened again with another archive.
bool PackageReader::open(std::vector<unsigned char> archive, std::string& error) {
    close();
    all.clear();
    grouped.clear();
    // minizip reads only through the callbacks below, so bytes and position must stay with the
    // reader while file is open.
    bytes = std::move(archive);
    position = 0;
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = &PackageReader::openMemory;
    functions.zread_file = &PackageReader::readMemory;
    functions.zwrite_file = &PackageReader::writeMemory;
    functions.ztell64_file = &PackageReader::tellMemory;
    functions.zseek64_file = &PackageReader::seekMemory;
    functions.zclose_file = &PackageReader::closeMemory;
    functions.zerror_file = &PackageReader::errorMemory;
    functions.opaque = this;
    file = unzOpen2_64(kArchiveName, &functions);
    if (file == nullptr) {
        error = "not a zip archive";
        return false;
    }
    // Grouping runs only once the whole directory has been read without error.
    return readDirectory(error) && group(error);
}

bool PackageReader::readDirectory(std::string& error) {
    std::set<std::string> names;
    // The buffers are sized by the field maximum, not by any length the archive declares.
    std::vector<char> name(kMaxField + 1);
    std::vector<unsigned char> extra(kMaxField);
    for (int status = unzGoToFirstFile(file); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(file)) {
        // Checked before an entry is added, so at most kMaxEntries entries are kept.
        if (status != UNZ_OK || all.size() >= kMaxEntries) {
            error = status != UNZ_OK ? "damaged central directory" : "more than a million entries";
            return false;
        }
        unz_file_info64 info = {};
        if (unzGetCurrentFileInfo64(file, &info, name.data(), static_cast<uLong>(kMaxField), extra.data(),
                                    static_cast<uLong>(kMaxField), nullptr, 0) != UNZ_OK) {
            error = "damaged central directory";
            return false;
        }
        Entry entry;
        // A NUL inside the name stays in it, so that the name is refused rather than cut short.
        entry.name.assign(name.data(), std::min<std::size_t>(info.size_filename, kMaxField));
        entry.size = info.uncompressed_size;
        entry.packedSize = info.compressed_size;
        entry.method = info.compression_method;
        entry.encrypted = (info.flag & 1u) != 0;
        entry.symbolicLink = (info.version >> 8) == kUnixHost &&
                             ((info.external_fa >> 16) & kFileTypeMask) == kSymbolicLinkType;
        entry.year = static_cast<int>(info.tmu_date.tm_year);
        // minizip gives the month from 0, as struct tm does; dateOf subtracts the 1 again.
        entry.month = static_cast<int>(info.tmu_date.tm_mon) + 1;
        entry.day = static_cast<int>(info.tmu_date.tm_mday);
        entry.hour = static_cast<int>(info.tmu_date.tm_hour);
        entry.minute = static_cast<int>(info.tmu_date.tm_min);
        entry.second = static_cast<int>(info.tmu_date.tm_sec);
        entry.centralExtra.assign(extra.begin(),
                                  extra.begin() + std::min<std::size_t>(info.size_file_extra, kMaxField));
        // Saved so that readEntry can jump straight to this entry instead of walking the
        // directory.
        unzGetFilePos64(file, &entry.position);
        // Names must be unique, since group finds parts by name and Extractor creates files by
        // name.
        if (!names.insert(entry.name).second) {
            error = "entry \"" + entry.name + "\" appears twice";
            return false;
        }
        all.push_back(std::move(entry));
    }
    return true;
}

// A split resource's parts are found by name; each must hold exactly its
// share of the declared total, and no entry may be claimed twice.
bool PackageReader::group(std::string& error) {
    // Names are unique by now, so each name maps to exactly one entry.
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < all.size(); ++i) {
        byName[all[i].name] = i;
    }
    // Marks the entries already taken as parts of an earlier-listed head.
    std::vector<bool> claimed(all.size(), false);
    std::vector<Resource> heads(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Entry& head = all[i];
        Resource& resource = heads[i];
        resource.name = head.name;
        resource.parts.push_back(i);
        resource.size = head.size;
        resource.packedSize = head.packedSize;
        // Only an entry whose central extra field is exactly 8 bytes can head a split resource;
        // any other stands alone with its own size.
        if (head.centralExtra.size() != 8) {
            continue;
        }
        const std::uint64_t total = littleEndian32(head.centralExtra.data());
        const std::uint64_t block = littleEndian32(head.centralExtra.data() + 4);
        // A zero block or a total within one block leaves nothing to split, and the entry stays
        // alone.
        if (block == 0 || total <= block) {
            continue;
        }
        // count rounds up: total 250, block 100 gives 3, so the head holds 100 bytes, .part001
        // 100, and .part002 250 - 200 = 50; capping count by the number of entries bounds this
        // loop whatever total declares.
        const std::uint64_t count = (total - 1) / block + 1;
        if (count > all.size() || head.size != block) {
            error = "split resource \"" + head.name + "\" does not add up";
            return false;
        }
        for (std::uint64_t part = 1; part < count; ++part) {
            const auto found = byName.find(partName(head.name, part));
            const std::uint64_t expected = part + 1 < count ? block : total - part * block;
            // The claimed test stops two heads from sharing one part.
            if (found == byName.end() || claimed[found->second] || all[found->second].size != expected) {
                error = "split resource \"" + head.name + "\" misses " + partName(head.name, part) +
                        " or it holds other than " + std::to_string(expected) + " bytes";
                return false;
            }
            claimed[found->second] = true;
            resource.parts.push_back(found->second);
            resource.packedSize += all[found->second].packedSize;
        }
        resource.size = total;
    }
    // Resources keep directory order; claimed entries are dropped, and one that is also the head
    // of a split resource is refused.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!claimed[i]) {
            grouped.push_back(std::move(heads[i]));
        } else if (heads[i].parts.size() > 1) {
            error = "\"" + all[i].name + "\" is both a part and a split resource";
            return false;
        }
    }
    return true;
}

bool PackageReader::read(const Resource& resource, const Sink& sink, std::string& error) {
    for (std::size_t index : resource.parts) {
        // Parts stream into the same sink in order; the first failing part stops the whole read.
        if (index >= all.size() || !readEntry(all[index], sink, error)) {
            return false;
        }
    }
    return true;
}

bool PackageReader::readEntry(const Entry& entry, const Sink& sink, std::string& error) {
    const std::string named = "entry \"" + entry.name + "\": ";
    // Method 0 is stored and 8 (Z_DEFLATED) deflated.
    if (entry.encrypted || (entry.method != 0 && entry.method != Z_DEFLATED)) {
        error = named + (entry.encrypted ? "encrypted" : "packed by method " + std::to_string(entry.method));
        return false;
    }
    if (unzGoToFilePos64(file, &entry.position) != UNZ_OK || unzOpenCurrentFile(file) != UNZ_OK) {
        error = named + "damaged local header";
        return false;
    }
    std::uint64_t total = 0;
    unsigned char buffer[64 * 1024];
    int got = 0;
    bool stopped = false;
    while ((got = unzReadCurrentFile(file, buffer, sizeof(buffer))) > 0) {
        total += static_cast<std::uint64_t>(got);
        // total is checked before the sink sees the chunk, so bytes past the declared size never
        // reach it; e.g. size 10 with 12 bytes read stops with nothing of that chunk passed on.
        if (total > entry.size || !sink(buffer, static_cast<std::size_t>(got))) {
            stopped = true;
            break;
        }
    }
    // Always closed so the next entry can be opened; minizip reports a CRC mismatch here once the
    // whole entry was read.
    const int closed = unzCloseCurrentFile(file);
    // Stopped within the declared size means the sink refused; stopped beyond it falls to the next
    // case, since total then differs from size.
    if (stopped && total <= entry.size) {
        error = named + "not written";
    } else if (got < 0 || total != entry.size) {
        error = named + "damaged data: " + std::to_string(total) + " of " + std::to_string(entry.size) +
                " bytes read";
    } else if (closed != UNZ_OK) {
        error = named + (closed == UNZ_CRCERROR ? "fails its CRC check" : "damaged data");
    } else {
        return true;
    }
    return false;
}

// E.g. "a/../b" is refused for "..", "a//b" for an empty component, "/x" as absolute, and "dir/"
// is accepted.
std::string PackageReader::unsafeName(const std::string& name) {
    if (name.empty()) {
        return "an empty name";
    }
    if (name[0] == '/') {
        return "an absolute path";
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            return c == '\\' ? "a backslash in the name" : "a control character in the name";
        }
    }
    std::size_t start = 0;
    // A trailing '/' marks a folder entry; every other component must be a plain name.
    const std::size_t end = name.back() == '/' ? name.size() - 1 : name.size();
    while (start <= end) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos || slash > end) {
            slash = end;
        }
        const std::string component = name.substr(start, slash - start);
        if (component.empty() || component == "." || component == "..") {
            return component == ".." ? "a \"..\" in the path" : "an empty or \".\" path component";
        }
        start = slash + 1;
    }
    return std::string();
}

// Name and mode are ignored; the reader itself serves as the stream handle.
voidpf ZCALLBACK PackageReader::openMemory(voidpf opaque, const void*, int) {
    asReader(opaque)->position = 0;
    return opaque;
}

// Copies at most what is left; a position at or past the end reads 0 bytes.
uLong ZCALLBACK PackageReader::readMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    PackageReader* self = asReader(stream);
    if (self->position >= self->bytes.size()) {
        return 0;
    }
    const std::uint64_t left = self->bytes.size() - self->position;
    const uLong length = static_cast<uLong>(std::min<std::uint64_t>(left, size));
    std::memcpy(buffer, self->bytes.data() + self->position, length);
    self->position += length;
    return length;
}

// Nothing is ever written; 0 bytes written tells minizip so.
uLong ZCALLBACK PackageReader::writeMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK PackageReader::tellMemory(voidpf, voidpf stream) {
    return asReader(stream)->position;
}

long ZCALLBACK PackageReader::seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    PackageReader* self = asReader(stream);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = self->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = self->bytes.size();
            break;
        default:
            // Any other origin makes the seek fail.
            return -1;
    }
    // Like a file, a position past the end is allowed and reads nothing (minizip
    // skips extra fields by seeking, whatever lengths they declare), and minizip
    // steps back by adding a wrapped-around unsigned offset.
    self->position = base + offset;
    return 0;
}

// Nothing to release; bytes stay with the reader until it is opened again or destroyed.
int ZCALLBACK PackageReader::closeMemory(voidpf, voidpf) {
    return 0;
}

int ZCALLBACK PackageReader::errorMemory(voidpf, voidpf) {
    return 0;
}

}  // namespace Pak
