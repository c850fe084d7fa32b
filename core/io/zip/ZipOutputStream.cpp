// SPDX-License-Identifier: Apache-2.0
#include "io/zip/ZipOutputStream.h"

#include <KD/kd.h>

#include <cstring>

namespace IO {
namespace Zip {

namespace {

// Casts minizip's opaque or stream handle back to the ZipOutputStream; both are the same pointer
// because openFile returns opaque as the stream.
ZipOutputStream* asZip(voidpf opaque) {
    return static_cast<ZipOutputStream*>(opaque);
}

// The zip format's date fields hold 1980-01-01 00:00:00 to 2107-12-31 23:59:58.
void setDate(tm_zip& date, KDtime modified) {
    // If the time cannot be converted to local time, the date stays as the caller zeroed it.
    KDTm local = {};
    if (!kdLocaltime_r(&modified, &local)) {
        return;
    }
    const int year = local.tm_year + 1900;
    // Dates before 1980 become 1980-01-01 00:00:00. Only the year and day are set; the month,
    // hour, minute and second keep the zeros openEntry gave them.
    if (year < 1980) {
        date.tm_year = 1980;
        date.tm_mday = 1;
        return;
    }
    if (year > 2107) {
        // Dates after 2107 become the format's last representable moment, 2107-12-31 23:59:58.
        local = KDTm{58, 59, 23, 31, 11, 2107 - 1900, 0, 0};
    }
    date.tm_sec = static_cast<uInt>(local.tm_sec);
    date.tm_min = static_cast<uInt>(local.tm_min);
    date.tm_hour = static_cast<uInt>(local.tm_hour);
    date.tm_mday = static_cast<uInt>(local.tm_mday);
    date.tm_mon = static_cast<uInt>(local.tm_mon);
    date.tm_year = static_cast<uInt>(local.tm_year + 1900);
}

}  // namespace

ZipOutputStream::ZipOutputStream(boost::shared_ptr<OutputStream> out) : out(out) {
    // The callbacks and opaque must be set before zipOpen2, which calls openFile at once and hands
    // this back as the stream to every later callback.
    functions.zopen_file = &ZipOutputStream::openFile;
    functions.zread_file = &ZipOutputStream::readFile;
    functions.zwrite_file = &ZipOutputStream::writeFile;
    functions.ztell_file = &ZipOutputStream::tellFile;
    functions.zseek_file = &ZipOutputStream::seekFile;
    functions.zclose_file = &ZipOutputStream::closeFile;
    functions.zerror_file = &ZipOutputStream::testError;
    functions.opaque = this;
    file = zipOpen2("res", APPEND_STATUS_CREATE, nullptr, &functions);
    KD_ASSERT(file != __null);
}

ZipOutputStream::~ZipOutputStream() {
    if (file) {
        // zipClose writes the central directory and then calls closeFile, which sends the whole
        // archive to out.
        KD_ASSERT(zipClose(file, __null) == 0);
    }
}

voidpf ZCALLBACK ZipOutputStream::openFile(voidpf opaque, const char* filename, int) {
    // minizip needs a file name; the archive is always created under this one.
    KD_ASSERT(kdStrcmp(filename, "res") == 0);
    asZip(opaque)->bufferPosition = 0;
    return opaque;
}

uLong ZCALLBACK ZipOutputStream::readFile(voidpf, voidpf, void*, uLong) {
    // While an archive is being created, minizip is never expected to read it back.
    KD_ASSERT(false);
    return static_cast<uLong>(-1);
}

uLong ZCALLBACK ZipOutputStream::writeFile(voidpf, voidpf stream, const void* data, uLong size) {
    ZipOutputStream* self = asZip(stream);
    std::vector<unsigned char>& buffer = self->buffer;
    // Writes start at bufferPosition and grow the buffer only past its end. At size 100 and
    // position 10, writing 4 bytes overwrites bytes 10 to 13 and the size stays 100. At position
    // 98, writing 4 bytes resizes the buffer to 102.
    if (self->bufferPosition + size > buffer.size()) {
        buffer.resize(self->bufferPosition + size);
    }
    if (size > 0) {
        std::memcpy(buffer.data() + self->bufferPosition, data, size);
    }
    self->bufferPosition += static_cast<unsigned int>(size);
    return size;
}

long ZCALLBACK ZipOutputStream::tellFile(voidpf, voidpf stream) {
    // The archive starts at buffer offset 0, so the buffer position is the archive offset.
    return asZip(stream)->bufferPosition;
}

long ZCALLBACK ZipOutputStream::seekFile(voidpf, voidpf stream, uLong offset, int origin) {
    ZipOutputStream* self = asZip(stream);
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            self->bufferPosition = static_cast<unsigned int>(offset);
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            self->bufferPosition += static_cast<unsigned int>(offset);
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            // SEEK_END is measured from the buffer's current size, which is the end of everything
            // written so far.
            self->bufferPosition = static_cast<unsigned int>(self->buffer.size() + offset);
            break;
        default:
            return -1;
    }
    return 0;
}

int ZCALLBACK ZipOutputStream::closeFile(voidpf, voidpf stream) {
    ZipOutputStream* self = asZip(stream);
    if (!self->buffer.empty()) {
        // The finished archive is written in one call; an empty buffer writes nothing.
        self->out->write(self->buffer.data(), static_cast<int>(self->buffer.size()));
    }
    return 0;
}

int ZCALLBACK ZipOutputStream::testError(voidpf, voidpf) {
    // No error state is tracked, so minizip always sees success here.
    return 0;
}

void ZipOutputStream::openEntry(const char* name, bool compressed) {
    // An empty extra field and modified 0 leave the date zeroed.
    openEntry(name, compressed, std::vector<unsigned char>());
}

void ZipOutputStream::openEntry(const char* name, bool compressed,
                                const std::vector<unsigned char>& centralExtra, KDtime modified) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    if (modified != 0) {
        setDate(info.tmz_date, modified);
    }
    // Deflated entries use level 7; stored entries use method 0 and level 0.
    int method = compressed ? Z_DEFLATED : 0;
    int level = compressed ? 7 : 0;
    // An empty extra field is passed as null with size 0. No local extra field is written.
    const void* extra = centralExtra.empty() ? nullptr : centralExtra.data();
    KD_ASSERT(zipOpenNewFileInZip(file, name, &info, nullptr, 0, extra,
                                  static_cast<uInt>(centralExtra.size()), nullptr, method, level) == 0);
}

int ZipOutputStream::write(const void* data, int length) {
    // Zero returns 0 without calling minizip; a negative length also fails the assertion.
    if (length <= 0) {
        KD_ASSERT(length >= 0);
        return 0;
    }
    KD_ASSERT(zipWriteInFileInZip(file, data, static_cast<unsigned>(length)) == 0);
    return length;
}

void ZipOutputStream::closeEntry() {
    KD_ASSERT(zipCloseFileInZip(file) == 0);
}

}  // namespace Zip
}  // namespace IO
