// SPDX-License-Identifier: Apache-2.0
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdlib>
#include <typeinfo>

#include "IoTest.h"
#include "io/ByteArrayInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/Exception.h"
#include "io/FileInputStream.h"
#include "io/WrappedInputStream.h"
#include "io/resource/BlockInputStream.h"
#include "io/resource/PackageBuilder.h"
#include "io/resource/ResBlockInputStream.h"
#include "io/resource/ResourceFile.h"
#include "io/zip/GzipInputStream.h"
#include "io/zip/ZipOutputStream.h"
#include "support/AllocationProbe.h"

namespace {

using IO::Resource::BlockInputStream;
using IO::Resource::PackageBuilder;
using IO::Resource::ResourceFile;

// Serves blocks of a byte vector from memory and records which it was asked for.
class BlockSource {
public:
    // Keeps only a reference to data, so the vector must outlive the source; the tests pass the
    // fixture's thousand, which does.
    BlockSource(const std::vector<unsigned char>& data, unsigned int blockSize)
        : data(data), blockSize(blockSize) {}

    // Records every index asked for, refused ones included, then serves bytes from index times
    // blockSize; with 1000 bytes in blocks of 400, index 2 starts at 800 and gets min(400, 200) =
    // 200 bytes, while index 3 starts at 1200 and gets an empty pointer.
    boost::shared_ptr<IO::InputStream> open(unsigned int index) {
        opened.push_back(index);
        size_t begin = static_cast<size_t>(index) * blockSize;
        // An empty pointer is how a block is reported absent, whether it lies past the data or is
        // picked through missing.
        if (begin >= data.size() || missing == static_cast<int>(index)) {
            return boost::shared_ptr<IO::InputStream>();
        }
        // extraBytes lengthens every block but the last: index 0 with 50 extra gets 450 bytes,
        // running into block 1's data.
        size_t size = std::min<size_t>(blockSize + extraBytes, data.size() - begin);
        boost::shared_ptr<IO::InputStream> block =
            boost::make_shared<IO::ByteArrayInputStream>(data.data() + begin, static_cast<int>(size));
        // Only weak pointers are kept, so stillOpen can see which blocks the stream still holds
        // without this list keeping them alive.
        handedOut.push_back(block);
        return block;
    }

    // Counts handed-out blocks whose last owner is still alive, which is how many blocks the
    // stream keeps open.
    int stillOpen() const {
        int count = 0;
        for (const boost::weak_ptr<IO::InputStream>& block : handedOut) {
            count += !block.expired();
        }
        return count;
    }

    // The opener holds this pointer, so the source must outlive any stream made from it.
    BlockInputStream::BlockOpener opener() {
        return BlockInputStream::BlockOpener::make<BlockSource, &BlockSource::open>(this);
    }

    // Order of open calls, repeats included, which the tests compare to see exactly which blocks a
    // read touched.
    std::vector<unsigned int> opened;
    std::vector<boost::weak_ptr<IO::InputStream> > handedOut;
    // -1 matches no index, so by default every block inside the data is served.
    int missing = -1;
    // Serves blocks longer than the block size, as a damaged package could.
    unsigned int extraBytes = 0;

private:
    const std::vector<unsigned char>& data;
    unsigned int blockSize;
};

class ResourceFileTest : public IoTest {
protected:
    // A package in memory made by the builder.
    boost::shared_ptr<IO::ByteArrayOutputStream> package = boost::make_shared<IO::ByteArrayOutputStream>();

    // Each call makes a new stream with its own position over the bytes written to package so far,
    // so two readers never move each other.
    boost::shared_ptr<IO::InputStream> packageStream() {
        return boost::make_shared<IO::ByteArrayInputStream>(package->getData().data(),
                                                            static_cast<int>(package->getData().size()));
    }

    // A new ResourceFile per call; index may be an empty pointer, and then the resource is opened
    // without a prepared file system.
    boost::shared_ptr<IO::InputStream> openResource(const std::string& name,
                                                    boost::shared_ptr<IO::Resource::FileSystem> index) {
        boost::shared_ptr<ResourceFile> resource = boost::make_shared<ResourceFile>(packageStream());
        return resource->openInputStream(name, index);
    }

