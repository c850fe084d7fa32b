// SPDX-License-Identifier: Apache-2.0
// Files and directories of the platform layer against a real host folder.
#include <KD/kdext.h>
#include <gtest/gtest.h>
#include <pal/Simulation.h>
#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh host folder per test holding the platform root ("<base>/root")
// and, beside it, a file that no platform path may reach.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X's in place and creates the folder, so the pattern must be a
        // writable array rather than a string literal.
        char pattern[] = "/tmp/pal-files-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        root = base / "root";
        fs::create_directory(root);
        // victim lies in base, outside root. The escape tests check that its content and the list
        // of entries beside it never change.
        writeHostFile(base / "victim", "outside");
        pal::setFileRoot(root.string());
    }

    void TearDown() override {
        // The root is cleared before the folder is deleted. As PlatformPathsMapUnderTheRoot shows,
        // an empty root makes every platform path fail to map.
        pal::setFileRoot("");
        fs::remove_all(base);
    }

    static void writeHostFile(const fs::path& path, const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the test goes on.
        std::ofstream(path, std::ios::binary) << text;
    }

    static std::string readHostFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::set<std::string> hostEntries(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Because this helper returns void, a failing ASSERT inside it returns only from the helper;
    // the calling test keeps running.
    static void writeFile(const char* path, const std::string& text) {
        KDFile* file = kdFopen(path, "wb");
        ASSERT_NE(file, nullptr) << path;
        ASSERT_EQ(kdFwrite(text.data(), 1, text.size(), file), text.size());
        ASSERT_EQ(kdFclose(file), 0);
    }

    // Returns an empty list when the folder cannot be opened. Names are sorted so comparisons do
    // not depend on the order kdReadDir returns them in.
    static std::vector<std::string> listDir(const char* path) {
        std::vector<std::string> names;
        KDDir* dir = kdOpenDir(path);
        if (dir == nullptr) {
            return names;
        }
        while (KDDirent* entry = kdReadDir(dir)) {
            names.push_back(entry->d_name);
        }
        kdCloseDir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path base;
    fs::path root;
};

TEST_F(FilesTest, PathsLeavingTheRootAreRefusedBeforeAnyHostCall) {
    fs::create_directories(root / "data" / "a");
    writeHostFile(root / "data" / "inside", "inside");
    // Any ".." component is refused, even in "/data/.." and "/data/../inside", which would resolve
    // to the root or stay inside it. This is not limited to paths that climb above the root.
    const char* escapes[] = {
        "../victim",   "/../victim", "a/../../victim", "/data/../../victim", "/data/a/../../../victim",
        "./../victim", "..",         "/data/..",       "/data/../inside"};
    for (const char* path : escapes) {
        SCOPED_TRACE(path);
        // An empty host path marks a platform path that was refused.
        EXPECT_EQ(pal::hostPath(path), "");
        KDStat st;
        const std::vector<std::pair<const char*, std::function<bool()>>> refusals = {
            {"fopen r", [&] { return kdFopen(path, "rb") == nullptr; }},
            {"fopen w", [&] { return kdFopen(path, "wb") == nullptr; }},
            {"fopen a", [&] { return kdFopen(path, "ab") == nullptr; }},
            {"stat", [&] { return kdStat(path, &st) == -1; }},
            {"access", [&] { return kdAccess(path, 0) == -1; }},
            {"remove", [&] { return kdRemove(path) == -1; }},
            {"rmdir", [&] { return kdRmdir(path) == -1; }},
            {"mkdir", [&] { return kdMkdir(path) == -1; }},
            {"mkdirall", [&] { return kdMkdirAllZVR(path) == -1; }},
            {"truncate", [&] { return kdTruncate(path, 0) == -1; }},
            {"opendir", [&] { return kdOpenDir(path) == nullptr; }},
            {"rename from", [&] { return kdRename(path, "/data/moved") == -1; }},
            {"rename to", [&] { return kdRename("/data/inside", path) == -1; }},
        };
        for (const auto& [call, refused] : refusals) {
            // The error is cleared first, so each call must set KD_EACCES itself rather than leave
            // an earlier value in place.
            kdSetError(0);
            EXPECT_TRUE(refused()) << call;
            EXPECT_EQ(kdGetError(), KD_EACCES) << call;
        }
    }
    // The root itself is no more reachable than what lies above it.
    EXPECT_EQ(kdRmdir("/"), -1);
    EXPECT_EQ(kdGetError(), KD_EACCES);
    EXPECT_EQ(kdRename("/.", "/elsewhere"), -1);
    // "//" and "/." collapse to the root, so they are refused just like "/".
    EXPECT_EQ(kdRemove("//"), -1);

    // The host files and folders outside root and inside data are unchanged, so no refused call
    // reached the host file system.
    EXPECT_EQ(readHostFile(base / "victim"), "outside");
    EXPECT_EQ(hostEntries(base), (std::set<std::string>{"root", "victim"}));
    EXPECT_EQ(readHostFile(root / "data" / "inside"), "inside");
    EXPECT_EQ(hostEntries(root / "data"), (std::set<std::string>{"a", "inside"}));
}

TEST_F(FilesTest, PlatformPathsMapUnderTheRoot) {
    const std::string expected = root.string() + "/data/x";
    EXPECT_EQ(pal::hostPath("/data/x"), expected);
    EXPECT_EQ(pal::hostPath("data/x"), expected);
    // Repeated slashes and "." components collapse, and a path without a leading slash is taken
    // from the root.
    EXPECT_EQ(pal::hostPath("//data/./x"), expected);
    // A trailing slash is kept in the mapped host path.
    EXPECT_EQ(pal::hostPath("/data/x/"), expected + "/");
    // Dots inside a name do not make it a parent reference.
    EXPECT_EQ(pal::hostPath("/data/..x"), root.string() + "/data/..x");
    EXPECT_EQ(pal::hostPath("/data/x.."), root.string() + "/data/x..");
    writeFile("/..x", "dots");
    EXPECT_EQ(readHostFile(root / "..x"), "dots");

    // With no root set, no path maps, and opening a file fails with KD_EACCES.
    pal::setFileRoot("");
    EXPECT_EQ(pal::hostPath("/data/x"), "");
    EXPECT_EQ(kdFopen("/data/x", "wb"), nullptr);
    EXPECT_EQ(kdGetError(), KD_EACCES);
}

TEST_F(FilesTest, FailedCallsGiveTheirReason) {
    // Creates /dir/sub and an empty /f, which the failures below run against.
    ASSERT_EQ(kdMkdirAllZVR("/dir/sub"), 0);
    writeFile("/f", "");
    EXPECT_EQ(kdAccess("/f", KD_R_OK | KD_W_OK), 0);
    KDStat st;
    const std::vector<std::tuple<const char*, std::function<bool()>, KDint>> failures = {
        {"fopen missing", [] { return kdFopen("/missing", "rb") == nullptr; }, KD_ENOENT},
        {"fopen in missing folder", [] { return kdFopen("/nodir/new", "wb") == nullptr; }, KD_ENOENT},
        {"fopen folder", [] { return kdFopen("/dir", "rb") == nullptr; }, KD_EACCES},
        {"fopen exclusive", [] { return kdFopen("/f", "wx") == nullptr; }, KD_EEXIST},
        {"stat missing", [&] { return kdStat("/none", &st) == -1; }, KD_ENOENT},
        {"access missing", [] { return kdAccess("/none", 0) == -1; }, KD_ENOENT},
        {"access unknown mode", [] { return kdAccess("/f", 8) == -1; }, KD_EINVAL},
        {"opendir file", [] { return kdOpenDir("/f") == nullptr; }, KD_ENOENT},
        {"opendir missing", [] { return kdOpenDir("/none") == nullptr; }, KD_ENOENT},
        {"remove missing", [] { return kdRemove("/none") == -1; }, KD_ENOENT},
        {"rmdir not empty", [] { return kdRmdir("/dir") == -1; }, KD_EEXIST},
        {"mkdir existing", [] { return kdMkdir("/dir") == -1; }, KD_EEXIST},
        {"mkdirall over file", [] { return kdMkdirAllZVR("/f") == -1; }, KD_EEXIST},
    };
    for (const auto& [call, failed, reason] : failures) {
        SCOPED_TRACE(call);
        kdSetError(0);
        EXPECT_TRUE(failed());
        EXPECT_EQ(kdGetError(), reason);
    }
    // Refused modes: an empty one, an unknown letter, two access letters, a repeated "b", "x"
    // combined with "r+", and "e" after "w". Each gives KD_EINVAL.
    for (const char* mode : {"", "q", "rw", "rbb", "r+x", "we"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(kdFopen("/new", mode), nullptr);
        EXPECT_EQ(kdGetError(), KD_EINVAL);
    }
    // kdRemove refuses a folder, and a path below a regular file cannot be created.
    EXPECT_EQ(kdRemove("/dir"), -1);
    EXPECT_EQ(kdMkdirAllZVR("/f/sub"), -1);
    // None of the refused opens left a /new file behind.
    EXPECT_FALSE(fs::exists(root / "new"));
    EXPECT_TRUE(fs::is_directory(root / "dir" / "sub"));
    EXPECT_TRUE(fs::is_regular_file(root / "f"));
}

TEST_F(FilesTest, OpenModesBehaveAsInC) {
    writeFile("/f", "hello");
    // Append mode keeps the existing content and writes at the end of the file.
    KDFile* append = kdFopen("/f", "ab");
    ASSERT_NE(append, nullptr);
    EXPECT_EQ(kdFwrite(" world", 1, 6, append), 6u);
    kdFclose(append);
    EXPECT_EQ(readHostFile(root / "f"), "hello world");

    // Reading then writing without a seek in between, which C leaves undefined.
    KDFile* update = kdFopen("/f", "r+b");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(kdGetc(update), 'h');
    // The byte written right after the read replaces the second byte. The platform has to
    // reposition between the read and the write itself.
    EXPECT_EQ(kdPutc('E', update), 'E');
    char rest[3] = {};
    // Reading continues after the written byte, at the third character.
    EXPECT_EQ(kdFread(rest, 1, 3, update), 3u);
    EXPECT_EQ(std::string(rest, 3), "llo");
    kdFclose(update);
    EXPECT_EQ(readHostFile(root / "f"), "hEllo world");

    // "w+" truncates the file and still allows reading back after a seek.
    KDFile* truncating = kdFopen("/f", "w+");
    ASSERT_NE(truncating, nullptr);
    EXPECT_EQ(kdFwrite("abc", 1, 3, truncating), 3u);
    EXPECT_EQ(kdFseek(truncating, 1, KD_SEEK_SET), 0);
    EXPECT_EQ(kdGetc(truncating), 'b');
    kdFclose(truncating);
    EXPECT_EQ(readHostFile(root / "f"), "abc");
}

TEST_F(FilesTest, OffsetsBeyondFourGiBAreRepresentable) {
    // 5 << 30 is 5 GiB, and adding 7 gives 5368709127, which does not fit in 32 bits.
    const KDoff far = (KDoff(5) << 30) + 7;
    KDFile* file = kdFopen("/sparse", "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(kdFseek(file, far, KD_SEEK_SET), 0);
    EXPECT_EQ(kdFtell(file), far);
    EXPECT_EQ(kdPutc('z', file), 'z');
    KDStat st;
    ASSERT_EQ(kdFstat(file, &st), 0);
    // One byte written at offset far makes the file far + 1 bytes long.
    EXPECT_EQ(st.st_size, far + 1);
    ASSERT_EQ(kdFseek(file, -1, KD_SEEK_END), 0);
    EXPECT_EQ(kdFtell(file), far);
    EXPECT_EQ(kdGetc(file), 'z');
    // After the getc the position is far + 1, so seeking back by far from the current position
    // lands on 1.
    ASSERT_EQ(kdFseek(file, -far, KD_SEEK_CUR), 0);
    EXPECT_EQ(kdFtell(file), 1);
    // A negative absolute position is refused with KD_EINVAL.
    EXPECT_EQ(kdFseek(file, -5, KD_SEEK_SET), -1);
    EXPECT_EQ(kdGetError(), KD_EINVAL);
    kdFclose(file);
    ASSERT_EQ(kdTruncate("/sparse", 3), 0);
    ASSERT_EQ(kdStat("/sparse", &st), 0);
    EXPECT_EQ(st.st_size, 3);
}

TEST_F(FilesTest, ReadCountsWholeElementsAndSetsTheIndicators) {
    writeFile("/f", "abcdefg");
    KDFile* file = kdFopen("/f", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    // The 7 bytes make up two whole 3-byte elements, so the count is 2. The leftover "g" is still
    // copied into the buffer, as the next expectation shows.
    EXPECT_EQ(kdFread(buffer, 3, 4, file), 2u);
    EXPECT_EQ(std::string(buffer), "abcdefg");
    // Reading past the end sets the end-of-file indicator but not the error indicator.
    EXPECT_NE(kdFEOF(file), 0);
    EXPECT_EQ(kdGetc(file), KD_EOF);
    EXPECT_EQ(kdFerror(file), 0);
    kdClearerr(file);
    EXPECT_EQ(kdFEOF(file), 0);

    // Writing to a stream opened read-only returns KD_EOF, sets the error indicator and reports
    // KD_EBADF.
    EXPECT_EQ(kdPutc('y', file), KD_EOF);
    EXPECT_NE(kdFerror(file), 0);
    EXPECT_EQ(kdGetError(), KD_EBADF);
    kdClearerr(file);
    EXPECT_EQ(kdFerror(file), 0);
    kdFclose(file);
    // The failed write left the file unchanged.
    EXPECT_EQ(readHostFile(root / "f"), "abcdefg");
}

TEST_F(FilesTest, StatReportsTypeSizeAndTimeAndFstatCountsUnflushedBytes) {
    const KDtime before = std::time(nullptr);
    KDFile* file = kdFopen("/f", "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(kdFwrite("12345", 1, 5, file), 5u);
    KDStat st;
    // kdFstat reports all 5 bytes before the close, even though they may still sit in the stream's
    // buffer.
    ASSERT_EQ(kdFstat(file, &st), 0);
    EXPECT_EQ(st.st_size, 5);
    kdFclose(file);
    const KDtime after = std::time(nullptr);

    ASSERT_EQ(kdStat("/f", &st), 0);
    EXPECT_TRUE(KD_ISREG(st.st_mode));
    EXPECT_FALSE(KD_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_size, 5);
    // File times come from the host's file system clock, which may run a
    // little behind or ahead of the wall clock.
    EXPECT_GE(st.st_mtime, before - 2);
    EXPECT_LE(st.st_mtime, after + 2);
    ASSERT_EQ(kdMkdir("/d"), 0);
    ASSERT_EQ(kdStat("/d", &st), 0);
    EXPECT_TRUE(KD_ISDIR(st.st_mode));
    EXPECT_FALSE(KD_ISREG(st.st_mode));
}

TEST_F(FilesTest, MkdirAllCreatesEveryMissingLevelAlsoFromSeveralThreadsAtOnce) {
    // A trailing slash is accepted, and repeating the call on a path that already exists, or on
    // the root, also succeeds.
    EXPECT_EQ(kdMkdirAllZVR("/data/a/b/c/"), 0);
    EXPECT_TRUE(fs::is_directory(root / "data" / "a" / "b" / "c"));
    EXPECT_EQ(kdMkdirAllZVR("/data/a/b/c"), 0);
    EXPECT_EQ(kdMkdirAllZVR("/"), 0);

    std::vector<std::thread> threads;
    std::vector<int> results(4, -1);
    for (int i = 0; i < 4; ++i) {
        // Four threads build the same chain at once. Each must return 0 even when another thread
        // created a level first.
        threads.emplace_back([&results, i] { results[i] = kdMkdirAllZVR("/data/x/y/z/w"); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results, std::vector<int>(4, 0));
    EXPECT_TRUE(fs::is_directory(root / "data" / "x" / "y" / "z" / "w"));
}

TEST_F(FilesTest, RenameReplacesRemoveAndRmdirDeleteAndListingSkipsDotEntries) {
    ASSERT_EQ(kdMkdirAllZVR("/data/sub/deeper"), 0);
    writeFile("/data/old", "new content");
    writeFile("/data/target", "old content");
    // Renaming onto an existing file replaces it with the source's content.
    ASSERT_EQ(kdRename("/data/old", "/data/target"), 0);
    EXPECT_EQ(readHostFile(root / "data" / "target"), "new content");
    // The listing leaves out "." and "..", and "old" is gone after the rename.
    EXPECT_EQ(listDir("/data"), (std::vector<std::string>{"sub", "target"}));

    EXPECT_EQ(kdRemove("/data/target"), 0);
    EXPECT_EQ(kdRmdir("/data/sub/deeper"), 0);
    // A folder path with a trailing slash lists in the same way, here as empty.
    EXPECT_EQ(listDir("/data/sub/"), std::vector<std::string>{});
    EXPECT_EQ(kdRmdir("/data/sub"), 0);
    EXPECT_EQ(hostEntries(root / "data"), std::set<std::string>{});
}

TEST(ErrorsTest, LastErrorBelongsToEachThread) {
    // The main thread sets one error and the other thread sets another. Each thread must read back
    // only its own value.
    kdSetError(KD_EIO);
    KDint seenByOther = -1;
    std::thread other([&seenByOther] {
        kdSetError(KD_ENOSPC);
        seenByOther = kdGetError();
    });
    other.join();
    EXPECT_EQ(seenByOther, KD_ENOSPC);
    EXPECT_EQ(kdGetError(), KD_EIO);
}

}  // namespace
