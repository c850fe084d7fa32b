// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/ChildProcess.h"
#include "devserver/Server.h"

namespace {

// Generous: the program starts in milliseconds, but the machine may be loaded.
const int kDeadlineSeconds = 60;

// Builds the child's argv. DEVSERVER_TOOL is split on whitespace, each word becomes one argument,
// and the test's own arguments follow.
std::vector<std::string> command(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    std::istringstream tool(DEVSERVER_TOOL);
    for (std::string word; tool >> word;) {
        argv.push_back(word);
    }
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

// Counts newline characters, so text without a trailing newline counts one line fewer than it
// shows: "a\nb" gives 1.
std::size_t lineCount(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// Each test gets its own fresh folder, made by mkdtemp from the XXXXXX pattern and removed with
// its contents afterwards. Removal errors are ignored so that teardown never fails a test.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "mapcore-devserver-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder = pattern;
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
};

// --port=0 asks for any free port, so the only way to learn the port is the "serving on" line the
// program prints on standard output.
TEST_F(ProgramTest, PicksAFreePortWithTheEqualsFormAndStopsOnSigterm) {
    ChildProcess program(command({"--port=0", "--data=" + folder + "/uploads"}));
    ASSERT_TRUE(program.started());
    std::string line;
    ASSERT_TRUE(program.readLine(line, kDeadlineSeconds))
        << "the server never said where it serves: " << program.errors();
    const std::string serving = "serving on http://127.0.0.1:";
    const std::size_t at = line.find(serving);
    ASSERT_NE(std::string::npos, at) << line;
    // atoi stops at the first non-digit, so anything after the port is ignored. A missing number
    // gives 0, which the next assert catches.
    const int port = std::atoi(line.c_str() + at + serving.size());
    ASSERT_GT(port, 0) << line;
    httplib::Client client("127.0.0.1", port);
    httplib::Result page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(200, page->status);

    // After SIGTERM the program must exit with status 0, and its output must mention stopped.
    program.terminate();
    EXPECT_EQ(0, program.wait(kDeadlineSeconds)) << program.errors();
    EXPECT_NE(std::string::npos, program.output().find("stopped"));
}

// Starts the program twice on the same --tls-dir and reads ca.pem after each run. The second run
// must leave the file byte for byte unchanged, so a client that trusts it once keeps trusting the
// server. Each start prints the trust line and then the serving line, and they are read in that
// order.
TEST_F(ProgramTest, TlsFolderServesHttpsUnderOneAuthorityFromStartToStart) {
    const std::string certificates = folder + "/certs";
    std::string authority;
    for (int start = 0; start < 2; ++start) {
        ChildProcess program(command({"--port=0", "--tls-dir", certificates}));
        ASSERT_TRUE(program.started());
        std::string trust, serving;
        ASSERT_TRUE(program.readLine(trust, kDeadlineSeconds) && program.readLine(serving, kDeadlineSeconds))
            << "the server never said where it serves: " << program.errors();
        EXPECT_EQ("mapcore-devserver: clients trust " + certificates + "/ca.pem", trust);
        const std::string prefix = "serving on https://127.0.0.1:";
        const std::size_t at = serving.find(prefix);
        ASSERT_NE(std::string::npos, at) << serving;
        // Verification runs against ca.pem, so the GET succeeds only if the served certificate
        // chains to that authority.
        httplib::SSLClient client("127.0.0.1", std::atoi(serving.c_str() + at + prefix.size()));
        client.set_ca_cert_path((certificates + "/ca.pem").c_str());
        client.enable_server_certificate_verification(true);
        httplib::Result page = client.Get("/");
        ASSERT_TRUE(page) << httplib::to_string(page.error());
        EXPECT_EQ(200, page->status);
        program.terminate();
        EXPECT_EQ(0, program.wait(kDeadlineSeconds)) << program.errors();

        std::ifstream file(certificates + "/ca.pem");
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The first pass has nothing to compare yet. The content is then kept in authority for the
        // second pass.
        EXPECT_TRUE(start == 0 || content == authority) << "the second start made a new authority";
        authority = content;
    }
}

// An in-process Server holds a port. The program asked for that same port must exit with 2, print
// exactly one error line naming the address and the system's reason, and print nothing on standard
// output.
TEST_F(ProgramTest, RefusesAPortInUseWithOneLineAndExitTwo) {
    DevServer::Server holder(DevServer::Config::defaults(), "");
    ASSERT_TRUE(holder.start());
    const std::string port = std::to_string(holder.port());

    ChildProcess program(command({"--port", port}));
    EXPECT_EQ(2, program.wait(kDeadlineSeconds));
    EXPECT_EQ("mapcore-devserver: cannot listen on 127.0.0.1:" + port + ": Address already in use\n",
              program.errors());
    EXPECT_EQ("", program.output());

    // The port stays the first server's alone.
    DevServer::Server second(DevServer::Config::defaults(), "");
    std::string error;
    // After the child has exited, a second in-process server still cannot bind the port, so the
    // holder kept it.
    EXPECT_FALSE(second.start(holder.port(), error));
    EXPECT_NE(std::string::npos, error.find("in use")) << error;
}

// A regular file stands where the parent of the data folder should be, so making file/uploads must
// fail. The program must then exit with 2 and a single error line naming the path.
TEST_F(ProgramTest, RefusesADataFolderItCannotWriteAtStart) {
    const std::string file = folder + "/file";
    std::ofstream(file) << "not a folder";
    ChildProcess program(command({"--port=0", "--data", file + "/uploads"}));
    EXPECT_EQ(2, program.wait(kDeadlineSeconds));
    EXPECT_EQ(1u, lineCount(program.errors())) << program.errors();
    EXPECT_NE(std::string::npos, program.errors().find("cannot make " + file + "/uploads"))
        << program.errors();
}

TEST_F(ProgramTest, RefusesAReadOnlyDataFolderAtStart) {
    // Root ignores permission bits, so the refusal could not be observed.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes in a read-only folder";
    }
    const std::string readOnly = folder + "/read-only";
    std::filesystem::create_directory(readOnly);
    // Read and search for the owner only: the folder exists, but nothing can be created in it, and
    // start must fail with "cannot write in" and the path.
    std::filesystem::permissions(readOnly,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    DevServer::Server server(DevServer::Config::defaults(), readOnly);
    std::string error;
    EXPECT_FALSE(server.start(0, error));
    EXPECT_EQ("cannot write in " + readOnly, error);
    // Write permission is restored so that TearDown's remove_all can delete the folder.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// --help must name every option and the /status.json path on standard output, write nothing on
// standard error, and exit with 0.
TEST_F(ProgramTest, HelpDescribesEveryOptionAndExitsZero) {
    ChildProcess help(command({"--help"}));
    EXPECT_EQ(0, help.wait(kDeadlineSeconds));
    for (const char* option :
         {"--port", "--data", "--config", "--tls-cert", "--tls-key", "--tls-dir", "--help", "/status.json"}) {
        EXPECT_NE(std::string::npos, help.output().find(option)) << option;
    }
    EXPECT_EQ("", help.errors());

    // Each wrong command line must exit with 2 and print an error beginning at offset 0 with the
    // program's prefix. The cases are a port above 65535, --port without a value, an unknown
    // option, a stray argument, --tls-cert alone, and --tls-dir combined with an explicit
    // certificate and key.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--port=70000"},
                                                  {"--port"},
                                                  {"--verbose"},
                                                  {"extra"},
                                                  {"--tls-cert=a.pem"},
                                                  {"--tls-dir=d", "--tls-cert=a.pem", "--tls-key=k.pem"}}) {
        ChildProcess program(command(wrong));
        EXPECT_EQ(2, program.wait(kDeadlineSeconds)) << wrong[0];
        EXPECT_EQ(0u, program.errors().find("mapcore-devserver: ")) << program.errors();
    }
}

}  // namespace