    // A package of the one resource "X" holding thousand.
    void buildPackage(unsigned int blockSize, bool compressed) {
        // Resources larger than blockSize are split into parts; one test passes a blockSize of 0.
        PackageBuilder builder(package, blockSize);
        EXPECT_TRUE(builder.addResource("X", thousand.data(), thousand.size(), compressed));
    }
    // Yields an empty pointer for bytes that are not a readable archive, as the garbage case
    // shows.
    boost::shared_ptr<IO::Resource::FileSystem> index() {
        return ResourceFile::createFileSystem(packageStream());
    }
    // "X" split in three by hand, with the given extra field, which the builder never writes.
    void writeDamagedPackage(const Bytes& extra, bool withLastPart) {
        // Writes a first compressed entry of 400 bytes carrying extra, then a stored part001 of
        // 400 and, if asked, a compressed part002 of the last 200, so the parts add up to 1000
        // bytes only when withLastPart is true.
        IO::Zip::ZipOutputStream zip(package);
        zip.openEntry("X", true, extra);
        zip.write(thousand.data(), 400);
        zip.closeEntry();
        zip.openEntry("X.part001", false);
        zip.write(thousand.data() + 400, 400);
        zip.closeEntry();
        if (withLastPart) {
            zip.openEntry("X.part002", true);
            zip.write(thousand.data() + 800, 200);
            zip.closeEntry();
        }
    }

    Bytes thousand = pattern(1000, 7);
};

// A block stream over thousand in blocks of 400 bytes, served from memory.
class BlockStreamTest : public ResourceFileTest {
protected:
    // Declared before stream because members are built in declaration order and stream's opener
    // points at source; both rely on thousand from the base being built first.
    BlockSource source{thousand, 400};
    BlockInputStream stream{source.opener(), 1000, 400};
    std::vector<unsigned int>& opened = source.opened;

    // Seeks first, so each call reads at an absolute offset whatever earlier reads left behind; a
    // short read fails the expectation tagged with the offset.
    Bytes read(long long at, int length) {
        stream.seek(at, KD_SEEK_SET);
        Bytes bytes(length);
        EXPECT_EQ(length, stream.read(bytes.data(), length)) << at;
        return bytes;
    }
};

}  // namespace

TEST_F(BlockStreamTest, OpensOnlyTheBlocksAReadTouchesAndNothingOnASeek) {
    // A seek alone opens nothing; 850 lies in block 2 (850 / 400), which only the read opens.
    stream.seek(850, KD_SEEK_SET);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(slice(thousand, 850, 150), read(850, 150));
    EXPECT_EQ((std::vector<unsigned int>{2}), opened);
    EXPECT_EQ(slice(thousand, 300, 100), read(300, 100));
    // Bytes 350 to 449 span blocks 0 and 1; block 0 is still the current block from the read
    // before, so only block 1 is added and opened becomes 2, 0, 1.
    EXPECT_EQ(slice(thousand, 350, 100), read(350, 100));
    EXPECT_EQ((std::vector<unsigned int>{2, 0, 1}), opened);
    EXPECT_EQ(thousand, read(0, 1000));
    EXPECT_EQ(0, stream.available());
}

TEST_F(BlockStreamTest, ASequentialReadKeepsOnlyTheBlockItIsReading) {
    Bytes chunk(150);
    // Chunks of 150 end at 150, 300, ..., 900 and a last one of 100; the chunk at 300 spans blocks
    // 0 and 1, and afterwards only block 1 may still be alive.
    for (long long at = 0; at < 1000; at += 150) {
        int length = static_cast<int>(std::min<long long>(150, 1000 - at));
        EXPECT_EQ(length, stream.read(chunk.data(), length));
        EXPECT_EQ(slice(thousand, at, length), slice(chunk, 0, length));
        EXPECT_EQ(1, source.stillOpen()) << at;
    }
    EXPECT_EQ((std::vector<unsigned int>{0, 1, 2}), opened);
}

