// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestHttpServer.h"

namespace {

// Generous: the example starts in milliseconds, but the machine may be loaded.
const int kDeadlineSeconds = 60;

// Splits the MAPCORE_MINIMAL_EXAMPLE command on whitespace into separate arguments and appends the
// URL as the last one, so no single argument of that command may contain a space.
std::vector<std::string> exampleCommand(const std::string& url) {
    std::vector<std::string> argv;
    std::istringstream command(MAPCORE_MINIMAL_EXAMPLE);
    for (std::string word; command >> word;) {
        argv.push_back(word);
    }
    argv.push_back(url);
    return argv;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The server answers /hello with the five-byte body "hello", which is why the output must say
// "after 5 bytes"; exactly one request may reach the server.
TEST(MinimalExampleTest, RunsItsTaskAndRequestThenShutsDown) {
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = "hello";
    server.on("/hello", reply);

    ChildProcess example(exampleCommand(server.url("/hello")));
    ASSERT_TRUE(example.started());
    // On failure both the child's output and its error stream are printed, since either may
    // explain a nonzero exit.
    EXPECT_EQ(example.wait(kDeadlineSeconds), 0) << example.output() << example.errors();
    EXPECT_TRUE(contains(example.output(), "task: 9 words counted")) << example.output();
    EXPECT_TRUE(contains(example.output(), "finished with 200 after 5 bytes")) << example.output();
    EXPECT_TRUE(contains(example.output(), "shut down")) << example.output();
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(MinimalExampleTest, StopSignalsEndItThroughItsShutdown) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TestHttpServer server;
        TestHttpServer::Reply stall;
        // A stalled reply keeps the example's request open, so the signal arrives while the
        // request is still in flight.
        stall.mode = TestHttpServer::Reply::StallBeforeReply;
        server.on("/stall", stall);

        ChildProcess example(exampleCommand(server.url("/stall")));
        ASSERT_TRUE(example.started());
        std::string line;
        // The signal is sent only after the example's first line reports that it started.
        ASSERT_TRUE(example.readLine(line, kDeadlineSeconds)) << "the example never started: " << example.errors();
        ASSERT_TRUE(contains(line, "started")) << line;
        example.signal(signalNumber);
        // The exit status must be 128 plus the signal number: on Linux, 130 for SIGINT (2) and 143
        // for SIGTERM (15).
        EXPECT_EQ(example.wait(kDeadlineSeconds), 128 + signalNumber) << example.output() << example.errors();
        EXPECT_TRUE(contains(example.output(), "shut down")) << example.output();
    }
}

}  // namespace
