// SPDX-License-Identifier: Apache-2.0
#include "util/ProtobufStreamCallbacks.h"

#include <KD/kd.h>

#include <climits>

#include "io/BoundedReader.h"
#include "io/InputStream.h"

namespace Util {

ProtobufStreamCallbacks::ProtobufStreamCallbacks(IO::InputStream* stream) {
    KD_ASSERT(stream);
    if (!stream) {
        return;
    }
    // Grows with what arrives, not with what available() claims; positions are ints.
    std::vector<char> bytes;
    // Reading stops at INT_MAX bytes because positions and sizes here are ints; a longer stream is
    // cut to that length.
    if (IO::BoundedReader::readAll(*stream, INT_MAX, bytes) == IO::BoundedReader::TooLong) {
        bytes.resize(INT_MAX);
    }
    buffer.assign(bytes.begin(), bytes.end());
}

bool ProtobufStreamCallbacks::Next(const void** data, int* size) {
    KD_ASSERT(data);
    KD_ASSERT(size);
    const int left = static_cast<int>(buffer.size()) - position;
    if (!data || !size || left <= 0) {
        lastReturnedSize = 0;
        return false;
    }
    *data = buffer.data() + position;
    *size = left;
    // Remembered so that BackUp can check it returns no more than this piece.
    lastReturnedSize = left;
    position += left;
    return true;
}

void ProtobufStreamCallbacks::BackUp(int count) {
    KD_ASSERT(lastReturnedSize != 0);
    KD_ASSERT(count <= lastReturnedSize);
    // A count outside 0 to lastReturnedSize is ignored; either way a second BackUp needs a new
    // Next first.
    if (count >= 0 && count <= lastReturnedSize) {
        position -= count;
    }
    lastReturnedSize = 0;
}

bool ProtobufStreamCallbacks::Skip(int count) {
    KD_ASSERT(count > 0);
    lastReturnedSize = 0;
    if (count < 0) {
        return false;
    }
    const int left = static_cast<int>(buffer.size()) - position;
    if (count > left) {
        // Skipping past the end consumes everything left, so a later Next returns false.
        position = static_cast<int>(buffer.size());
        return false;
    }
    position += count;
    return true;
}

int64_t ProtobufStreamCallbacks::ByteCount() const {
    // Bytes are handed out from the start with no gaps, so the position is also the count
    // consumed.
    return position;
}

}  // namespace Util
