// SPDX-License-Identifier: Apache-2.0
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/util/delimited_message_util.h>

#include <string>

#include "TestPlace.pb.h"
#include "io/ByteArrayInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/zip/GzipInputStream.h"
#include "io/zip/GzipOutputStream.h"
#include "support/PalTest.h"
#include "util/ProtobufStreamCallbacks.h"

using Util::ProtobufStreamCallbacks;

namespace {

// The 3000-byte payload makes each message several thousand bytes long.
mapcore::test::TestPlace samplePlace(const std::string& name) {
    mapcore::test::TestPlace place;
    place.set_name(name);
    place.set_zoom(14);
    place.add_coordinates(52.52);
    place.add_coordinates(13.405);
    place.set_payload(std::string(3000, '\x07'));
    return place;
}

class ProtobufStreamCallbacksTest : public PalTest {
protected:
    const std::string bytes = "0123456789";
    // Declared after bytes, so it is built from an already initialised string and reads from that
    // string's buffer.
    IO::ByteArrayInputStream source{bytes.data(), static_cast<int>(bytes.size())};
    // Next writes the handed-out span into data and size, and piece() copies that span into a
    // string.
    const void* data = nullptr;
    int size = 0;

    std::string piece() const { return std::string(static_cast<const char*>(data), size); }
};

}  // namespace

TEST_F(ProtobufStreamCallbacksTest, NextHandsOutTheWholeRemainderOnceAndBackUpReturnsItsTail) {
    ProtobufStreamCallbacks adapter(&source);
    // The adapter takes the whole remainder from the source when it is constructed, so available()
    // is already 0 before the first Next.
    EXPECT_EQ(0, source.available());
    ASSERT_TRUE(adapter.Next(&data, &size));
    EXPECT_EQ(bytes, piece());
    // ByteCount counts the bytes handed out and not backed up: 10 here, then 6 after backing up 4.
    EXPECT_EQ(10, adapter.ByteCount());
    adapter.BackUp(4);
    EXPECT_EQ(6, adapter.ByteCount());
    ASSERT_TRUE(adapter.Next(&data, &size));
    // Next after a back-up hands out only the 4 returned bytes, and the following call finds
    // nothing left.
    EXPECT_EQ("6789", piece());
    EXPECT_FALSE(adapter.Next(&data, &size));
}

TEST_F(ProtobufStreamCallbacksTest, SkipMovesWithinTheDataAndConsumesEverythingPastItsEnd) {
    ProtobufStreamCallbacks adapter(&source);
    // Skipping 3 before any Next moves the position, so the next span is the remaining 7 bytes.
    EXPECT_TRUE(adapter.Skip(3));
    EXPECT_EQ(3, adapter.ByteCount());
    ASSERT_TRUE(adapter.Next(&data, &size));
    EXPECT_EQ("3456789", piece());
    adapter.BackUp(7);
    // Backing up all 7 and skipping them again exhausts the stream, so Next fails.
    EXPECT_TRUE(adapter.Skip(7));
    EXPECT_FALSE(adapter.Next(&data, &size));

    // Rewinds the shared source so the second adapter starts from byte 0.
    source.seek(0, KD_SEEK_SET);
    ProtobufStreamCallbacks other(&source);
    EXPECT_EQ(0, other.ByteCount());
    // Skipping past the end fails, but it still consumes all 10 bytes.
    EXPECT_FALSE(other.Skip(11));
    EXPECT_EQ(10, other.ByteCount());
}

