// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <boost/make_shared.hpp>

#include "IoTest.h"
#include "io/BufferInputStream.h"
#include "io/ByteArrayInputStream.h"
#include "io/ByteArrayOutputStream.h"
#include "io/FileInputStream.h"
#include "io/zip/ZipFile.h"
#include "io/zip/ZipOutputStream.h"
#include "io/zip/impl/StoredZipInputStream.h"
#include "io/zip/impl/UncachedZipInputStream.h"
#include "support/AllocationProbe.h"

namespace {

using IO::Zip::ZipEntry;
using IO::Zip::ZipEntryMap;
using IO::Zip::ZipFile;

// Starts with zip open on a stored text entry "a.txt" and a deflated binary one "b.bin".
class ZipFileTest : public IoTest {
protected:
    // One entry to write: name, bytes, whether to deflate, and the extra field for its records.
    struct Item {
        std::string name;
        Bytes data;
        bool compressed;
        Bytes extra;
    };

    void SetUp() override {
        IoTest::SetUp();
        // ASSERT in SetUp stops the test if the base archive cannot be opened.
        zip = open(textAndBinary());
        ASSERT_TRUE(zip);
    }

    // Writes items in the given order into a fresh buffer; repeated names and empty data are
    // written as they are.
    static Bytes archive(const std::vector<Item>& items) {
        boost::shared_ptr<IO::ByteArrayOutputStream> out = boost::make_shared<IO::ByteArrayOutputStream>();
        {
            // The writer lives in its own scope and is destroyed before getData, so anything it
            // writes on destruction is included.
            IO::Zip::ZipOutputStream writer(out);
            for (const Item& item : items) {
                writer.openEntry(item.name.c_str(), item.compressed, item.extra);
                // Empty items get no write call, only an open and a close.
                if (!item.data.empty()) {
                    writer.write(item.data.data(), static_cast<int>(item.data.size()));
                }
                writer.closeEntry();
            }
        }
        return out->getData();
    }
    Bytes textAndBinary() const { return archive({{"a.txt", text, false, {}}, {"b.bin", binary, true, {}}}); }

    // The zip file reads from a copy kept alive by the test.
    boost::shared_ptr<ZipFile> open(const Bytes& bytes, const ZipEntryMap* prepared = nullptr) {
        // Each archive copy is held through a shared pointer, so growing held never moves bytes
        // that a stream points into, and they live as long as the fixture.
        held.push_back(boost::make_shared<Bytes>(bytes));
        boost::shared_ptr<ZipFile> opened = boost::make_shared<ZipFile>();
        // An empty pointer when init fails, which the tests check for refused archives.
        return opened->init(memoryStream(*held.back()), prepared) ? opened : boost::shared_ptr<ZipFile>();
    }
    static boost::shared_ptr<IO::InputStream> memoryStream(const Bytes& bytes) {
        return boost::make_shared<IO::ByteArrayInputStream>(bytes.data(), static_cast<int>(bytes.size()));
    }

    static boost::shared_ptr<IO::InputStream> entryStream(ZipFile& from, const std::string& name,
                                                          bool cached) {
        // Dereferences findEntry's result, so only names known to exist may be passed.
        return from.getInputStream(*from.findEntry(name), cached);
    }
    static Bytes entryBytes(ZipFile& from, const std::string& name, bool cached) {
        const ZipEntry* entry = from.findEntry(name);
        // A missing entry and a refused stream both yield empty bytes.
        boost::shared_ptr<IO::InputStream> stream = entry ? from.getInputStream(*entry, cached) : nullptr;
        return stream ? readAll(*stream) : Bytes();
    }
    static Bytes readSome(IO::InputStream& stream, int length) {
        Bytes bytes(length);
        // A negative read result counts as zero bytes.
        bytes.resize(std::max(0, stream.read(bytes.data(), length)));
        return bytes;
    }

    std::vector<boost::shared_ptr<Bytes> > held;
    const Bytes text = bytesOf("stored text, read straight from the archive");
    const Bytes binary = pattern(70000);
    boost::shared_ptr<ZipFile> zip;
};

}  // namespace