TEST_F(BlockStreamTest, ReadsAndSeeksPastTheEndStopThereWithoutTouchingAFurtherBlock) {
    // From the end, -10 lands at 990, inside block 2, so the 50-byte read yields 10 bytes and
    // zero-fills the other 40.
    stream.seek(-10, KD_SEEK_END);
    Bytes buffer(50, 0xff);
    EXPECT_EQ(10, stream.read(buffer.data(), 50));
    EXPECT_EQ(slice(thousand, 990, 10), slice(buffer, 0, 10));
    EXPECT_EQ(Bytes(40, 0), slice(buffer, 10, 40));
    expectAssertion("false");
    EXPECT_EQ(0, stream.read(buffer.data(), 50));
    expectAssertion("false");
    EXPECT_EQ((std::vector<unsigned int>{2}), opened);
    // Seeks clamp to the stream: -5 from the start gives 0, and 5000 past the current 0 gives
    // 1000.
    stream.seek(-5, KD_SEEK_SET);
    EXPECT_EQ(0, stream.tell());
    stream.seek(5000, KD_SEEK_CUR);
    EXPECT_EQ(1000, stream.tell());
}

TEST_F(BlockStreamTest, AMissingBlockEndsTheReadShortAndALongOneLendsNoBytes) {
    source.missing = 1;
    Bytes all(1000);
    // With block 1 refused, the read stops after block 0's 400 bytes and leaves the position there
    // instead of skipping ahead.
    EXPECT_EQ(400, stream.read(all.data(), 1000));
    EXPECT_EQ(400, stream.tell());
    expectAssertion("false");

    // A damaged package could serve blocks longer than the block size.
    BlockSource longBlocks(thousand, 400);
    longBlocks.extraBytes = 50;
    BlockInputStream fromLongBlocks(longBlocks.opener(), 1000, 400);
    // Each block offers 450 bytes but only 400 are taken from it, so bytes past 400 come from
    // block 1 itself and the result equals thousand.
    EXPECT_EQ(1000, fromLongBlocks.read(all.data(), 1000));
    EXPECT_EQ(thousand, all);
}

TEST_F(ResourceFileTest, OnlyAResourceLargerThanItsBlockIsSplitAndReadsBackWithOrWithoutAnIndex) {
    const Bytes four = pattern(400, 3);
    {
        PackageBuilder builder(package, 400);
        EXPECT_TRUE(builder.addResource("X", thousand.data(), thousand.size(), true));
        EXPECT_TRUE(builder.addResource("four", four.data(), four.size(), true));
    }
    // With blocks of 400, X (1000 bytes) is split while four (exactly 400) is not, so only a
    // resource larger than its block is split.
    boost::shared_ptr<IO::InputStream> stream = openResource("X", index());
    ASSERT_TRUE(dynamic_cast<IO::Resource::ResBlockInputStream*>(stream.get()));
    EXPECT_EQ(1000, stream->available());
    stream->seek(850, KD_SEEK_SET);
    EXPECT_EQ(slice(thousand, 850, 150), readAll(*stream));
    stream->seek(0, KD_SEEK_SET);
    EXPECT_EQ(thousand, readAll(*stream));

    // Without a prepared index the split resource is still found and reads whole.
    stream = openResource("X", boost::shared_ptr<IO::Resource::FileSystem>());
    ASSERT_TRUE(stream);
    EXPECT_EQ(thousand, readAll(*stream));

    stream = openResource("four", index());
    ASSERT_TRUE(stream);
    EXPECT_FALSE(dynamic_cast<IO::Resource::ResBlockInputStream*>(stream.get()));
    EXPECT_EQ(four, readAll(*stream));
}

TEST_F(ResourceFileTest, StoredPartsShareOnePackageStreamAndStillReadRight) {
    // Stored blocks of 300 put X's parts at 0, 300, 600 and 900; the offsets below land in parts
    // 3, 0, 2, 0 and 0 out of order, and 295 plus 5 ends exactly at the first boundary.
    buildPackage(300, false);
    boost::shared_ptr<IO::InputStream> stream = openResource("X", index());
    ASSERT_TRUE(stream);
    Bytes buffer(5);
    for (long long at : {995LL, 5LL, 605LL, 295LL, 0LL}) {
        stream->seek(at, KD_SEEK_SET);
        EXPECT_EQ(5, stream->read(buffer.data(), 5)) << at;
        EXPECT_EQ(slice(thousand, at, 5), buffer) << at;
    }
}

