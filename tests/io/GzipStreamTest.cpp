// SPDX-License-Identifier: Apache-2.0
#include <zlib.h>

#include "IoTest.h"
#include "io/ByteArrayInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/Exception.h"
#include "io/zip/GzipInputStream.h"
#include "io/zip/GzipOutputStream.h"
#include "support/AllocationProbe.h"

namespace {

// Fixture whose helpers compress and expand through the library's streams, plus two zlib-only
// compressors that check those streams from outside.
class GzipStreamTest : public IoTest {
protected:
    // The inner scope destroys the GzipOutputStream before getData, since the compressed bytes
    // reach the output only then. Empty data is not written at all, yet destruction still yields a
    // complete stream.
    static Bytes gzip(const Bytes& data) {
        IO::ByteArrayOutputStream out;
        {
            IO::Zip::GzipOutputStream zipped(&out);
            if (!data.empty()) {
                zipped.write(data.data(), static_cast<int>(data.size()));
            }
        }
        return out.getData();
    }

    static Bytes gunzip(const Bytes& compressed) {
        IO::ByteArrayInputStream in(compressed.data(), static_cast<int>(compressed.size()));
        IO::Zip::GzipInputStream unzipped(&in);
        return readAll(unzipped);
    }

    // Independent of our streams: zlib's own one-shot compression with the zlib header.
    static Bytes zlibCompress(const Bytes& data) {
        // compressBound is zlib's worst case for a one-shot compress; the vector is then cut to
        // the size compress reports.
        uLongf size = compressBound(data.size());
        Bytes out(size);
        compress(out.data(), &size, data.data(), data.size());
        out.resize(size);
        return out;
    }

    // Also independent of our streams: zlib deflating straight into the gzip format.
    static Bytes zlibGzip(const Bytes& data, int level = Z_DEFAULT_COMPRESSION) {
        z_stream zs = {};
        // Window bits 31 are the maximum 15 plus 16, which asks zlib for a gzip header and trailer
        // instead of the zlib wrapper.
        deflateInit2(&zs, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        // deflateBound makes the buffer big enough for a single deflate call with Z_FINISH to
        // write the whole stream.
        Bytes out(deflateBound(&zs, data.size()));
        zs.next_in = const_cast<Bytef*>(data.data());
        zs.avail_in = static_cast<uInt>(data.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    }
};

}  // namespace

TEST_F(GzipStreamTest, WhatIsWrittenReadsBackIdenticallyAtEverySize) {
    // Covers empty input, sizes on both sides of 4096, and a large input; seeding pattern with the
    // size gives each its own content.
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(100000)}) {
        const Bytes data = pattern(size, static_cast<unsigned int>(size));
        const Bytes compressed = gzip(data);
        // 18 bytes is the smallest gzip stream: a 10-byte header and an 8-byte trailer.
        EXPECT_GE(compressed.size(), 18u) << size;
        EXPECT_EQ(data, gunzip(compressed)) << size;
    }
    // Highly compressible content grows the inflated output as needed.
    const Bytes repeated(3000000, 'a');
    const Bytes compressed = gzip(repeated);
    EXPECT_LT(compressed.size(), 10000u);
    EXPECT_EQ(repeated, gunzip(compressed));
}

TEST_F(GzipStreamTest, OutputIsAGzipStreamThatZlibReads) {
    const Bytes data = pattern(20000);
    const Bytes compressed = gzip(data);
    ASSERT_GE(compressed.size(), 18u);
    EXPECT_EQ(0x1f, compressed[0]);
    EXPECT_EQ(0x8b, compressed[1]);

    z_stream zs = {};
    // Window bits 31 make inflate accept gzip only.
    ASSERT_EQ(Z_OK, inflateInit2(&zs, 31));
    // One byte of room beyond the expected size, so extra output would show as a size mismatch
    // instead of being cut off.
    Bytes out(data.size() + 1);
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means zlib reached and verified the gzip trailer.
    EXPECT_EQ(Z_STREAM_END, inflate(&zs, Z_FINISH));
    out.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(data, out);
}

