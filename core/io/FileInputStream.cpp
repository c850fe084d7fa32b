// SPDX-License-Identifier: Apache-2.0
#include "io/FileInputStream.h"

#include <cstring>

namespace IO {

FileInputStream::FileInputStream() {}

FileInputStream::~FileInputStream() {
    if (file) {
        kdFclose(file);
    }
}

bool FileInputStream::init(const char* path) {
    KD_ASSERT(!file);
    file = kdFopen(path, "rb");
    if (!file) {
        return false;
    }
    // Seeks to the end to learn the size once, then rewinds. available() subtracts the current
    // position from this fixed size, so growth of the file after opening is not seen.
    kdFseek(file, 0, KD_SEEK_END);
    size = kdFtell(file);
    kdFseek(file, 0, KD_SEEK_SET);
    return true;
}

long long FileInputStream::available() {
    return size - kdFtell(file);
}

int FileInputStream::read(void* buffer, int len) {
    KD_ASSERT(len >= 0);
    if (len <= 0) {
        return 0;
    }
    // Each item is one byte, so the item count kdFread returns is the byte count.
    int count = static_cast<int>(kdFread(buffer, 1, len, file));
    if (count != len) {
        // The whole buffer is cleared, including any bytes that did arrive, before the bad state
        // is reported; the short count is still returned.
        std::memset(buffer, 0, len);
        handleBadState();
    }
    return count;
}

long long FileInputStream::tell() {
    return kdFtell(file);
}

void FileInputStream::seek(long long offset, KDfileSeekOrigin origin) {
    kdFseek(file, offset, origin);
}

}  // namespace IO
