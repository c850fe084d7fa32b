// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TestHttpServer.h"

extern char** environ;

namespace {

// Longest wait for the example's next output; only a fault comes near it.
const int kOutputBoundMs = 60000;

// The example as a child process whose standard output the test reads.
class ExampleRun {
public:
    explicit ExampleRun(const std::string& url) {
        std::vector<std::string> args;
        // Under user-mode emulation the example runs under the emulator too.
        if (const char* emulator = std::getenv("MAPCORE_EMULATOR")) {
            args.push_back(emulator);
        }
        args.push_back(MAPCORE_MINIMAL_EXAMPLE);
        args.push_back(url);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(&arg[0]);
        }
        argv.push_back(nullptr);

        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // A test run started in the background has SIGINT ignored, which the
        // example would inherit and keep.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        posix_spawnattr_setsigdefault(&attributes, &stopSignals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
            pid = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        output = ends[0];
    }

    ~ExampleRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) {
            close(output);
        }
    }

    bool started() const { return pid > 0; }

    // Reads until the output holds text, or to its end when text is empty;
    // false when the bound passed or the output ended first.
    bool readUntil(const std::string& text) {
        while (text.empty() || seen.find(text) == std::string::npos) {
            pollfd ready = {output, POLLIN, 0};
            if (poll(&ready, 1, kOutputBoundMs) <= 0) {
                return false;
            }
            char buffer[512];
            const ssize_t got = read(output, buffer, sizeof buffer);
            if (got <= 0) {
                return text.empty();
            }
            seen.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    void signal(int signalNumber) { kill(pid, signalNumber); }

    // The exit status, or -1 when a signal ended the process.
    int exitStatus() {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, 0);
        pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& text() const { return seen; }

private:
    pid_t pid = -1;
    int output = -1;
    std::string seen;
};

TEST(MinimalExampleTest, RunsItsTaskAndRequestThenShutsDown) {
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = "hello";
    server.on("/hello", reply);

    ExampleRun example(server.url("/hello"));
    ASSERT_TRUE(example.started());
    ASSERT_TRUE(example.readUntil("")) << "the example never ended; it printed:\n" << example.text();
    EXPECT_EQ(example.exitStatus(), 0);
    EXPECT_NE(example.text().find("task: 9 words counted"), std::string::npos) << example.text();
    EXPECT_NE(example.text().find("finished with 200 after 5 bytes"), std::string::npos) << example.text();
    EXPECT_NE(example.text().find("shut down"), std::string::npos) << example.text();
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(MinimalExampleTest, StopSignalsEndItThroughItsShutdown) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TestHttpServer server;
        TestHttpServer::Reply stall;
        stall.mode = TestHttpServer::Reply::StallBeforeReply;
        server.on("/stall", stall);

        ExampleRun example(server.url("/stall"));
        ASSERT_TRUE(example.started());
        ASSERT_TRUE(example.readUntil("started")) << "the example never started; it printed:\n" << example.text();
        example.signal(signalNumber);
        ASSERT_TRUE(example.readUntil("")) << "the signal never ended the example; it printed:\n"
                                           << example.text();
        EXPECT_EQ(example.exitStatus(), 128 + signalNumber);
        EXPECT_NE(example.text().find("shut down"), std::string::npos) << example.text();
    }
}

}  // namespace
