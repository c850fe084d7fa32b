// SPDX-License-Identifier: Apache-2.0
#include "io/FileOutputStream.h"

#include <KD/kdext.h>

#include <string>

namespace IO {

FileOutputStream::FileOutputStream() {}

FileOutputStream::~FileOutputStream() {
    if (file) {
        kdFclose(file);
    }
}

bool FileOutputStream::init(const char* path) {
    KD_ASSERT(!file);
    std::string fullPath(path);
    // Everything up to and including the last slash is the folder part: "a/b/c.bin" gives "a/b/".
    // A path with no slash creates nothing.
    std::string::size_type lastSlash = fullPath.rfind('/');
    if (lastSlash != std::string::npos) {
        // The result is not checked; a folder that cannot be made shows up as kdFopen failing.
        kdMkdirAllZVR(fullPath.substr(0, lastSlash + 1).c_str());
    }
    file = kdFopen(path, "wb");
    return file != nullptr;
}

int FileOutputStream::write(const void* data, int length) {
    if (length <= 0) {
        KD_ASSERT(length >= 0);
        return 0;
    }
    // With an item size of one, kdFwrite's item count is the byte count.
    return static_cast<int>(kdFwrite(data, 1, length, file));
}

}  // namespace IO
