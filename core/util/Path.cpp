// SPDX-License-Identifier: Apache-2.0
#include "util/Path.h"

std::string Path::getFilename(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    // A trailing slash gives an empty name: "a/b/" yields "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Path::getExtension(const std::string& path) {
    // Taking the file name first keeps dots in folder names out, so "dir.d/file" has no extension.
    const std::string name = getFilename(path);
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Path::getFilenameWithoutExtension(const std::string& path) {
    const std::string name = getFilename(path);
    const std::string::size_type dot = name.rfind('.');
    // A leading dot counts, so ".profile" gives an empty name here and "profile" as its extension.
    return dot == std::string::npos ? name : name.substr(0, dot);
}
