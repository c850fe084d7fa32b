// SPDX-License-Identifier: Apache-2.0
// Packages as mapcore-pak's list and extract commands read them: any bytes
// as a zip archive. Whatever the bytes, the reader gives an error or a
// directory whose resources read as exactly their declared number of bytes,
// and a name it calls safe is a relative path that stays below its folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PackageReader.h"

namespace {

// Larger resources are listed but not read, so that one input stays quick.
const std::uint64_t kMaxRead = 4u << 20;

void check(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "mapcore fuzz: broken promise: %s\n", promise);
        std::abort();
    }
}

void checkName(const std::string& name) {
    if (!Pak::PackageReader::unsafeName(name).empty()) {
        return;
    }
    const std::string framed = "/" + name + "/";
    check(name[0] != '/', "a safe name is relative");
    check(framed.find("/../") == std::string::npos && framed.find("/./") == std::string::npos,
          "a safe name has no \"..\" or \".\" component");
    check(name.find('\0') == std::string::npos && name.find('\\') == std::string::npos,
          "a safe name has no NUL or backslash");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Pak::PackageReader reader;
    std::string error;
    if (!reader.open(std::vector<unsigned char>(data, data + size), error)) {
        check(!error.empty(), "a refusal says why");
        return 0;
    }
    for (const Pak::PackageReader::Resource& resource : reader.resources()) {
        checkName(resource.name);
        if (resource.size > kMaxRead) {
            continue;
        }
        std::uint64_t delivered = 0;
        const bool read = reader.read(
            resource,
            [&delivered](const unsigned char*, std::size_t length) {
                delivered += length;
                return true;
            },
            error);
        check(!read || delivered == resource.size, "a resource read whole holds its declared bytes");
        check(delivered <= resource.size, "no resource yields more than it declares");
    }
    return 0;
}
