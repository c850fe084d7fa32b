// SPDX-License-Identifier: Apache-2.0
#include <pal/Simulation.h>

#include <algorithm>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "IoTest.h"
#include "io/FileManager.h"
#include "io/FileOutputStream.h"
#include "io/resource/PackageBuilder.h"
#include "support/AllocationProbe.h"

namespace {

using IO::FileManager;

// Fixture over IoTest that balances resource file system initialisations and supplies a package
// holding two resources of known content.
class FileManagerTest : public IoTest {
protected:
    // Naming the platform package "app" makes initialisation look for /res/app.pak, which is the
    // path the tests write and the one the no-package test finds in the log.
    void SetUp() override {
        IoTest::SetUp();
        pal::setDeviceString(KD_STRING_PACKAGE_NAME_ZVR, "app");
    }

    // Shuts down once for each outstanding init, so a test that stops early still leaves no
    // resource file system open for the next test.
    void TearDown() override {
        while (initialised > 0) {
            shutdown();
        }
        IoTest::TearDown();
    }

    void init() {
        FileManager::initResourceFileSystem();
        ++initialised;
    }

    void shutdown() {
        FileManager::shutdownResourceFileSystem();
        --initialised;
    }

    // The two resources differ in size and pattern seed, so reading one in place of the other
    // shows up as a mismatch.
    void writePackage(const std::string& path) {
        boost::shared_ptr<IO::FileOutputStream> out = boost::make_shared<IO::FileOutputStream>();
        ASSERT_TRUE(out->init(path.c_str()));
        IO::Resource::PackageBuilder builder(out, 400);
        builder.addResource("a.png", png.data(), png.size(), false);
        builder.addResource("big.bin", big.data(), big.size(), true);
    }

    // Yields an empty byte vector when the resource cannot be opened, so tests can compare the
    // result with expected contents directly.
    static Bytes readResource(const char* name) {
        boost::shared_ptr<IO::InputStream> stream = FileManager::openInputRes(name);
        return stream ? readAll(*stream) : Bytes();
    }

    int initialised = 0;
    // big is rebuilt inside the thread test from these same pattern arguments, so the two must
    // stay in step.
    Bytes png = pattern(300, 1);
    Bytes big = pattern(1000, 2);
};

}  // namespace

TEST_F(FileManagerTest, PlainFilesOpenForWritingAndReadingButNotResourcePaths) {
    boost::shared_ptr<IO::OutputStream> out = FileManager::openOutput("/data/settings/s.bin");
    ASSERT_TRUE(out);
    out->writeString("saved");
    // Dropping the reference lets the output stream close before the same file is opened for
    // reading.
    out.reset();
    boost::shared_ptr<IO::InputStream> in = FileManager::openInput("/data/settings/s.bin");
    std::string text;
    EXPECT_TRUE(in && in->readString(text));
    EXPECT_EQ("saved", text);
    EXPECT_FALSE(FileManager::openInput("/data/none"));
    EXPECT_TRUE(logLines().empty());

    EXPECT_TRUE(FileManager::isResourceFile("/resx"));
    EXPECT_FALSE(FileManager::isResourceFile("/re"));
    // The length check on "/re", which is three characters long, raised this assertion. Each
    // expectAssertion here claims the one raised by the call just before it.
    expectAssertion("kdStrlen(aFileName) >= 4");
    FileManager::openInput("/res/a.png");
    expectAssertion("!isResourceFile(aFileName)");
    FileManager::openOutput("/res/a.png");
    expectAssertion("!isResourceFile(aFileName)");
}

TEST_F(FileManagerTest, ResourcesComeFromThePackageNamedByThePlatformUnlessDataOverridesThem) {
    writePackage("/res/app.pak");
    writeFile("/data/a.png", bytesOf("override"));
    init();
    EXPECT_EQ(bytesOf("override"), readResource("a.png"));
    EXPECT_EQ(big, readResource("big.bin"));
    EXPECT_FALSE(FileManager::openInputRes("missing.png"));
    EXPECT_TRUE(hasLogLine("File missing.png not found in resource"));
    kdRemove("/data/a.png");
    // With the override removed, the packaged copy is served, so /data is consulted on every open
    // and not only at init.
    EXPECT_EQ(png, readResource("a.png"));
}