TEST_F(GzipStreamTest, NothingReachesTheOutputBeforeTheStreamIsDestroyed) {
    IO::ByteArrayOutputStream out;
    {
        IO::Zip::GzipOutputStream zipped(&out);
        EXPECT_EQ(5, zipped.write("hello", 5));
        EXPECT_TRUE(out.getData().empty());
    }
    EXPECT_EQ(bytesOf("hello"), gunzip(out.getData()));
}

TEST_F(GzipStreamTest, ZlibWrappedInputIsInflatedAndPlainBytesPassThrough) {
    const Bytes data = pattern(5000);
    EXPECT_EQ(data, gunzip(zlibCompress(data)));
    const Bytes plain = bytesOf("<xml>not compressed</xml>");
    // Input with no gzip or zlib header comes out unchanged, and neither case logs.
    EXPECT_EQ(plain, gunzip(plain));
    EXPECT_TRUE(logLines().empty());
}

TEST_F(GzipStreamTest, EmptyInputLogsTheBufferErrorAndHasNoContent) {
    IO::ByteArrayInputStream in(nullptr, 0);
    IO::Zip::GzipInputStream unzipped(&in);
    // The log line is checked before any read, so the constructor has already tried to inflate; -5
    // is zlib's Z_BUF_ERROR, meaning the input ended too early.
    EXPECT_TRUE(hasLogLine("GzipInputStream::read error -5"));
    EXPECT_EQ(0, unzipped.available());
    EXPECT_EQ(-1, unzipped.tell());
    unsigned char byte;
    EXPECT_EQ(-1, unzipped.read(&byte, 1));
    // After the failure, tell reports -1 and read returns -1. Seeking back to the start does not
    // make readString succeed, and the target string is left untouched.
    unzipped.seek(0, KD_SEEK_SET);
    std::string text = "kept";
    EXPECT_FALSE(unzipped.readString(text));
    EXPECT_EQ("kept", text);
}

TEST_F(GzipStreamTest, ATruncatedStreamIsEmptyAtEveryCut) {
    Bytes compressed = gzip(pattern(3000));
    // Every seventh prefix length is tried; each must yield nothing at all rather than the bytes
    // inflated so far.
    for (size_t cut = 1; cut < compressed.size(); cut += 7) {
        EXPECT_EQ(Bytes(), gunzip(slice(compressed, 0, cut))) << cut;
    }
    EXPECT_GT(countLogLines("GzipInputStream::read error -5"), 0);
}

TEST_F(GzipStreamTest, ACorruptStreamIsEmptyOrWholeButNeverGarbled) {
    Bytes data = pattern(3000);
    Bytes compressed = gzip(data);
    for (size_t at = 0; at < compressed.size(); at += 5) {
        Bytes corrupt = compressed;
        corrupt[at] ^= 0x5A;
        Bytes result = gunzip(corrupt);
        // Only without its gzip magic is the input plain content.
        EXPECT_TRUE(result.empty() || result == data || (at < 2 && result == corrupt)) << at;
    }
}