TEST_F(ResourceFileTest, AMissingResourceOrAnUnreadablePackageIsEmpty) {
    // Only the lookup of the absent Y and the unreadable archive are checked here; the block size
    // of 0 does not stop the package from being indexed.
    buildPackage(0, true);
    EXPECT_FALSE(openResource("Y", index()));
    EXPECT_TRUE(hasLogLine("File Y not found in resource"));

    const Bytes garbage = bytesOf("this is not a zip archive at all");
    // The text is not an archive, so no file system is made and an assertion is raised.
    EXPECT_FALSE(ResourceFile::createFileSystem(
        boost::make_shared<IO::ByteArrayInputStream>(garbage.data(), static_cast<int>(garbage.size()))));
    expectAssertion("false");
}

TEST_F(ResourceFileTest, ASplitResourceWhosePartsDoNotHoldItsClaimDoesNotOpen) {
    const std::string claims = "ResourceFile: X claims";
    // 1000 bytes claimed, the last part missing: the design's assertion, and no stream.
    writeDamagedPackage({0xE8, 0x03, 0, 0, 0x90, 0x01, 0, 0}, false);
    EXPECT_FALSE(openResource("X", index()));
    expectAssertion("entry");
    // A mismatch between the claim and the parts is logged once per open attempt.
    EXPECT_EQ(1, countLogLines(claims));

    // 4 GiB in blocks of one byte, and 2 GiB in blocks of 16: nothing is sized from the claim.
    for (const Bytes& extra :
         {Bytes{0xff, 0xff, 0xff, 0xff, 1, 0, 0, 0}, Bytes{0, 0, 0, 0x80, 16, 0, 0, 0}}) {
        package = boost::make_shared<IO::ByteArrayOutputStream>();
        // A fresh package per case, so damaged archives never pile up in one buffer.
        writeDamagedPackage(extra, true);
        clearLog();
        AllocationProbe probe;
        EXPECT_FALSE(openResource("X", index()));
        // Every allocation stays within the package size, so the claimed total never sizes a
        // buffer.
        EXPECT_TRUE(probe.nothingLargerThan(package->getData().size()));
        EXPECT_EQ(1, countLogLines(claims));
    }

    // Every part there, but one shorter or longer than the claim says.
    for (const Bytes& extra :
         {Bytes{0xE7, 0x03, 0, 0, 0x90, 0x01, 0, 0}, Bytes{0xE8, 0x03, 0, 0, 0x91, 0x01, 0, 0}}) {
        package = boost::make_shared<IO::ByteArrayOutputStream>();
        // All parts are present here, but the claim does not match them, and the open must still
        // be refused with one log line.
        writeDamagedPackage(extra, true);
        clearLog();
        EXPECT_FALSE(openResource("X", index()));
        EXPECT_EQ(1, countLogLines(claims));
    }

    package = boost::make_shared<IO::ByteArrayOutputStream>();
    // Every part is present, yet this extra field makes the open fail with the blockSize > 0
    // assertion checked below.
    writeDamagedPackage({0xE8, 0x03, 0, 0, 0, 0, 0, 0}, true);
    EXPECT_FALSE(openResource("X", index()));
    expectAssertion("blockSize > 0");
}

TEST_F(ResourceFileTest, AnEntryWithAnotherToolsExtraFieldIsOneWholeResource) {
    // The extra field belongs to another tool, so X is taken as a plain entry and its part entries
    // are not joined to it.
    writeDamagedPackage({0x55, 0x54, 0x05, 0x00, 0x03, 0x10, 0x20, 0x30, 0x40}, true);
    boost::shared_ptr<IO::Resource::FileSystem> packed = index();
    // Such entries are summed up in one log line rather than one per entry.
    EXPECT_EQ(1, countLogLines("Resource package: 1 entries carry extra fields of other tools"));
    boost::shared_ptr<IO::InputStream> stream = openResource("X", packed);
    ASSERT_TRUE(stream);
    // Only the first entry's 400 bytes come back, not the 1000 of all three parts.
    EXPECT_EQ(slice(thousand, 0, 400), readAll(*stream));
}

