// SPDX-License-Identifier: Apache-2.0
#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/ByteArrayOutputStream.h"
#include "io/zip/GzipOutputStream.h"
#include "support/AllocationProbe.h"
#include "support/PalTest.h"
#include "util/TestSettings.h"

// Every path and log line checked below is built on this name.
const char* const TestSettings::kName = "settings.bin";

namespace {

namespace fs = std::filesystem;

class SerializableTest : public PalTest {
protected:
    // Maps the virtual /data path onto the host file system so the test can inspect the real file.
    std::string dataFile() const { return hostPath("/data/settings.bin"); }
    // save writes here first and then renames the file over dataFile.
    std::string tempFile() const { return hostPath("/data/settings.bin.tmp"); }

    std::vector<unsigned char> fileBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>());
    }

    // Fills in values that differ from the defaults; compressed and version go to the constructor.
    static TestSettings filled(bool compressed = false, int version = 3) {
        TestSettings settings(compressed, version);
        settings.zoom = 7;
        settings.title = "saved";
        settings.points = {1.5f, -2.25f};
        return settings;
    }

    // Compresses in memory. The inner scope ends the gzip stream before its output is taken.
    static std::vector<unsigned char> gzipped(const std::vector<unsigned char>& bytes) {
        IO::ByteArrayOutputStream out;
        {
            IO::Zip::GzipOutputStream gzip(&out);
            gzip.write(bytes.data(), static_cast<int>(bytes.size()));
        }
        return out.getData();
    }

    // The values every failed load must restore: zoom 1, title "default" and no points.
    static void expectDefaults(const TestSettings& settings) {
        EXPECT_EQ(1, settings.zoom);
        EXPECT_EQ("default", settings.title);
        EXPECT_TRUE(settings.points.empty());
    }
};

}  // namespace

TEST_F(SerializableTest, SavedSettingsLoadBackFromAPlainOrGzippedFile) {
    // The plain file opens with the magic and the little-endian version.
    const std::vector<unsigned char> plainHead = {'M', 'C', 'S', 'T', 3, 0, 0, 0};
    // Every gzip stream begins with these two bytes.
    const std::vector<unsigned char> gzipHead = {0x1f, 0x8b};
    for (bool compressed : {false, true}) {
        // Version 3 in little-endian order appears in the header as 3, 0, 0, 0.
        filled(compressed).save();
        const std::vector<unsigned char>& head = compressed ? gzipHead : plainHead;
        const std::vector<unsigned char> bytes = fileBytes(dataFile());
        ASSERT_GE(bytes.size(), head.size());
        EXPECT_EQ(head, std::vector<unsigned char>(bytes.begin(), bytes.begin() + head.size()));
        TestSettings loaded(compressed);
        ASSERT_TRUE(loaded.load());
        EXPECT_EQ(7, loaded.zoom);
        EXPECT_EQ("saved", loaded.title);
        EXPECT_EQ((std::vector<float>{1.5f, -2.25f}), loaded.points);
        EXPECT_EQ(3, loaded.getReadFormatVersion());
        // A successful save leaves no temporary file behind.
        EXPECT_FALSE(fs::exists(tempFile()));
        EXPECT_TRUE(hasLogLine("Renaming /data/settings.bin.tmp to /data/settings.bin"));
    }
}

TEST_F(SerializableTest, OnlyTheCurrentVersionLoadsUnlessOlderOnesAreSupported) {
    // Version 4 is refused, although getReadFormatVersion still reports the version found in the
    // header.
    filled(false, 4).save();
    TestSettings newer;
    EXPECT_FALSE(newer.load());
    EXPECT_EQ(4, newer.getReadFormatVersion());
    expectDefaults(newer);
    EXPECT_TRUE(hasLogLine("Invalid settings.bin"));

    filled(false, 2).save();
    TestSettings strict;
    EXPECT_FALSE(strict.load());
    expectDefaults(strict);
    TestSettings lenient;
    // With older versions enabled, a version 2 file loads its title, but its points come out
    // empty.
    lenient.enableSupportPreviousFormatVersions(true);
    ASSERT_TRUE(lenient.load());
    EXPECT_EQ(2, lenient.getReadFormatVersion());
    EXPECT_EQ("saved", lenient.title);
    EXPECT_TRUE(lenient.points.empty());
}

