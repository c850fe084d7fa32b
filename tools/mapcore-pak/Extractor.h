// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

#include "PackageReader.h"

namespace Pak {

// Writes the resources of a package below a folder, as files named by their
// resource names. A hostile package cannot write elsewhere: every name is
// checked first (nothing is written when one is unsafe), folders are entered
// without following symbolic links, files are only created, never
// overwritten or followed, and symbolic-link entries are refused. The
// declared sizes together must stay within a limit, and no entry yields more
// than it declares. Not thread-safe.
class Extractor {
public:
    Extractor(PackageReader& reader, std::uint64_t maxBytes);

    // Makes folder when missing. The number of files written, or -1 with
    // error set; a file cut short by an error is removed, the files before it
    // stay.
    long extract(const std::string& folder, std::string& error);

private:
    bool check(std::string& error) const;
    bool write(int folderFd, const PackageReader::Resource& resource, std::string& error);
    // The folder that will hold path's last component, opened without
    // following links (made when missing); -1 with error set.
    int openParent(int folderFd, const std::string& path, std::string& leaf, std::string& error);

    PackageReader& reader;
    std::uint64_t maxBytes;
};

}  // namespace Pak