TEST_F(ZipFileTest, StoredAndDeflatedEntriesReadBackThroughTheirStreamKinds) {
    const ZipEntry* stored = zip->findEntry("a.txt");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->compressed);
    EXPECT_EQ(text.size(), stored->uncompressedSize);
    EXPECT_EQ(text.size(), stored->compressedSize);
    // A stored entry gets a stored stream even when cached is requested.
    boost::shared_ptr<IO::InputStream> storedStream = zip->getInputStream(*stored, true);
    EXPECT_TRUE(dynamic_cast<IO::Zip::StoredZipInputStream*>(storedStream.get()));
    EXPECT_EQ(text, readAll(*storedStream));

    const ZipEntry* deflated = zip->findEntry("b.bin");
    ASSERT_TRUE(deflated);
    EXPECT_TRUE(deflated->compressed);
    EXPECT_EQ(binary.size(), deflated->uncompressedSize);
    boost::shared_ptr<IO::InputStream> cachedStream = zip->getInputStream(*deflated, true);
    // A cached deflated entry comes back as an in-memory buffer of the inflated bytes.
    EXPECT_TRUE(dynamic_cast<IO::BufferInputStream<unsigned char>*>(cachedStream.get()));
    EXPECT_EQ(binary, readAll(*cachedStream));

    // The same through a file stream, uncached.
    writeFile("/data/a.zip", textAndBinary());
    boost::shared_ptr<IO::FileInputStream> file = boost::make_shared<IO::FileInputStream>();
    ASSERT_TRUE(file->init("/data/a.zip"));
    zip = boost::make_shared<ZipFile>();
    // A file-backed archive, read uncached for both kinds of entry.
    ASSERT_TRUE(zip->init(file, nullptr));
    EXPECT_EQ(binary, entryBytes(*zip, "b.bin", false));
    EXPECT_EQ(text, entryBytes(*zip, "a.txt", false));
}

TEST_F(ZipFileTest, AnUncachedStreamInflatesWhileReadingAndOwnsTheArchiveMeanwhile) {
    {
        boost::shared_ptr<IO::InputStream> stream = entryStream(*zip, "b.bin", false);
        ASSERT_TRUE(dynamic_cast<IO::Zip::UncachedZipInputStream*>(stream.get()));
        EXPECT_EQ(static_cast<long long>(binary.size()), stream->available());
        EXPECT_EQ(slice(binary, 0, 10), readSome(*stream, 10));
        EXPECT_EQ(10, stream->tell());

        // While the uncached inflating stream is alive, this ZipFile opens no other entry.
        EXPECT_FALSE(entryStream(*zip, "a.txt", true));
        expectAssertion("false");
        // The uncached stream cannot seek, not even back to 0, so the read after it continues from
        // 10.
        stream->seek(0, KD_SEEK_SET);
        expectAssertion("false && \"Unsupported\"");

        EXPECT_EQ(slice(binary, 10, binary.size() - 10), readAll(*stream));
        EXPECT_EQ(Bytes(), readSome(*stream, 1));
        expectAssertion("false");
    }
    // Once the uncached stream is destroyed, the archive opens entries again.
    EXPECT_EQ(text, entryBytes(*zip, "a.txt", true));
}

TEST_F(ZipFileTest, AStoredStreamKeepsItsBytesWhileOtherEntriesAreInflated) {
    boost::shared_ptr<IO::InputStream> stored = entryStream(*zip, "a.txt", false);
    // Five bytes of the stored entry are read before the inflating stream starts, and the rest
    // after it has read 1000; neither disturbs the other.
    EXPECT_EQ(slice(text, 0, 5), readSome(*stored, 5));
    boost::shared_ptr<IO::InputStream> inflating = entryStream(*zip, "b.bin", false);
    EXPECT_EQ(slice(binary, 0, 1000), readSome(*inflating, 1000));
    EXPECT_EQ(slice(text, 5, text.size() - 5), readAll(*stored));
    EXPECT_EQ(slice(binary, 1000, binary.size() - 1000), readAll(*inflating));
}

