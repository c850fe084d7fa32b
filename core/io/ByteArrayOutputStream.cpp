// SPDX-License-Identifier: Apache-2.0
#include "io/ByteArrayOutputStream.h"

#include <KD/kd.h>

namespace IO {

ByteArrayOutputStream::ByteArrayOutputStream() {}

// Starts with size zero-valued bytes, so later writes are appended after them rather than into
// them.
ByteArrayOutputStream::ByteArrayOutputStream(unsigned int size) : data(size) {}

int ByteArrayOutputStream::write(const void* bytes, int length) {
    if (length <= 0) {
        KD_ASSERT(length >= 0);
        return 0;
    }
    const unsigned char* begin = static_cast<const unsigned char*>(bytes);
    // Appends at the end; the vector grows as needed and earlier bytes stay where they were.
    data.insert(data.end(), begin, begin + length);
    return length;
}

}  // namespace IO