TEST_F(FileManagerTest, NestedInitialisationsKeepThePackageOpenUntilTheLastShutdown) {
    writePackage("/res/app.pak");
    init();
    init();
    shutdown();
    EXPECT_EQ(png, readResource("a.png"));
    boost::shared_ptr<IO::InputStream> kept = FileManager::openInputRes("big.bin");
    shutdown();
    // After the last shutdown new opens fail, yet the stream opened before it still reads big.bin
    // whole.
    EXPECT_FALSE(FileManager::openInputRes("a.png"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(big, readAll(*kept));
}

TEST_F(FileManagerTest, NothingOpensBeforeInitialisationAndOnlyOverridesWithoutAPackage) {
    writeFile("/data/a.png", bytesOf("override"));
    EXPECT_FALSE(FileManager::openInputRes("a.png"));
    // An open before init fails and says so in exactly one log line.
    EXPECT_EQ(1, countLogLines("not initialised"));
    init();
    // Without a package, init reports the package path once. Overrides still open, but
    // package-only resources do not.
    EXPECT_EQ(1, countLogLines("/res/app.pak"));
    EXPECT_EQ(bytesOf("override"), readResource("a.png"));
    EXPECT_FALSE(FileManager::openInputRes("big.bin"));
}

TEST_F(FileManagerTest, ANameTooLongToOverrideIsNotCutIntoAnotherFile) {
    // The decoy is /data/ (6 characters) plus 249 n's, 255 characters in all. A 260-character name
    // cut to 255 characters of override path would land on it instead of failing.
    std::string name(260, 'n');
    writeFile("/data/" + std::string(249, 'n'), bytesOf("wrong file"));
    writePackage("/res/app.pak");
    init();
    EXPECT_FALSE(FileManager::openInputRes(name.c_str()));
}

TEST_F(FileManagerTest, ResourcesOpenAndReadOnSeveralThreadsAtOnce) {
    writePackage("/res/app.pak");
    init();
    // Each thread counts into its own element, so no two threads write the same int.
    int matches[2] = {0, 0};
    KDThread* threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = kdThreadCreate(
            nullptr,
            [](void* count) -> void* {
                // The lambda captures nothing, so it converts to the plain function kdThreadCreate
                // takes; the expected bytes are therefore rebuilt with big's pattern arguments.
                for (int round = 0; round < 20; ++round) {
                    boost::shared_ptr<IO::InputStream> stream = FileManager::openInputRes("big.bin");
                    *static_cast<int*>(count) += stream && readAll(*stream) == pattern(1000, 2) ? 1 : 0;
                }
                return nullptr;
            },
            &matches[i]);
        ASSERT_TRUE(threads[i]);
    }
    for (KDThread* thread : threads) {
        kdThreadJoin(thread, nullptr);
    }
    EXPECT_EQ(20, matches[0]);
    EXPECT_EQ(20, matches[1]);
}

TEST_F(FileManagerTest, ScanDirectoryListsLinkedFilesButNeverFollowsALinkedFolder) {
    writeFile("/data/scan/a.png", Bytes());
    writeFile("/data/other/b.png", Bytes());
    // up points back at the parent, a loop if followed; other links to a folder; linked.png links
    // to a file; dangling.png links to nothing.
    std::filesystem::create_directory_symlink("..", hostPath("/data/scan") + "/up");
    std::filesystem::create_directory_symlink(hostPath("/data/other"), hostPath("/data/scan") + "/other");
    std::filesystem::create_symlink(hostPath("/data/other/b.png"), hostPath("/data/scan") + "/linked.png");
    std::filesystem::create_symlink("missing.png", hostPath("/data/scan") + "/dangling.png");
    std::vector<std::string> out;
    FileManager::scanDirectory("/data/scan", out, ".png", true);
    std::sort(out.begin(), out.end());
    EXPECT_EQ((std::vector<std::string>{"/data/scan/a.png", "/data/scan/linked.png"}), out);
}

TEST_F(FileManagerTest, ScanDirectoryAppendsMatchingFilesDepthFirstAndLeavesTheOutputAloneForAMissingFolder) {
    writeFile("/data/scan/a.png", Bytes());
    writeFile("/data/scan/b.txt", Bytes());
    writeFile("/data/scan/sub/c.png", Bytes());
    writeFile("/data/scan/sub/deep/d.PNG", Bytes());
    std::vector<std::string> out = {"kept"};
    FileManager::scanDirectory("/data/scan", out, ".png", true);
    // Only the appended part is sorted, keeping "kept" first to show that earlier entries stay.
    std::sort(out.begin() + 1, out.end());
    // d.PNG is absent because its suffix differs in case from ".png".
    EXPECT_EQ((std::vector<std::string>{"kept", "/data/scan/a.png", "/data/scan/sub/c.png"}), out);

    std::vector<std::string> flat;
    // A null suffix takes every file, and false stops at the top folder; the folder sub itself is
    // never listed.
    FileManager::scanDirectory("/data/scan", flat, nullptr, false);
    std::sort(flat.begin(), flat.end());
    EXPECT_EQ((std::vector<std::string>{"/data/scan/a.png", "/data/scan/b.txt"}), flat);

    std::vector<std::string> longSuffix;
    FileManager::scanDirectory("/data/scan", longSuffix, "a-suffix-longer-than-any-path-in-here.png", true);
    EXPECT_TRUE(longSuffix.empty());

    const std::vector<std::string> before = out;
    // A folder that cannot be opened leaves the output as it was and logs the failure.
    FileManager::scanDirectory("/data/none", out, nullptr, true);
    EXPECT_EQ(before, out);
    EXPECT_TRUE(hasLogLine("FileManager::scanDirectory()[could not open dir]"));
}

TEST_F(FileManagerTest, APackageWhoseDirectoryClaimsMoreThanTheFileHoldsIsNoPackageAndSaysSoOnce) {
    writePackage("/res/app.pak");
    Bytes bytes;
    {
        std::ifstream in(hostPath("/res/app.pak"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The first directory record claims a name, extra field and comment of about 64 KiB each.
    const Bytes central = {0x50, 0x4b, 0x01, 0x02};
    auto record = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
    ASSERT_NE(bytes.end(), record);
    // Offsets 28 through 33 of the record hold three two-byte lengths; six 0xff bytes make each
    // 65535.
    std::fill(record + 28, record + 34, 0xff);
    writeFile("/res/app.pak", bytes);

    {
        // The probe covers only init: no single allocation may exceed the whole file's size, so no
        // buffer is sized from the claimed lengths.
        AllocationProbe probe;
        init();
        EXPECT_TRUE(probe.nothingLargerThan(bytes.size()));
    }
    // init raised an assertion on the damaged package, claimed here. Apart from it, the only log
    // line is the one naming the damage.
    expectAssertion("false");
    EXPECT_EQ(1u, logLines().size());
    EXPECT_EQ(1, countLogLines("is damaged or runs past the archive"));
    EXPECT_FALSE(FileManager::openInputRes("a.png"));
    EXPECT_TRUE(hasLogLine("File a.png not found in resource"));
}