TEST_F(GzipStreamTest, DamagedCompressedDataFailsInsteadOfPassingThrough) {
    const Bytes data = pattern(20000);
    const Bytes gzipped = zlibGzip(data);
    const Bytes zlibbed = zlibCompress(data);
    // Takes the bytes by value so each case damages its own copy.
    auto damaged = [](Bytes bytes, size_t at, unsigned char value) {
        bytes[at] = value;
        return bytes;
    };
    // The gzip offsets count back from the 8-byte trailer, a CRC-32 followed by the length. Offset
    // 10 is the first byte after the 10-byte header, where the first deflate block begins.
    const Bytes cases[] = {
        damaged(gzipped, gzipped.size() - 8,
                static_cast<unsigned char>(~gzipped[gzipped.size() - 8])),  // CRC
        damaged(gzipped, gzipped.size() - 1, 0xff),                         // size
        damaged(gzipped, gzipped.size() / 2,
                static_cast<unsigned char>(~gzipped[gzipped.size() / 2])),  // block
        damaged(gzipped, 10, 0xff),                                         // block type
        damaged(zlibbed, zlibbed.size() - 1, 0x00),                         // Adler-32
        damaged(zlibbed, zlibbed.size() / 2, static_cast<unsigned char>(~zlibbed[zlibbed.size() / 2])),
    };
    for (const Bytes& input : cases) {
        // Clearing the log per case makes the check below see only this case's line; -3 is zlib's
        // Z_DATA_ERROR.
        clearLog();
        IO::ByteArrayInputStream in(input.data(), static_cast<int>(input.size()));
        IO::Zip::GzipInputStream unzipped(&in);
        EXPECT_EQ(0, unzipped.available());
        unsigned char byte;
        EXPECT_EQ(-1, unzipped.read(&byte, 1));
        EXPECT_TRUE(hasLogLine("GzipInputStream::read error -3"));
        unzipped.enableExceptions();
        EXPECT_THROW(unzipped.readInt(), IO::Exception);
    }
}

// Made by Python's zlib.compress(b"hello", 6) and gzip.compress(b"hello", mtime=0).
const std::vector<unsigned char> kPythonZlibHello = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9,
                                                     0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
const std::vector<unsigned char> kPythonGzipHello = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                                     0x03, 0xcb, 0x48, 0xcd, 0xc9, 0xc9, 0x07, 0x00, 0x86,
                                                     0xa6, 0x10, 0x36, 0x05, 0x00, 0x00, 0x00};

TEST_F(GzipStreamTest, StreamsFromPythonCutAnywhereFailEvenAtTheirFirstByte) {
    for (const Bytes& whole : {kPythonZlibHello, kPythonGzipHello}) {
        EXPECT_EQ(bytesOf("hello"), gunzip(whole));
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            clearLog();
            // The input stream is limited to the first cut bytes. Even one byte of a zlib or gzip
            // header counts as compressed rather than plain, and ends in Z_BUF_ERROR.
            IO::ByteArrayInputStream in(whole.data(), static_cast<int>(cut));
            IO::Zip::GzipInputStream unzipped(&in);
            EXPECT_EQ(0, unzipped.available()) << whole[0] << " cut at " << cut;
            EXPECT_TRUE(hasLogLine("GzipInputStream::read error -5")) << whole[0] << " cut at " << cut;
        }
    }
}

TEST_F(GzipStreamTest, TextThatBeginsLikeAZlibHeaderPassesThroughButDamagedZlibDataFails) {
    // Each begins with two characters that pass the zlib header check.
    for (const char* text : {"x^2 + y^2 = r^2", "80 km/h", "hb", "x^",
                             "HK\n\tstra\xc3\x9f"
                             "e"}) {
        // The literal is split after \x9f because a hex escape would otherwise take the following
        // e as one more digit.
        EXPECT_EQ(bytesOf(text), gunzip(bytesOf(text))) << text;
    }
    EXPECT_TRUE(logLines().empty());

    // Python's zlib.compress(..., 3) begins with the same "x^".
    const Bytes levelThree = {0x78, 0x5e, 0xab, 0x88, 0x33, 0x52, 0xd0, 0x56, 0xa8, 0x04, 0x92, 0xb6,
                              0x0a, 0x45, 0x40, 0x32, 0x23, 0x3f, 0x27, 0xa5, 0x58, 0x21, 0x3f, 0x4f,
                              0x21, 0xb5, 0x2c, 0xb5, 0xa8, 0x52, 0xa1, 0x20, 0x3f, 0x33, 0xaf, 0x44,
                              0x21, 0x3f, 0x4d, 0xa1, 0x24, 0x23, 0x55, 0x21, 0x39, 0xb3, 0x28, 0x39,
                              0x27, 0x95, 0x0b, 0x00, 0x9e, 0x5e, 0x10, 0xba};
    // A real zlib stream with the same two first bytes is inflated.
    EXPECT_EQ(bytesOf("x^2 + y^2 = r^2 holds on every point of the circle\n"), gunzip(levelThree));
    // Starting at 2 keeps the header intact; flipping the low bit of any later byte must give
    // empty content.
    for (size_t at = 2; at < levelThree.size(); ++at) {
        Bytes damaged = levelThree;
        damaged[at] ^= 0x01;
        EXPECT_EQ(Bytes(), gunzip(damaged)) << at;
    }
}