TEST_F(ResourceFileTest, APackageMadeByTheZipCommandReadsBack) {
    // Info-ZIP adds a timestamp and an owner field to every entry.
    const Bytes big = pattern(70000, 21);
    const Bytes text = bytesOf("plain text resource\n");
    writeFile("/in/maps/big.bin", big);
    writeFile("/in/text.txt", text);
    // Needs the zip command on the host; hostPath turns the test's path into one the shell can
    // use, and -r packs the maps folder so big.bin is named maps/big.bin.
    const std::string command = "cd '" + hostPath("/in") + "' && zip -q -r ../pkg.zip maps text.txt";
    ASSERT_EQ(0, std::system(command.c_str()));
    boost::shared_ptr<IO::FileInputStream> file = boost::make_shared<IO::FileInputStream>();
    ASSERT_TRUE(file->init("/pkg.zip"));
    // The index is made from the first file stream; each resource is then opened through its own
    // new file stream that shares this index.
    boost::shared_ptr<IO::Resource::FileSystem> packed = ResourceFile::createFileSystem(file);
    ASSERT_TRUE(packed);
    // Both entries carry such fields, yet only one line is logged.
    EXPECT_EQ(1, countLogLines("entries carry extra fields of other tools"));
    for (auto expected : {std::make_pair("maps/big.bin", big), std::make_pair("text.txt", text)}) {
        boost::shared_ptr<IO::FileInputStream> again = boost::make_shared<IO::FileInputStream>();
        ASSERT_TRUE(again->init("/pkg.zip"));
        boost::shared_ptr<IO::InputStream> stream =
            boost::make_shared<ResourceFile>(again)->openInputStream(expected.first, packed);
        ASSERT_TRUE(stream) << expected.first;
        EXPECT_EQ(expected.second, readAll(*stream)) << expected.first;
    }
}

TEST_F(ResourceFileTest, EveryStreamKindThrowsOnAReadPastItsEndOnceExceptionsAreEnabled) {
    const Bytes small = pattern(100, 5);
    {
        PackageBuilder builder(package, 400);
        builder.addResource("stored", small.data(), small.size(), false);
        builder.addResource("deflated", small.data(), small.size(), true);
        builder.addResource("X", thousand.data(), thousand.size(), false);
    }
    writeFile("/data/f", small);
    boost::shared_ptr<IO::FileInputStream> file = boost::make_shared<IO::FileInputStream>();
    ASSERT_TRUE(file->init("/data/f"));
    // Two ZipFile objects over separate package streams: the uncached inflating stream gets its
    // own, since while such a stream is alive its ZipFile refuses to open other entries, as
    // ZipFileTest shows.
    boost::shared_ptr<IO::Zip::ZipFile> zip = boost::make_shared<IO::Zip::ZipFile>();
    ASSERT_TRUE(zip->init(packageStream(), nullptr));
    boost::shared_ptr<IO::Zip::ZipFile> inflating = boost::make_shared<IO::Zip::ZipFile>();
    ASSERT_TRUE(inflating->init(packageStream(), nullptr));
    const Bytes garbage = bytesOf("\x1f\x8b damaged");
    // garbageStream is passed to the gzip stream as a raw pointer and is declared before streams,
    // so it is destroyed after the stream that reads it.
    IO::ByteArrayInputStream garbageStream(garbage.data(), static_cast<int>(garbage.size()));
    const boost::shared_ptr<IO::InputStream> streams[] = {
        boost::make_shared<IO::ByteArrayInputStream>(small.data(), static_cast<int>(small.size())),
        file,
        boost::make_shared<IO::WrappedInputStream>(packageStream(), 10, 20),
        zip->getInputStream(*zip->findEntry("stored"), true),
        zip->getInputStream(*zip->findEntry("deflated"), true),
        inflating->getInputStream(*inflating->findEntry("deflated"), false),
        openResource("X", index()),
        boost::make_shared<IO::Zip::GzipInputStream>(&garbageStream),
    };
    // Each stream is read to its end first, so the readInt that follows has no bytes and must
    // throw; the type name tags which kind failed.
    for (const boost::shared_ptr<IO::InputStream>& stream : streams) {
        ASSERT_TRUE(stream);
        stream->enableExceptions();
        readAll(*stream);
        EXPECT_THROW(stream->readInt(), IO::Exception) << typeid(*stream).name();
    }
}

