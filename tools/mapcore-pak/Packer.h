// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

namespace Pak {

// Packs a folder into a resource package with IO::Resource::PackageBuilder.
// Every regular file below the folder becomes the resource named by its path
// below it, dated by its modification time. Anything else (a pipe, a device,
// a socket), and the package itself when it lies in the folder, is skipped
// with a line on stderr. Files are deflated unless told to store them or
// deflating does not make them smaller. Reads host paths; one thread.
class Packer {
public:
    struct Options {
        bool compressed = true;
        std::vector<std::string> storedSuffixes;
        unsigned long blockSize = 0;
    };

    explicit Packer(Options options);

    // The number of resources packed, or -1 with error set (no package is
    // left behind then).
    int pack(const std::string& folder, const std::string& package, std::string& error);

    // Files stored because deflating them did not make them smaller.
    int storedUnshrunk() const { return unshrunk; }

private:
    struct File {
        std::string path;
        std::string name;
    };

    std::vector<File> list(const std::string& folder, const std::string& package) const;
    bool deflateShrinks(const std::vector<unsigned char>& data) const;
    bool storedBySuffix(const std::string& name) const;

    Options options;
    int unshrunk = 0;
};

}  // namespace Pak