TEST_F(GzipStreamTest, ContentBeyondTheLimitStopsWithAnErrorAndAnImplausibleTrailerIsNotTrusted) {
    // One zero byte past the limit, deflated a MiB at a time.
    const Bytes mebibyte(1 << 20, 0);
    // Two MiB of output room is far more than a run of zeros deflates to, so each Z_NO_FLUSH call
    // takes all its input.
    Bytes bomb(1 << 21);
    z_stream zs = {};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    zs.next_out = bomb.data();
    zs.avail_out = static_cast<uInt>(bomb.size());
    // With the 64 MiB limit the log line names, rounds 0 to 63 feed a MiB each and round 64 feeds
    // one byte, 67108865 zero bytes in all.
    for (int i = 0; i <= IO::Zip::GzipInputStream::kMaxInflatedSize >> 20; ++i) {
        zs.next_in = const_cast<Bytef*>(mebibyte.data());
        zs.avail_in = i < IO::Zip::GzipInputStream::kMaxInflatedSize >> 20 ? 1 << 20 : 1;
        deflate(&zs, Z_NO_FLUSH);
    }
    deflate(&zs, Z_FINISH);
    bomb.resize(zs.total_out);
    deflateEnd(&zs);
    EXPECT_EQ(Bytes(), gunzip(bomb));
    EXPECT_TRUE(hasLogLine("GzipInputStream: content larger than 67108864 bytes"));

    // Two members: the trailer at the end is the second's, shorter than the content read.
    const Bytes first = pattern(5000, 1);
    // The first member holds 5000 bytes and the second 10, so the final trailer states a length of
    // 10.
    Bytes twoMembers = zlibGzip(first);
    const Bytes second = zlibGzip(pattern(10, 2));
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    EXPECT_EQ(first, gunzip(twoMembers));

    // A trailer claiming 60 MiB of a few KiB: zlib finds the length wrong, and nothing was sized
    // from the claim before.
    Bytes claimsTooMuch = zlibGzip(first);
    // 60 << 20 is 62914560 bytes, written little-endian into the last four bytes, the gzip length
    // field.
    const unsigned int claimed = 60u << 20;
    for (int i = 0; i < 4; ++i) {
        claimsTooMuch[claimsTooMuch.size() - 4 + i] = static_cast<unsigned char>(claimed >> (8 * i));
    }
    AllocationProbe probe;
    EXPECT_EQ(Bytes(), gunzip(claimsTooMuch));
    // No allocation during gunzip reaches 1 MiB, far below the 60 MiB claim.
    EXPECT_TRUE(probe.nothingLargerThan(1 << 20));
}

TEST_F(GzipStreamTest, InflatesWhatTheInputHasLeftAndPassesExceptionsOnToTheContent) {
    const Bytes compressed = gzip(bytesOf("ab"));
    Bytes framed = bytesOf("head");
    framed.insert(framed.end(), compressed.begin(), compressed.end());
    IO::ByteArrayInputStream in(framed.data(), static_cast<int>(framed.size()));
    // Four bytes are consumed before the gzip stream is built, so inflating starts at the
    // compressed data.
    in.seek(4, KD_SEEK_SET);
    IO::Zip::GzipInputStream unzipped(&in);
    EXPECT_EQ(0, in.available());
    unzipped.enableExceptions();
    EXPECT_EQ('a', unzipped.readUByte());
    // Only one byte is left, too few for an int, and the throw leaves that byte still readable.
    EXPECT_THROW(unzipped.readInt(), IO::Exception);
    EXPECT_EQ('b', unzipped.readUByte());
}