TEST_F(ResourceFileTest, TheBuilderRefusesNamesThatWouldCollide) {
    PackageBuilder builder(package, 400);
    // a is 1000 bytes in blocks of 400, so it takes a, a.part001 and a.part002; a second a and a
    // small a.part002 both collide.
    EXPECT_TRUE(builder.addResource("a", thousand.data(), 1000, true));
    EXPECT_FALSE(builder.addResource("a", thousand.data(), 10, true));
    EXPECT_FALSE(builder.addResource("a.part002", thousand.data(), 10, true));
    EXPECT_TRUE(builder.addResource("b.part001", thousand.data(), 10, true));
    // b would need the name b.part001, already taken by a plain resource.
    EXPECT_FALSE(builder.addResource("b", thousand.data(), 1000, true));
    EXPECT_FALSE(builder.addResource("", thousand.data(), 10, true));
    // A 255-byte name is accepted for a resource small enough not to split; 250 m's with 1000
    // bytes would need part names of 258 bytes and are refused.
    EXPECT_TRUE(builder.addResource(std::string(255, 'n'), thousand.data(), 10, true));
    EXPECT_FALSE(builder.addResource(std::string(250, 'm'), thousand.data(), 1000, true));
    // Five calls above are refused, each logging one line.
    EXPECT_EQ(5, countLogLines("PackageBuilder:"));
}

TEST_F(ResourceFileTest, TheBuilderPacksAFolderThatReadsBackByteForByteAndTheSameEachTime) {
    Bytes big = pattern(5000, 11);
    Bytes small = bytesOf("small text");
    Bytes image = pattern(700, 12);
    writeFile("/data/in/big.bin", big);
    writeFile("/data/in/sub/small.txt", small);
    writeFile("/data/in/sub/deeper/image.png", image);
    writeFile("/data/in/empty", Bytes());
    boost::shared_ptr<IO::ByteArrayOutputStream> again = boost::make_shared<IO::ByteArrayOutputStream>();
    // The same folder is packed twice into separate outputs, which must come out byte-identical.
    for (const boost::shared_ptr<IO::ByteArrayOutputStream>& out : {package, again}) {
        PackageBuilder builder(out, 1024);
        // Four files, the empty one included; names ending in .png are stored without compression,
        // as the checks at the end show.
        EXPECT_EQ(4, builder.addDirectory("/data/in/", true, {".png"}));
    }
    EXPECT_EQ(package->getData(), again->getData());
    boost::shared_ptr<IO::Resource::FileSystem> packed = index();
    ASSERT_TRUE(packed);
    for (auto expected : {std::make_pair("big.bin", big), std::make_pair("sub/small.txt", small),
                          std::make_pair("sub/deeper/image.png", image), std::make_pair("empty", Bytes())}) {
        boost::shared_ptr<IO::InputStream> stream = openResource(expected.first, packed);
        ASSERT_TRUE(stream) << expected.first;
        EXPECT_EQ(expected.second, readAll(*stream)) << expected.first;
    }
    boost::shared_ptr<IO::Zip::ZipFile> zip = boost::make_shared<IO::Zip::ZipFile>();
    ASSERT_TRUE(zip->init(packageStream(), nullptr));
    EXPECT_FALSE(zip->findEntry("sub/deeper/image.png")->compressed);
    EXPECT_TRUE(zip->findEntry("sub/small.txt")->compressed);
    // With blocks of 1024, big.bin's 5000 bytes need five blocks: the base entry plus part001 to
    // part004.
    EXPECT_TRUE(zip->findEntry("big.bin.part004"));
    EXPECT_EQ((Bytes{0x88, 0x13, 0, 0, 0, 4, 0, 0}), zip->findEntry("big.bin")->extra);
}