TEST_F(ZipFileTest, EntryStreamsThatReadTheArchiveKeepTheZipFileAlive) {
    boost::shared_ptr<IO::InputStream> stored = entryStream(*zip, "a.txt", true);
    boost::weak_ptr<ZipFile> watch = zip;
    // The stream keeps the ZipFile alive after the test drops its own pointer, and the ZipFile
    // goes away with the stream.
    zip.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(text, readAll(*stored));
    stored.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ZipFileTest, APreparedIndexIsCopiedOrShared) {
    // Passing the entry map copies it, so the new file's entries live at other addresses.
    boost::shared_ptr<ZipFile> copied = open(textAndBinary(), &zip->getEntries());
    ASSERT_TRUE(copied);
    EXPECT_NE(zip->findEntry("b.bin"), copied->findEntry("b.bin"));
    EXPECT_EQ(binary, entryBytes(*copied, "b.bin", true));

    boost::shared_ptr<ZipFile> shared = boost::make_shared<ZipFile>();
    // initWithIndex shares the index, so the same entry object is found and stays usable after zip
    // is released; held.front() holds the SetUp archive's bytes, which match that index.
    ASSERT_TRUE(shared->initWithIndex(memoryStream(*held.front()), zip->getIndex()));
    EXPECT_EQ(zip->findEntry("b.bin"), shared->findEntry("b.bin"));
    zip.reset();
    EXPECT_EQ(binary, entryBytes(*shared, "b.bin", true));
    EXPECT_EQ(text, entryBytes(*shared, "a.txt", true));
}

TEST_F(ZipFileTest, TheCentralExtraFieldIsKeptAsWritten) {
    // 0x00010001 begins with the zip64 extra field's header id; the bytes must come back as
    // they were and must not disturb the entries that follow.
    const Bytes extra = {0x01, 0x00, 0x01, 0x00, 0x90, 0x01, 0x00, 0x00};
    const Bytes other = {1, 2, 3, 4, 5, 6, 7, 8};
    zip = open(archive({{"x", text, true, extra}, {"y", binary, false, {}}, {"z", text, true, other}}));
    ASSERT_TRUE(zip);
    // The extra fields of x and z come back byte for byte.
    EXPECT_EQ(extra, zip->findEntry("x")->extra);
    EXPECT_EQ(other, zip->findEntry("z")->extra);
    EXPECT_EQ(text, entryBytes(*zip, "x", true));
    EXPECT_EQ(binary, entryBytes(*zip, "y", true));
    EXPECT_EQ(text, entryBytes(*zip, "z", true));
}