TEST_F(SerializableTest, AMissingOrForeignFileLeavesTheDefaults) {
    TestSettings loaded;
    // Set to 99 to prove that a failed load resets fields instead of leaving them as they were.
    loaded.zoom = 99;
    EXPECT_FALSE(loaded.load());
    expectDefaults(loaded);
    EXPECT_TRUE(hasLogLine("No settings.bin found"));

    filled().save();
    std::vector<unsigned char> bytes = fileBytes(dataFile());
    // Overwrites the first magic byte so the header no longer matches.
    bytes[0] = 'X';
    std::ofstream(dataFile(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    loaded.zoom = 99;
    loaded.title = "stale";
    EXPECT_FALSE(loaded.load());
    expectDefaults(loaded);
}

// With no file in /data, load finds the copy in /tmp.
TEST_F(SerializableTest, FallsBackToTheTmpFolder) {
    filled().save();
    fs::create_directories(hostPath("/tmp"));
    fs::rename(dataFile(), hostPath("/tmp/settings.bin"));
    TestSettings loaded;
    ASSERT_TRUE(loaded.load());
    EXPECT_EQ(7, loaded.zoom);
}

TEST_F(SerializableTest, TruncatedFileFailsWithTheObjectReset) {
    filled().save();
    // Header (8), zoom (4) and title (4 + 5) survive and the point count is cut in half, so
    // the read throws after it has already filled in zoom and title.
    fs::resize_file(dataFile(), 8 + 4 + 9 + 2);
    TestSettings loaded;
    EXPECT_FALSE(loaded.load());
    EXPECT_TRUE(hasLogLine("Bad state"));
    expectDefaults(loaded);

    filled(true).save();
    // Cutting 10 bytes off the compressed file damages the gzip stream, so loading fails and
    // resets.
    fs::resize_file(dataFile(), fs::file_size(dataFile()) - 10);
    TestSettings compressed(true);
    EXPECT_FALSE(compressed.load());
    expectDefaults(compressed);
}

TEST_F(SerializableTest, TitleClaimingTwoGibibytesFailsWithTheObjectResetAndCostsNoSuchAllocation) {
    for (bool compressed : {false, true}) {
        filled().save();
        std::vector<unsigned char> bytes = fileBytes(dataFile());
        // The title's length follows the header (8) and zoom (4).
        const std::vector<unsigned char> claim = {0xFF, 0xFF, 0xFF, 0x7F};
        // Writes 0x7FFFFFFF in little-endian order as the title length at offset 12.
        std::copy(claim.begin(), claim.end(), bytes.begin() + 12);
        if (compressed) {
            // The compressed variant gzips the altered plain bytes, so the same false length is
            // reached after decompression.
            bytes = gzipped(bytes);
        }
        std::ofstream(dataFile(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        TestSettings loaded(compressed);
        clearLog();
        // The probe records allocations during load. If none exceeds 1 MiB, the claimed length was
        // never allocated up front.
        AllocationProbe probe;
        EXPECT_FALSE(loaded.load()) << compressed;
        EXPECT_TRUE(probe.nothingLargerThan(1 << 20)) << compressed;
        expectDefaults(loaded);
        EXPECT_TRUE(hasLogLine("Bad state")) << compressed;
    }
}

TEST_F(SerializableTest, UnopenableTemporaryFileKeepsTheOldFile) {
    filled().save();
    const std::vector<unsigned char> before = fileBytes(dataFile());
    // A directory at the temporary path makes opening it for writing fail.
    fs::create_directory(tempFile());

    TestSettings changed = filled();
    changed.title = "changed";
    changed.save();

    EXPECT_TRUE(hasLogLine("Failed to write to /data/settings.bin.tmp"));
    // The earlier file stays byte for byte, and it still loads the old title.
    EXPECT_EQ(before, fileBytes(dataFile()));
    TestSettings loaded;
    ASSERT_TRUE(loaded.load());
    EXPECT_EQ("saved", loaded.title);
}

TEST_F(SerializableTest, FullDiskKeepsTheOldFileAndRemovesTheTemporary) {
    for (bool compressed : {false, true}) {
        filled(compressed).save();
        const std::vector<unsigned char> before = fileBytes(dataFile());
        // Every write to /dev/full fails with "no space left", also for root. The small file
        // fails when it is closed, the large one while it is written.
        for (size_t titleSize : {size_t(5), size_t(200000)}) {
            clearLog();
            // The temporary path links to /dev/full, so the save writes into a device that refuses
            // data.
            fs::create_symlink("/dev/full", tempFile());
            TestSettings changed = filled(compressed);
            changed.title = std::string(titleSize, 'x');
            changed.save();

            EXPECT_TRUE(hasLogLine("Failed to write to /data/settings.bin.tmp")) << titleSize;
            EXPECT_FALSE(hasLogLine("Renaming /data/settings.bin.tmp to /data/settings.bin"));
            ASSERT_FALSE(fs::is_symlink(dataFile())) << "the full disk took the settings' place";
            EXPECT_EQ(before, fileBytes(dataFile()));
            // symlink_status examines the link itself, so this shows the link was removed, not
            // just that /dev/full is unreachable.
            EXPECT_FALSE(fs::exists(fs::symlink_status(tempFile())));
        }
    }
}

TEST_F(SerializableTest, FailedRenameRemovesTheTemporary) {
    // A non-empty directory at the data path makes the final rename fail.
    fs::create_directories(dataFile() + "/occupied");
    filled().save();
    EXPECT_TRUE(hasLogLine("Failed to write to /data/settings.bin"));
    // After the failed rename the temporary file is deleted and the directory stays in place.
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_TRUE(fs::is_directory(dataFile()));
}
