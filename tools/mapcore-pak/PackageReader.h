// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Pak {

// Reads a resource package that may come from anywhere: a zip archive held in
// memory, whose entries are listed and read with every size and name checked
// before it is trusted. A resource split by the package builder (an entry
// whose central extra field is the 8 bytes total size and block size, then
// NAME.part001 ...) reads as one. Nothing here asserts or allocates by a size
// the archive declares. Not thread-safe: one thread uses a reader.
class PackageReader {
public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;
        std::uint64_t packedSize = 0;
        // 0 stored, 8 deflated; others cannot be read.
        unsigned long method = 0;
        bool encrypted = false;
        // A Unix symbolic link, by its attributes.
        bool symbolicLink = false;
        // Local date and time as written (year 1980 ...), seconds even.
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::vector<unsigned char> centralExtra;
        unz64_file_pos position = {};
    };

    struct Resource {
        std::string name;
        std::uint64_t size = 0;
        std::uint64_t packedSize = 0;
        // Indexes into entries(), in reading order.
        std::vector<std::size_t> parts;
    };

    // Gets the bytes of a resource as they are read; false stops the reading.
    typedef std::function<bool(const unsigned char* data, std::size_t length)> Sink;

    // Archives of more entries than this are refused.
    static const std::size_t kMaxEntries = 1000000;

    PackageReader();
    ~PackageReader();

    // Reads the archive's directory. False, with error set, when it is no zip
    // archive, repeats an entry name, or a split resource's parts do not add up.
    bool open(std::vector<unsigned char> archive, std::string& error);

    const std::vector<Entry>& entries() const { return all; }
    const std::vector<Resource>& resources() const { return grouped; }

    // Streams the resource to sink. False, with error set, when an entry is
    // encrypted or packed by another method, its data is damaged, or it holds
    // other than the declared number of bytes (checked against the CRC).
    bool read(const Resource& resource, const Sink& sink, std::string& error);

    // Why name cannot be a relative path below a folder, or empty when it can:
    // no absolute path, no ".." or "." or empty component, no backslash or
    // control character.
    static std::string unsafeName(const std::string& name);

private:
    PackageReader(const PackageReader&) = delete;
    PackageReader& operator=(const PackageReader&) = delete;

    bool readDirectory(std::string& error);
    bool group(std::string& error);
    bool readEntry(const Entry& entry, const Sink& sink, std::string& error);
    void close();

    static voidpf ZCALLBACK openMemory(voidpf opaque, const void* name, int mode);
    static uLong ZCALLBACK readMemory(voidpf opaque, voidpf stream, void* buffer, uLong size);
    static uLong ZCALLBACK writeMemory(voidpf opaque, voidpf stream, const void* buffer, uLong size);
    static ZPOS64_T ZCALLBACK tellMemory(voidpf opaque, voidpf stream);
    static long ZCALLBACK seekMemory(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin);
    static int ZCALLBACK closeMemory(voidpf opaque, voidpf stream);
    static int ZCALLBACK errorMemory(voidpf opaque, voidpf stream);

    std::vector<unsigned char> bytes;
    std::uint64_t position = 0;
    unzFile file = nullptr;
    std::vector<Entry> all;
    std::vector<Resource> grouped;
};

}  // namespace Pak