TEST_F(ZipFileTest, LongNamesAreIndexedWholeAndOpen) {
    // minizip cannot search for a name of 256 bytes or more; entries are not searched for.
    const std::string name(300, 'n');
    zip = open(archive({{name, text, false, {}}, {name + "x", binary, true, {}}}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(text, entryBytes(*zip, name, true));
    EXPECT_EQ(binary, entryBytes(*zip, name + "x", true));
}

TEST_F(ZipFileTest, IndexingReadsOnlyTheDirectorySoADamagedLocalHeaderSpoilsOnlyItsEntry) {
    Bytes bytes = textAndBinary();
    const Bytes local = {0x50, 0x4b, 0x03, 0x04};
    // Searching on from 4 past the first local header finds the second one, b.bin's; changing its
    // first byte spoils only that header.
    auto second = std::search(std::search(bytes.begin(), bytes.end(), local.begin(), local.end()) + 4,
                              bytes.end(), local.begin(), local.end());
    second[0] = 'X';
    zip = open(bytes);
    ASSERT_TRUE(zip);
    // The directory is intact, so opening succeeds and a.txt reads; only b.bin, whose local header
    // is read on access, fails.
    EXPECT_EQ(text, entryBytes(*zip, "a.txt", true));
    EXPECT_FALSE(entryStream(*zip, "b.bin", true));
    expectAssertion("false");
}

TEST_F(ZipFileTest, SizesThatTheArchiveCannotHoldAreRefusedBeforeAnythingIsSizedFromThem) {
    // Patches the sizes of the entry at index in its local header and its directory record alike
    // (minizip itself refuses the two when they disagree).
    auto lying = [this](size_t index, unsigned int compressedSize, unsigned int uncompressedSize) {
        Bytes bytes = textAndBinary();
        for (const auto& record : {std::make_pair(Bytes{0x50, 0x4b, 0x03, 0x04}, 18),
                                   std::make_pair(Bytes{0x50, 0x4b, 0x01, 0x02}, 20)}) {
            // Starting 4 before the data lets the first search begin at offset 0; each pass finds
            // the next signature, so index counts records of one kind.
            auto at = bytes.begin() - 4;
            for (size_t i = 0; i <= index; ++i) {
                at = std::search(at + 4, bytes.end(), record.first.begin(), record.first.end());
            }
            for (int i = 0; i < 4; ++i) {
                // Offsets 18 and 20 hold the compressed size in the zip format's local header and
                // directory record respectively; the uncompressed size follows 4 bytes on, both
                // little endian.
                at[record.second + i] = static_cast<unsigned char>(compressedSize >> (8 * i));
                at[record.second + 4 + i] = static_cast<unsigned char>(uncompressedSize >> (8 * i));
            }
        }
        return bytes;
    };
    // The real compressed size leaves the uncompressed size as the only lie in the first case.
    const unsigned int deflated = zip->findEntry("b.bin")->compressedSize;
    const struct {
        Bytes archive;
        const char* name;
    } cases[] = {
        {lying(1, deflated, 0x7fffffff), "b.bin"},
        {lying(1, 0x7fffff00, 0x7fffffff), "b.bin"},
        {lying(0, 0x100000, 0x100000), "a.txt"},
        {lying(0, static_cast<unsigned int>(text.size()), 1), "a.txt"},
    };
    // Each case is tried cached and uncached; every attempt must fail, allocate no more than the
    // archive's size and log once, so two lines per case.
    for (const auto& item : cases) {
        clearLog();
        boost::shared_ptr<ZipFile> damaged = open(item.archive);
        ASSERT_TRUE(damaged);
        for (bool cached : {true, false}) {
            AllocationProbe probe;
            EXPECT_FALSE(entryStream(*damaged, item.name, cached)) << item.name;
            EXPECT_TRUE(probe.nothingLargerThan(item.archive.size())) << item.name;
            expectAssertion("false");
        }
        EXPECT_EQ(2, countLogLines(std::string("ZipFile: entry ") + item.name + " claims more data"));
    }
}

TEST_F(ZipFileTest, EmptyAndRepeatedEntriesWorkAndAnArchiveWithoutEntriesIsRefused) {
    zip = open(archive(
        {{"e1", {}, true, {}}, {"e2", {}, false, {}}, {"a", text, true, {}}, {"a", binary, false, {}}}));
    ASSERT_TRUE(zip);
    // Empty entries open, compressed or stored, with nothing available.
    EXPECT_EQ(0, entryStream(*zip, "e1", true)->available());
    EXPECT_EQ(0, entryStream(*zip, "e2", true)->available());
    // A later entry of the same name wins.
    EXPECT_EQ(3u, zip->getEntries().size());
    // Four entries were written but three are indexed, and a maps to the later, stored binary
    // entry.
    EXPECT_EQ(binary, entryBytes(*zip, "a", true));

    // minizip does not open an archive that is only an end record.
    EXPECT_FALSE(open(archive({})));
    // Refusing the empty archive raises an assertion.
    expectAssertion("false");
}

TEST_F(ZipFileTest, ATruncatedArchiveFailsClearlyAtEveryCut) {
    const Bytes small = pattern(3000);
    const Bytes bytes = archive({{"a.txt", text, false, {}}, {"b.bin", small, true, {}}});
    // Cuts at every seventh byte from 0; an archive refused at open must have raised an assertion,
    // which claimAssertions also clears for the next cut.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        boost::shared_ptr<ZipFile> truncated = open(slice(bytes, 0, cut));
        if (!truncated) {
            EXPECT_GT(claimAssertions(), 0) << cut;
            continue;
        }
        // Only the end record was cut into: an entry is missing, or reads whole, or fails.
        EXPECT_GT(cut, bytes.size() - 22) << cut;
        // 22 bytes is the smallest end of central directory record, so any open that succeeds had
        // only that record cut; b.bin then either reads whole or fails with an assertion.
        if (truncated->findEntry("b.bin")) {
            const Bytes read = entryBytes(*truncated, "b.bin", true);
            EXPECT_TRUE(read == small || (read.empty() && claimAssertions() > 0)) << cut;
        }
    }
}

TEST_F(ZipFileTest, ACorruptArchiveNeverCrashesAndNeverHandsOutDamagedInflatedData) {
    const Bytes small = pattern(3000);
    const Bytes bytes = archive({{"a.txt", text, false, {}}, {"b.bin", small, true, {}}});
    for (size_t at = 0; at < bytes.size(); ++at) {
        Bytes corrupt = bytes;
        // XOR with 0xA5 damages exactly one byte per pass, in turn across headers, data and
        // directory.
        corrupt[at] ^= 0xA5;
        boost::shared_ptr<ZipFile> damaged = open(corrupt);
        for (const auto& item : damaged ? damaged->getEntries() : ZipEntryMap()) {
            const Bytes cached = entryBytes(*damaged, item.first, true);
            if (item.first == "b.bin") {
                // Cached inflated data is either complete or refused, never partial.
                EXPECT_TRUE(cached.empty() || cached == small) << at;
            }
            // Uncached reads may stop short but never return more than the entry claims.
            EXPECT_LE(entryBytes(*damaged, item.first, false).size(), item.second.uncompressedSize) << at;
        }
        // Clears whatever assertions this byte raised before the next pass.
        claimAssertions();
    }
}

TEST_F(ZipFileTest, ADirectoryRecordRunningPastTheArchiveIsRefusedAtOpenWithOneLineAndFewReads) {
    // Counts what reaches the archive stream: minizip walks a claimed field byte by byte, and
    // none of that may turn into a read or seek of the stream each.
    class CountingStream : public IO::ByteArrayInputStream {
    public:
        using ByteArrayInputStream::ByteArrayInputStream;
        // Counts each read and seek that reaches the archive.
        int read(void* buffer, int length) override {
            ++calls;
            return ByteArrayInputStream::read(buffer, length);
        }
        void seek(long long offset, KDfileSeekOrigin origin) override {
            ++calls;
            ByteArrayInputStream::seek(offset, origin);
        }
        int calls = 0;
    };
    // Name, extra field and comment lengths of the first directory record.
    const unsigned int claims[][3] = {
        {0xfffb, 0xffff, 0xfffd}, {5, 0xffff, 0}, {5, 0, 0xfff0}, {0xff00, 0, 0}};
    // The intact archive sets the baseline number of calls a normal open makes.
    const Bytes intact = textAndBinary();
    boost::shared_ptr<CountingStream> intactStream =
        boost::make_shared<CountingStream>(intact.data(), static_cast<int>(intact.size()));
    ASSERT_TRUE(boost::make_shared<ZipFile>()->init(intactStream, nullptr));
    for (const auto& lengths : claims) {
        Bytes bytes = intact;
        const Bytes central = {0x50, 0x4b, 0x01, 0x02};
        auto record = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
        for (int field = 0; field < 3; ++field) {
            // Offset 28 of a central directory record holds the name length, followed by the extra
            // field and comment lengths, two little-endian bytes each.
            record[28 + 2 * field] = static_cast<unsigned char>(lengths[field]);
            record[29 + 2 * field] = static_cast<unsigned char>(lengths[field] >> 8);
        }
        clearLog();
        boost::shared_ptr<CountingStream> stream =
            boost::make_shared<CountingStream>(bytes.data(), static_cast<int>(bytes.size()));
        // Reading takes a buffer of 16 KiB, never one the size of the claimed texts.
        AllocationProbe probe;
        // Each damaged record is refused at open with one assertion and one log line, and with no
        // more stream calls than the intact open.
        EXPECT_FALSE(boost::make_shared<ZipFile>()->init(stream, nullptr)) << lengths[1];
        EXPECT_TRUE(probe.nothingLargerThan(32 * 1024)) << lengths[1];
        expectAssertion("false");
        EXPECT_EQ(1u, logLines().size()) << lengths[1];
        EXPECT_EQ(1, countLogLines("ZipFile: directory record 1 of 2 is damaged")) << lengths[1];
        EXPECT_LE(stream->calls, intactStream->calls) << lengths[1];
    }
}
