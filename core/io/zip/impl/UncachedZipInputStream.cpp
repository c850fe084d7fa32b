// SPDX-License-Identifier: Apache-2.0
#include "io/zip/impl/UncachedZipInputStream.h"

#include "io/zip/ZipFile.h"

namespace IO {
namespace Zip {

UncachedZipInputStream::UncachedZipInputStream(boost::shared_ptr<ZipFile> file, const ZipEntry& entry)
    : file(file), entry(entry) {
    // Counting the stream marks minizip's current entry as taken until the destructor releases it.
    ++file->openStreams;
}

UncachedZipInputStream::~UncachedZipInputStream() {
    // Closing the current entry lets minizip report a checksum mismatch after a full read, which
    // fails the assertion.
    KD_ASSERT(unzCloseCurrentFile(file->file) == (0));
    --file->openStreams;
}

long long UncachedZipInputStream::available() {
    // With uncompressedSize 1000 and 600 bytes delivered, 400 remain.
    return entry.uncompressedSize - position;
}

int UncachedZipInputStream::read(void* buffer, int len) {
    KD_ASSERT(len >= 0);
    if (len <= 0) {
        return 0;
    }
    int count = unzReadCurrentFile(file->file, buffer, static_cast<unsigned>(len));
    // A negative result from minizip never moves the position.
    if (count > 0) {
        position += count;
    }
    // Any short or negative result counts as a bad state.
    if (count < len) {
        handleBadState();
    }
    return count;
}

long long UncachedZipInputStream::tell() {
    return position;
}

void UncachedZipInputStream::seek(long long, KDfileSeekOrigin) {
    KD_ASSERT(false && "Unsupported");
}

}  // namespace Zip
}  // namespace IO
