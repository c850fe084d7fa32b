// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <pal/Simulation.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "IoTest.h"
#include "io/FileManager.h"
#include "io/FileOutputStream.h"
#include "io/resource/PackageBuilder.h"
#include "io/zip/ZipFile.h"

namespace {

// A hung tool is stopped at this bound and the test fails saying so.
const char kBound[] = "timeout 60 ";
// 124 is the exit status GNU timeout gives when it had to stop the command.
const int kTimedOut = 124;

// status stays -1 when popen fails or the command did not exit normally.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs a command line within the bound; its exit status and what it printed on
// stdout and stderr together.
ToolRun run(const std::string& command) {
    ToolRun result;
    // Prefixing timeout and appending 2>&1 makes the shell merge stderr into the pipe being read.
    FILE* pipe = popen((kBound + command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // pclose returns the wait status; only a normal exit yields a code, and a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Checked here, in one place, for every command run, the Python ones included.
    EXPECT_NE(kTimedOut, result.status) << command << " did not finish within the bound";
    return result;
}

// Text that compresses well, unlike pattern().
std::vector<unsigned char> text(size_t size) {
    std::vector<unsigned char> bytes;
    // Line numbers repeat every 97 lines, so the text deflates well; the last line is cut to reach
    // exactly size bytes.
    for (size_t i = 0; bytes.size() < size; ++i) {
        const std::string line = "line " + std::to_string(i % 97) + " of the map legend\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(size);
    return bytes;
}

class PackageToolTest : public IoTest {
protected:
    ToolRun tool(const std::string& arguments) {
        // Joins the tool path from MAPCORE_PAK_TOOL and the arguments into one shell command.
        return run(std::string(MAPCORE_PAK_TOOL) + " " + arguments);
    }

    // Python's zipfile (another implementation) reads the package and prints
    // what expression gives for each entry i.
    ToolRun python(const std::string& package, const std::string& expression) {
        // The script sits in single quotes for the shell, so expression may use only double
        // quotes. testzip() returning None means every entry's CRC matched, and the package
        // arrives as sys.argv[1].
        return run(
            "python3 -c 'import sys, time, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "assert z.testzip() is None; [print(" +
            expression + ") for i in z.infolist()]' " + package);
    }

    void setModified(const std::string& platformPath, std::time_t seconds) {
        // Sets access and modification time alike, in whole seconds; flag 0 follows a link at the
        // path.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, hostPath(platformPath).c_str(), times, 0));
    }

    // An archive of the given kind written by Python (make_package.py).
    std::string hostile(const std::string& kind) {
        const std::string path = hostPath("/" + kind + ".zip");
        // make_package.py takes the kind and the output path; a non-zero exit fails the test, but
        // the path is still returned.
        EXPECT_EQ(0, run(std::string("python3 ") + MAKE_PACKAGE + " " + kind + " " + path).status) << kind;
        return path;
    }
};

}  // namespace

TEST_F(PackageToolTest, PacksAFolderThatTheFileManagerReadsBack) {
    Bytes big = text(2500);
    Bytes icon = pattern(100, 6);
    writeFile("/in/maps/big.bin", big);
    writeFile("/in/icon.png", icon);
    std::string in = hostPath("/in");
    std::string out = hostPath("/res/mapcore.pak");
    std::filesystem::create_directories(hostPath("/res"));
    // Block size 1000 splits the 2500-byte file into three parts, and the suffix option keeps
    // icon.png stored.
    const ToolRun packed = tool("--block-size 1000 --store-suffix=.png " + in + " " + out);
    ASSERT_EQ(0, packed.status) << packed.output;

    // The FileManager joins the parts back, so maps/big.bin reads as one resource.
    IO::FileManager::initResourceFileSystem();
    boost::shared_ptr<IO::InputStream> stream = IO::FileManager::openInputRes("maps/big.bin");
    ASSERT_TRUE(stream);
    EXPECT_EQ(big, readAll(*stream));
    stream = IO::FileManager::openInputRes("icon.png");
    ASSERT_TRUE(stream);
    EXPECT_EQ(icon, readAll(*stream));
    IO::FileManager::shutdownResourceFileSystem();

    boost::shared_ptr<IO::Zip::ZipFile> zip = boost::make_shared<IO::Zip::ZipFile>();
    // Read as a plain zip, the package shows the icon undeflated and a part of big.bin deflated.
    ASSERT_TRUE(zip->init(IO::FileManager::doOpenInput("/res/mapcore.pak"), nullptr));
    EXPECT_FALSE(zip->findEntry("icon.png")->compressed);
    EXPECT_TRUE(zip->findEntry("maps/big.bin.part002")->compressed);
}

TEST_F(PackageToolTest, OtherZipReadersFindEntriesDatedAndStoredWhenDeflatingDoesNotShrink) {
    writeFile("/in/legend.txt", text(5000));
    writeFile("/in/noise.bin", pattern(5000, 3));
    writeFile("/in/empty", Bytes());
    // Both timestamps are even, so the 2-second date steps keep them exact.
    setModified("/in/legend.txt", 1700000000);
    setModified("/in/noise.bin", 1500000006);
    const std::string out = hostPath("/out.pak");
    const ToolRun packed = tool(hostPath("/in") + " " + out);
    ASSERT_EQ(0, packed.status) << packed.output;
    // noise.bin does not shrink when deflated and the empty file cannot shrink, the two entries
    // the message counts.
    EXPECT_NE(std::string::npos, packed.output.find("2 stored: deflating did not make them smaller"))
        << packed.output;

    const ToolRun tested = run("unzip -t " + out);
    EXPECT_EQ(0, tested.status) << tested.output;
    EXPECT_NE(std::string::npos, tested.output.find("No errors detected")) << tested.output;
    // Dates are local time, as zip tools write them; 2-second steps.
    const ToolRun entries = python(out,
                                   "i.filename, i.compress_type, i.date_time == time.localtime("
                                   "{\"legend.txt\": 1700000000, \"noise.bin\": 1500000006}.get(i.filename, "
                                   "i.date_time and time.mktime(i.date_time + (0, 0, -1))))[:6]");
    // For entries missing from the dict, here only empty, the expression turns date_time into
    // seconds and back, so it shows only that Python could read the date. The two dated files are
    // compared with their real times; compress type 8 is deflate and 0 stored.
    EXPECT_EQ(0, entries.status) << entries.output;
    EXPECT_EQ("empty 0 True\nlegend.txt 8 True\nnoise.bin 0 True\n", entries.output);
}

TEST_F(PackageToolTest, SkipsPipesLinksToFoldersAndItsOwnPackage) {
    writeFile("/in/a.txt", text(100));
    writeFile("/in/sub/b.txt", text(200));
    // A named pipe and a link back to the parent folder, neither of which may be packed.
    ASSERT_EQ(0, ::mkfifo(hostPath("/in/pipe").c_str(), 0600));
    ASSERT_EQ(0, ::symlink("..", hostPath("/in/sub/up").c_str()));
    // An earlier package in the folder is not packed into the new one either.
    writeFile("/in/in.pak", text(50));
    // The output path is the earlier in.pak itself.
    const std::string out = hostPath("/in/in.pak");

    const ToolRun packed = tool(hostPath("/in") + " " + out);
    ASSERT_EQ(0, packed.status) << packed.output;
    EXPECT_NE(std::string::npos,
              packed.output.find("skipping " + hostPath("/in/pipe") + ": not a regular file"))
        << packed.output;
    EXPECT_NE(std::string::npos,
              packed.output.find("skipping " + hostPath("/in/sub/up") + ": a link to a folder"))
        << packed.output;
    EXPECT_NE(std::string::npos,
              packed.output.find("skipping " + hostPath("/in/in.pak") + ": it is the package being written"))
        << packed.output;
    // Only the two regular files end up in the package, with paths relative to the folder.
    EXPECT_EQ("a.txt\nsub/b.txt\n", python(out, "i.filename").output);
}

TEST_F(PackageToolTest, TheBuilderSkipsPipesAndDatesEntriesByModificationTime) {
    writeFile("/in/a.txt", text(100));
    setModified("/in/a.txt", 1600000000);
    ASSERT_EQ(0, ::mkfifo(hostPath("/in/pipe").c_str(), 0600));
    {
        // The scope ends builder and stream before Python reads the file.
        boost::shared_ptr<IO::FileOutputStream> out = boost::make_shared<IO::FileOutputStream>();
        ASSERT_TRUE(out->init("/lib.pak"));
        IO::Resource::PackageBuilder builder(out, 0);
        // addDirectory counts one resource, a.txt, the pipe being skipped.
        EXPECT_EQ(1, builder.addDirectory("/in", true, std::vector<std::string>()));
    }
    EXPECT_EQ(
        "a.txt True\n",
        python(hostPath("/lib.pak"), "i.filename, i.date_time == time.localtime(1600000000)[:6]").output);
}

TEST_F(PackageToolTest, RefusesBadArgumentsEmptyFoldersAndAMissingOutputFolder) {
    // Writing .keep and removing it leaves /empty as an existing folder with nothing in it.
    writeFile("/empty/.keep", Bytes());
    kdRemove("/empty/.keep");
    writeFile("/in/a.txt", text(100));
    std::string out = hostPath("/out.pak");
    // Exit status 1 marks input the tool refuses; 2 marks a bad command line.
    EXPECT_EQ(1, tool(hostPath("/missing") + " " + out).status);
    EXPECT_EQ(1, tool(hostPath("/empty") + " " + out).status);
    EXPECT_EQ(2, tool("--block-size x " + hostPath("/empty") + " " + out).status);
    EXPECT_EQ(2, tool("--block-size=-1 " + hostPath("/in") + " " + out).status);
    // A lone folder with no output path is a usage error as well.
    EXPECT_EQ(2, tool(hostPath("/empty")).status);
    EXPECT_EQ(2, tool("--bogus " + hostPath("/in") + " " + out).status);
    KDStat info;
    // None of the refused runs wrote /out.pak.
    EXPECT_NE(0, kdStat("/out.pak", &info));

    // As zip does, a mistyped output folder is not made.
    const ToolRun missing = tool(hostPath("/in") + " " + hostPath("/no/such/out.pak"));
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(std::string::npos, missing.output.find("there is no folder " + hostPath("/no/such")))
        << missing.output;
    // Nothing was created on the way either: /no does not exist.
    EXPECT_NE(0, kdStat("/no", &info));

    const ToolRun help = tool("--help");
    EXPECT_EQ(0, help.status);
    // The help must mention every option and both subcommands.
    for (const char* word :
         {"--store ", "--store-suffix", "--block-size", "--max-bytes", "list", "extract"}) {
        EXPECT_NE(std::string::npos, help.output.find(word)) << word;
    }
}

TEST_F(PackageToolTest, ListsAndExtractsWhatItPackedWithItsDates) {
    const Bytes big = text(2500);
    const Bytes noise = pattern(300, 4);
    writeFile("/in/maps/big.bin", big);
    writeFile("/in/noise.bin", noise);
    setModified("/in/maps/big.bin", 1600000000);
    const std::string out = hostPath("/out.pak");
    // Block size 1000 again splits big.bin into three parts, while noise.bin, made by pattern, is
    // the entry expected as stored.
    ASSERT_EQ(0, tool("--block-size 1000 " + hostPath("/in") + " " + out).status);

    const ToolRun listed = tool("list " + out);
    EXPECT_EQ(0, listed.status);
    EXPECT_NE(std::string::npos, listed.output.find("maps/big.bin (3 parts)")) << listed.output;
    EXPECT_NE(std::string::npos, listed.output.find("  stored   ")) << listed.output;
    // 2500 plus 300 bytes make the 2800 counted, with the split file counted as one resource.
    EXPECT_NE(std::string::npos, listed.output.find("2 resources, 2800 bytes")) << listed.output;

    const ToolRun extracted = tool("extract " + out + " " + hostPath("/again"));
    ASSERT_EQ(0, extracted.status) << extracted.output;
    boost::shared_ptr<IO::InputStream> stream = IO::FileManager::doOpenInput("/again/maps/big.bin");
    ASSERT_TRUE(stream);
    EXPECT_EQ(big, readAll(*stream));
    stream = IO::FileManager::doOpenInput("/again/noise.bin");
    ASSERT_TRUE(stream);
    EXPECT_EQ(noise, readAll(*stream));
    KDStat info;
    ASSERT_EQ(0, kdStat("/again/maps/big.bin", &info));
    // Extraction restores the modification time recorded in the package.
    EXPECT_EQ(1600000000, info.st_mtime);

    // Nothing is overwritten.
    const ToolRun again = tool("extract " + out + " " + hostPath("/again"));
    EXPECT_EQ(1, again.status);
    EXPECT_NE(std::string::npos, again.output.find("exists already")) << again.output;
}

// kind names the archive make_package.py writes; error is text the extract output must contain.
struct Hostile {
    const char* kind;
    const char* error;
};

// Parameterised over Hostile, reusing the tool helpers of PackageToolTest.
class HostilePackageTest : public PackageToolTest, public ::testing::WithParamInterface<Hostile> {};

TEST_P(HostilePackageTest, IsRefusedWithoutWritingOutsideTheFolder) {
    const std::string package = hostile(GetParam().kind);
    // For through-link, /dest/sub is a link to /elsewhere, so an entry under sub/ would land
    // outside /dest.
    if (std::string(GetParam().kind) == "through-link") {
        writeFile("/dest/.keep", Bytes());
        ASSERT_EQ(0, ::symlink(hostPath("/elsewhere").c_str(), hostPath("/dest/sub").c_str()));
        writeFile("/elsewhere/.keep", Bytes());
    }
    // The listing is printed only with a failure message, to show what the archive holds.
    const ToolRun listed = tool("list " + package);
    // The 1000000-byte cap is the one the bomb case must exceed.
    const ToolRun extracted = tool("extract --max-bytes=1000000 " + package + " " + hostPath("/dest"));
    EXPECT_EQ(1, extracted.status) << extracted.output;
    EXPECT_NE(std::string::npos, extracted.output.find(GetParam().error))
        << extracted.output << listed.output;
    // No case may leave escaped.txt where an escape would put it, whether on the platform or in
    // the host's /tmp.
    for (const char* outside : {"/escaped.txt", "/elsewhere/escaped.txt", "/dest/sub/escaped.txt"}) {
        KDStat info;
        EXPECT_NE(0, kdStat(outside, &info)) << outside;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.txt"));
}

INSTANTIATE_TEST_SUITE_P(Packages, HostilePackageTest,
                         ::testing::Values(Hostile{"traversal", "is refused: a \"..\" in the path"},
                                           Hostile{"nested-traversal", "is refused: a \"..\" in the path"},
                                           Hostile{"absolute", "is refused: an absolute path"},
                                           Hostile{"backslash", "is refused: a backslash in the name"},
                                           Hostile{"symlink", "\"link\" is refused: a symbolic link"},
                                           Hostile{"duplicate", "entry \"same.txt\" appears twice"},
                                           Hostile{"bomb", "declares more than 1000000 bytes"},
                                           Hostile{"lying-size", "data.txt\": damaged"},
                                           Hostile{"through-link",
                                                   "a folder on the way is a link or no folder"}),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                             // GoogleTest names may hold only letters, digits and underscores, so
                             // dashes in kinds become underscores.
                             std::string name = info.param.kind;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

TEST_F(PackageToolTest, ListsAndRefusesWhatIsNoPackage) {
    // Bytes that begin like a zip record but hold no archive.
    writeFile("/junk.pak", bytesOf("PK\x03\x04 not really a zip archive"));
    const ToolRun listed = tool("list " + hostPath("/junk.pak"));
    EXPECT_EQ(1, listed.status);
    EXPECT_NE(std::string::npos, listed.output.find("not a zip archive")) << listed.output;
    // A missing file and junk are both refused with status 1, whether listing or extracting.
    EXPECT_EQ(1, tool("list " + hostPath("/missing.pak")).status);
    EXPECT_EQ(1, tool("extract " + hostPath("/junk.pak") + " " + hostPath("/dest")).status);
}
