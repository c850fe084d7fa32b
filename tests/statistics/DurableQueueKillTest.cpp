// SPDX-License-Identifier: Apache-2.0
// A collector with the durable queue is killed with SIGKILL again and again
// (while writing a queue file, around its rename, right after the server
// stored an upload whose answer then never arrives, and at random moments)
// and restarted on the same folder. In the end the server has decoded every
// chunk that reached a queue file exactly once, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QueueChunks.h"
#include "devserver/Server.h"

// Passed to posix_spawnp so each child gets this test's environment.
extern char** environ;

namespace {

const int kRuns = 64;
// The first three kinds are handed to the child, which kills itself at that point; "answer-lost"
// and "moment" are killed from this process.
const char* const kKinds[] = {"write", "rename-before", "rename-after", "answer-lost", "moment"};
const int kKindCount = 5;
// Real time a child may take before it counts as hung.
const int kChildLimitMs = 60000;

// Splits on whitespace so QUEUE_CHILD can name a program together with its own arguments.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) {
        out.push_back(word);
    }
    return out;
}

// argv points into the strings of command, which stay alive until posix_spawnp has returned;
// posix_spawnp looks argv[0] up on PATH, and a failed spawn gives -1.
pid_t spawnChild(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = words(QUEUE_CHILD);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : command) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The child's end, waited for within kChildLimitMs; -1 when it never came.
int awaitChild(pid_t pid) {
    int status = 0;
    for (int waited = 0; waited < kChildLimitMs; waited += 5) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

class DurableQueueKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the folder just made.
        char pattern[] = "/tmp/mapcore-kill-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
        journalPath = root + "/journal";
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // Every whole file the queue holds now; a final name never holds less.
    void scanQueueFolder() {
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(root + "/data/statistics/uploads", ignored)) {
            const std::string path = entry.path().string();
            // Names not ending in ".upload" are passed over; any file with that ending that cannot
            // be read fails the test.
            if (path.size() < 7 || path.compare(path.size() - 7, 7, ".upload") != 0) {
                continue;
            }
            std::vector<std::string> ids;
            ASSERT_TRUE(queue_chunks::ofQueueFile(path, ids)) << "a damaged queue file: " << path;
            // A set, so an id seen in several scans or runs is counted once.
            reached.insert(ids.begin(), ids.end());
        }
    }

    void readJournal() {
        std::ifstream in(journalPath);
        std::string line;
        while (std::getline(in, line)) {
            // "M" counts one chunk made; "R <id>" records an id that reached a queue file.
            if (line == "M") {
                ++made;
            } else if (line.compare(0, 2, "R ") == 0) {
                reached.insert(line.substr(2));
            }
        }
    }

    std::string root;
    std::string journalPath;
    std::set<std::string> reached;
    int made = 0;
};

TEST_F(DurableQueueKillTest, EveryChunkThatReachedAQueueFileIsDecodedOnceWhereverTheProcessWasKilled) {
    DevServer::Config config = DevServer::Config::defaults();
    config.journalLimit = 1000000;
    DevServer::Server server(config, "");
    std::atomic<pid_t> armedChild(0);
    std::atomic<int> storesLeft(0);
    // Called while the server stores an upload, before it answers: the kill
    // loses the answer to an upload the server has.
    server.setSummarySink([&](const std::string& line) {
        // Repeat notices are not stores, so they must not count down toward the kill.
        if (line.find(" repeated, dropped") != std::string::npos) {
            return;
        }
        const pid_t child = armedChild.load();
        // Only an armed child is counted down, and the count-th store kills it before its answer
        // is sent.
        if (child > 0 && --storesLeft == 0) {
            kill(child, SIGKILL);
        }
    });
    // Bodies cut short by a kill are refused; that is expected here.
    server.setLogSink([](const std::string&) {});
    ASSERT_TRUE(server.start());

    // A fixed seed, so every run of the test makes the same choices.
    std::mt19937 random(20261207);
    std::map<std::string, int> kills;
    int unkilled = 0;
    for (int run = 0; run < kRuns; ++run) {
        const std::string kind = kKinds[random() % kKindCount];
        const int count = 1 + static_cast<int>(random() % 4);
        // Gives a kind, a count of 1 to 4 and a delay of 5 to 154 ms for this run.
        const int delayMs = 5 + static_cast<int>(random() % 150);
        // For the kinds killed from here the child is told "none", so it does not kill itself as
        // well.
        const bool selfKill = kind != "answer-lost" && kind != "moment";
        storesLeft = count;
        const pid_t child =
            spawnChild({root, server.baseUrl(), std::to_string(run), selfKill ? kind : std::string("none"),
                        std::to_string(count), journalPath});
        ASSERT_GT(child, 0) << "cannot start " << QUEUE_CHILD;
        if (kind == "answer-lost") {
            armedChild = child;
        } else if (kind == "moment") {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            kill(child, SIGKILL);
        }
        const int status = awaitChild(child);
        // Disarmed right away, so a late store cannot kill the next child.
        armedChild = 0;
        ASSERT_NE(-1, status) << "run " << run << " (" << kind << ") never ended";
        // A run either ends by SIGKILL or exits with 0; any other ending fails the test.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills[kind];
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "run " << run << " failed: " << status;
            ++unkilled;
        }
        // Scanned after every run, so a file that a later run uploads and deletes has still been
        // seen.
        scanQueueFolder();
    }
    // A final "drain" run without any kill; exiting with 0 means it left no uploads behind.
    const int status =
        awaitChild(spawnChild({root, server.baseUrl(), std::to_string(kRuns), "drain", "0", journalPath}));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last run left uploads behind";
    readJournal();

    const DevServer::Journal journal = server.journal();
    std::map<std::string, int> received;
    for (const DevServer::UploadRecord& upload : journal.uploads) {
        // Only accepted uploads that were not repeats count, so a repeat dropped by the server
        // cannot make a chunk look decoded twice.
        if (upload.accepted && !upload.repeat) {
            for (const std::string& id : queue_chunks::ofDocument(upload.document)) {
                ++received[id];
            }
        }
    }
    int killCount = 0;
    for (const auto& kind : kills) {
        killCount += kind.second;
    }
    std::printf(
        "kills %d (write %d, rename %d, answer lost %d, random moment %d), runs ending alone %d; "
        "chunks made %d, reached a queue file %zu, received %zu; repeats dropped %zu\n",
        killCount, kills["write"], kills["rename-before"] + kills["rename-after"], kills["answer-lost"],
        kills["moment"], unkilled, made, reached.size(), received.size(), journal.repeatsDropped);
    // Checks that the random choices really hit each kind often enough for the result to mean
    // something.
    EXPECT_GE(killCount, 50);
    EXPECT_GE(kills["write"], 5);
    EXPECT_GE(kills["rename-before"] + kills["rename-after"], 5);
    EXPECT_GE(kills["answer-lost"], 5);
    // Each decoded chunk must be decoded exactly once and must have been seen in a queue file; the
    // loop after it checks the other way, that no such chunk was lost.
    for (const auto& chunk : received) {
        EXPECT_EQ(1, chunk.second) << "decoded more than once: " << chunk.first;
        EXPECT_EQ(1u, reached.count(chunk.first)) << "decoded, never in a queue file: " << chunk.first;
    }
    for (const std::string& chunk : reached) {
        EXPECT_EQ(1u, received.count(chunk)) << "lost: " << chunk;
    }
}

}  // namespace
