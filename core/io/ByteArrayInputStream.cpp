// SPDX-License-Identifier: Apache-2.0
#include "io/ByteArrayInputStream.h"

#include <cstring>

namespace IO {

// A negative size is stored as 0; the assertion checks the argument as it was passed.
ByteArrayInputStream::ByteArrayInputStream(const void* data, int size)
    : data(static_cast<const unsigned char*>(data)), size(size < 0 ? 0 : size) {
    KD_ASSERT(size >= 0);
}

long long ByteArrayInputStream::available() {
    // Never negative, because read and seek keep position within 0..size.
    return size - position;
}

int ByteArrayInputStream::read(void* buffer, int length) {
    if (length <= 0) {
        KD_ASSERT(length >= 0);
        return 0;
    }
    // Example: with size 10 at position 8, reading 4 returns 0, zero-fills the 4 bytes and leaves
    // position at 8.
    if (available() < length) {
        std::memset(buffer, 0, length);
        handleBadState();
        return 0;
    }
    std::memcpy(buffer, data + position, length);
    position += length;
    return length;
}

long long ByteArrayInputStream::tell() {
    return position;
}

void ByteArrayInputStream::seek(long long offset, KDfileSeekOrigin origin) {
    long long target;
    switch (origin) {
        case KD_SEEK_SET:
            target = offset;
            break;
        case KD_SEEK_CUR:
            target = position + offset;
            break;
        case KD_SEEK_END:
            target = size + offset;
            break;
        default:
            KD_ASSERT(false);
            return;
    }
    // Example: size 10, position 1: seek(-3, KD_SEEK_CUR) lands at 0, and seek(5, KD_SEEK_END)
    // lands at 10.
    if (target < 0) {
        target = 0;
    } else if (target > size) {
        target = size;
    }
    // After clamping, target lies within 0..size, so it fits in int.
    position = static_cast<int>(target);
}

}  // namespace IO