TEST_F(ProtobufStreamCallbacksTest, MisuseIsAProgrammingErrorThatMovesNothing) {
    ProtobufStreamCallbacks adapter(&source);
    // Backing up before any Next trips both checks and leaves the position at 0.
    adapter.BackUp(1);
    expectAssertion("lastReturnedSize != 0");
    expectAssertion("count <= lastReturnedSize");
    EXPECT_EQ(0, adapter.ByteCount());

    ASSERT_TRUE(adapter.Next(&data, &size));
    // Backing up 11 after a 10-byte span exceeds what was handed out, so nothing moves.
    adapter.BackUp(11);
    expectAssertion("count <= lastReturnedSize");
    EXPECT_EQ(10, adapter.ByteCount());

    // The rejected back-up has already cleared the returned size, so this call fails both checks.
    adapter.BackUp(1);
    expectAssertion("lastReturnedSize != 0");
    expectAssertion("count <= lastReturnedSize");
    EXPECT_EQ(10, adapter.ByteCount()) << "a skip or second back-up ends the right to back up";

    // Skip(0) asserts that the count is positive, yet still reports success.
    EXPECT_TRUE(adapter.Skip(0));
    expectAssertion("count > 0");
    // A null data pointer asserts and makes Next fail.
    EXPECT_FALSE(adapter.Next(nullptr, &size));
    expectAssertion("data");
}

TEST_F(ProtobufStreamCallbacksTest, ParsesARealMessageButNotATruncatedOne) {
    const std::string wire = samplePlace("Berlin").SerializeAsString();
    IO::ByteArrayInputStream stream(wire.data(), static_cast<int>(wire.size()));
    ProtobufStreamCallbacks adapter(&stream);
    mapcore::test::TestPlace parsed;
    // The message is parsed only through the adapter's zero-copy interface.
    ASSERT_TRUE(parsed.ParseFromZeroCopyStream(&adapter));
    EXPECT_EQ("Berlin", parsed.name());
    EXPECT_EQ(14, parsed.zoom());
    ASSERT_EQ(2, parsed.coordinates_size());
    EXPECT_DOUBLE_EQ(13.405, parsed.coordinates(1));
    EXPECT_EQ(3000u, parsed.payload().size());

    // Cutting off the last five bytes leaves the message incomplete, so parsing must fail.
    IO::ByteArrayInputStream truncated(wire.data(), static_cast<int>(wire.size()) - 5);
    ProtobufStreamCallbacks truncatedAdapter(&truncated);
    EXPECT_FALSE(parsed.ParseFromZeroCopyStream(&truncatedAdapter));
}

// Each reader takes the whole remainder and gives back what it did not use, so the next reader
// only sees the right bytes when BackUp works.
TEST_F(ProtobufStreamCallbacksTest, ConsecutiveReadersShareTheStreamThroughBackUp) {
    IO::ByteArrayOutputStream plain;
    {
        // The inner scope destroys gzip, so it finishes writing its output into plain before plain
        // is read.
        IO::Zip::GzipOutputStream gzip(&plain);
        std::string wire;
        for (const char* name : {"first", "second", "third"}) {
            std::string one;
            google::protobuf::io::StringOutputStream out(&one);
            // Each message gets its length prefix, so the messages can be read back one by one
            // from a single stream.
            ASSERT_TRUE(google::protobuf::util::SerializeDelimitedToZeroCopyStream(samplePlace(name), &out));
            wire += one;
        }
        gzip.write(wire.data(), static_cast<int>(wire.size()));
    }
    IO::ByteArrayInputStream compressed(plain.getData().data(), static_cast<int>(plain.getData().size()));
    // The adapter reads through gzip decompression, not directly from the bytes.
    IO::Zip::GzipInputStream stream(&compressed);
    ProtobufStreamCallbacks adapter(&stream);
    for (const char* name : {"first", "second", "third"}) {
        mapcore::test::TestPlace parsed;
        bool cleanEof = false;
        // Each parse backs up its unused tail, so the next parse starts at the next length prefix.
        ASSERT_TRUE(google::protobuf::util::ParseDelimitedFromZeroCopyStream(&parsed, &adapter, &cleanEof));
        EXPECT_EQ(name, parsed.name());
    }
    mapcore::test::TestPlace none;
    bool cleanEof = false;
    // With no bytes left after the third message, the parse fails and cleanEof reports that it
    // ended at a message boundary.
    EXPECT_FALSE(google::protobuf::util::ParseDelimitedFromZeroCopyStream(&none, &adapter, &cleanEof));
    EXPECT_TRUE(cleanEof);
}
