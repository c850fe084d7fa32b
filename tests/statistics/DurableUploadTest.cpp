// SPDX-License-Identifier: Apache-2.0
// The collector with its durable upload queue against a real HTTP server, on
// the virtual clock: what stays on disk, when attempts come, and what a
// restart finds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "network/NetworkManager.h"
#include "statistics/wifipool/NetworkCollector.h"
#include "statistics/wifipool/UploadConstants.h"
#include "support/BoundedWaits.h"
#include "support/PalTest.h"
#include "support/TestHttpServer.h"

namespace {

using Network::NetworkManager;
using Statistics::NetworkCollector;

const char kUploadPath[] = "/wifipool/2.x/";
const int kScanSeconds = 30;
const int kSendSeconds = 60;
const long long kSendMs = kSendSeconds * 1000ll;
// The collector's back-off cap, in milliseconds, for comparing with the logged waits.
const long long kCapMs = NetworkCollector::MAX_UPLOAD_BACKOFF_SECONDS * 1000ll;

// The body is fixed; mode chooses whether the answer comes whole, is stalled or is cut off.
TestHttpServer::Reply reply(int status, TestHttpServer::Reply::Mode mode = TestHttpServer::Reply::Whole) {
    TestHttpServer::Reply answer;
    answer.status = status;
    answer.mode = mode;
    answer.body = "answer";
    return answer;
}

// A 503 carrying Retry-After, given either as seconds or as an HTTP date.
TestHttpServer::Reply retryAfter(const std::string& value) {
    TestHttpServer::Reply answer = reply(503);
    answer.headers.push_back({"Retry-After", value});
    return answer;
}

class DurableUploadTest : public PalTest {
protected:
    // Resumed and pumped before anything else; the server takes uploads with 200, and the signal
    // and a one-network scan answer at once, so every tick collects data.
    void SetUp() override {
        PalTest::SetUp();
        pal::postAppResumed();
        pump();
        server.reset(new TestHttpServer());
        server->on(kUploadPath, reply(200));
        pal::scriptSignalStrength(pal::Answer::after(0), false, 0);
        pal::scriptWifiScan(pal::Answer::after(0), {{"00:11:22:33:44:55", "net", -50}});
        collector = makeCollector();
    }

    // The collector goes first and the server last, so no exchange outlives the server it talks
    // to.
    void TearDown() override {
        collector.reset();
        PalTest::TearDown();
        server.reset();
    }

    // Every collector, including the one made after a restart, gets the same base URL and periods:
    // scans every 30 and sends every 60 seconds.
    std::unique_ptr<NetworkCollector> makeCollector() {
        std::unique_ptr<NetworkCollector> made(new NetworkCollector());
        made->setBaseUrl(server->url("/").c_str());
        made->setScanTimeout(kScanSeconds);
        made->setSendTimeout(kSendSeconds);
        return made;
    }

    // Waits until no exchange is in flight and the collector has heard how
    // each ended, so that virtual time moves on only between exchanges and
    // every attempt falls on the same virtual second each run. On the virtual
    // clock only the exchange's own event ends a wait, so the bound is real
    // time; once it has failed, the rest of the test goes on without waiting.
    void awaitIdle() {
        if (HasFatalFailure()) {
            return;
        }
        pump();
        ASSERT_TRUE(pumpUntil(
            "the end of the upload in flight", [this] { return !collector->isUploadPending(); },
            kRealPeerLimit));
    }

    // Moves the clock second by second; records the second of each attempt.
    void runSeconds(int seconds) {
        // Requests are counted only after the exchange has ended, so each new one is credited to
        // the virtual second it happened in.
        for (int second = 0; second < seconds; ++second) {
            advanceMs(1000);
            ++now;
            awaitIdle();
            while (attemptSeconds.size() < server->requestCount()) {
                attemptSeconds.push_back(now);
            }
        }
    }

    // Sorted, so checks never depend on directory order; a missing folder gives an empty list.
    std::vector<std::string> queueFiles() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(hostPath(NetworkCollector::DURABLE_QUEUE_FOLDER), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> uploadIds() const {
        std::vector<std::string> ids;
        for (const TestHttpServer::Received& request : server->received()) {
            // Requests without the header give an empty string, as on uploads sent without the
            // durable queue.
            ids.push_back(request.header(NetworkCollector::UPLOAD_ID_HEADER));
        }
        return ids;
    }

    // The waits the collector announced, in milliseconds.
    std::vector<long long> loggedWaits() const {
        // Only lines matching the announcement are read; all other log lines are ignored.
        std::vector<long long> waits;
        for (const std::string& line : logLines()) {
            long long ms = 0;
            if (std::sscanf(line.c_str(), "NetworkCollector::scheduleRetry()[next attempt in %lld ms]",
                            &ms) == 1) {
                waits.push_back(ms);
            }
        }
        return waits;
    }

    // The chunk types of an upload, read by Python's gzip and XML parser.
    std::string decodedTypes(const TestHttpServer::Received& upload) {
        const TestHttpServer::Part* data = upload.part("data");
        if (data == nullptr) {
            return "(no data part)";
        }
        const std::string path = hostPath("/tmp-upload");
        // The data part is written to a file for the decoder, which is given the scramble key to
        // undo it.
        std::ofstream(path, std::ios::binary) << data->content;
        const std::string command =
            std::string("python3 ") + UPLOAD_DECODER + " " + path + " " + Statistics::kUploadScrambleKey;
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        std::size_t got;
        while (pipe != nullptr && (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, got);
        }
        // A failed popen or a non-zero exit from the decoder is reported as undecodable instead of
        // returning partial output.
        if (pipe == nullptr || pclose(pipe) != 0) {
            return "(undecodable)";
        }
        // The types are the last line: searching from size() - 2 skips the final newline, so
        // "...\nnormal normal\n" gives "normal normal\n" and the newline is then cut.
        std::string types = output.substr(output.rfind('\n', output.size() - 2) + 1);
        return types.substr(0, types.size() - 1);
    }

    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<NetworkCollector> collector;
    int now = 0;
    std::vector<int> attemptSeconds;
};

TEST_F(DurableUploadTest, OffByDefaultNothingIsWritten) {
    collector->start();
    runSeconds(kSendSeconds);
    // Without enableDurableQueue the one upload carries no id and no statistics folder is ever
    // made.
    EXPECT_EQ(1u, server->requestCount());
    EXPECT_EQ("", server->received()[0].header(NetworkCollector::UPLOAD_ID_HEADER));
    EXPECT_FALSE(std::filesystem::exists(hostPath("/data/statistics")));
}

TEST_F(DurableUploadTest, TheBodyIsOnDiskWhileInFlightAndLeavesWithThe2xx) {
    server->on(kUploadPath, reply(200, TestHttpServer::Reply::StallBeforeReply));
    collector->enableDurableQueue();
    collector->start();
    // Plain advancing and pumping, since awaitIdle would wait on the stalled exchange.
    for (int second = 0; second < kSendSeconds; ++second) {
        advanceMs(1000);
        pump();
    }
    ASSERT_TRUE(collector->isUploadPending());
    EXPECT_EQ(1u, queueFiles().size());
    EXPECT_EQ(1u, collector->getQueuedUploadCount());

    server->releaseStalls();
    awaitIdle();
    EXPECT_TRUE(queueFiles().empty());
    EXPECT_EQ(0u, collector->getQueuedBytes());
    const std::string id = uploadIds()[0];
    // The upload id is 32 lower-case hex digits.
    EXPECT_EQ(32u, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef")) << id;
    // The chunk started with the upload's tick goes out with the next one.
    EXPECT_EQ("normal", decodedTypes(server->received()[0]));
}

// Each failure keeps the file; attempts come after the send period, then
// after waits within a doubling ceiling up to the cap, always for the oldest
// upload. A server taking uploads again gets the whole backlog back to back.
TEST_F(DurableUploadTest, FailuresBackOffFromTheSendPeriodToTheCapAndTheBacklogFollowsTheFirstSuccess) {
    server->on(kUploadPath, reply(500));
    collector->enableDurableQueue();
    collector->start();
    // Three hours of 500 answers.
    runSeconds(3 * 3600);

    const std::vector<long long> waits = loggedWaits();
    ASSERT_GE(waits.size(), 8u);
    // Every failure announced its wait, the last one still running.
    ASSERT_EQ(waits.size(), server->requestCount());
    EXPECT_EQ(kSendMs, waits[0]);
    long long longest = 0;
    for (std::size_t i = 1; i < waits.size(); ++i) {
        // The ceiling for wait i is the send period doubled i times, but never above the cap; the
        // shift is limited to 20 so it cannot overflow. For i = 2 that is 240000 ms, unless the
        // cap is lower.
        const long long ceiling = std::min(kSendMs << std::min<std::size_t>(i, 20), kCapMs);
        EXPECT_GE(waits[i], kSendMs) << "wait " << i;
        EXPECT_LE(waits[i], ceiling) << "wait " << i;
        // Each attempt comes when its wait is over, on the next whole second.
        EXPECT_EQ((waits[i - 1] + 999) / 1000, attemptSeconds[i] - attemptSeconds[i - 1]) << "attempt " << i;
        longest = std::max(longest, waits[i]);
    }
    EXPECT_GT(longest, 4 * kSendMs) << "the waits never grew";
    const std::vector<std::string> ids = uploadIds();
    // Every attempt carried the first upload's id: while the oldest keeps failing, no other upload
    // goes out.
    EXPECT_EQ(static_cast<long>(ids.size()), std::count(ids.begin(), ids.end(), ids[0]));
    const std::size_t stored = collector->getQueuedUploadCount();
    // One upload is stored per send period: 10800 seconds over 60 is 180.
    EXPECT_EQ(static_cast<std::size_t>(3 * 3600 / kSendSeconds), stored);
    EXPECT_EQ(stored, queueFiles().size());

    server->on(kUploadPath, reply(200));
    const std::size_t before = server->requestCount();
    // Runs one second past the last announced wait, so the next attempt falls inside the run.
    runSeconds(static_cast<int>(waits.back() / 1000) + 1);
    EXPECT_TRUE(queueFiles().empty());
    EXPECT_EQ(0u, collector->getQueuedUploadCount());
    std::vector<std::string> delivered = uploadIds();
    // Only the requests made after the server began taking uploads again are kept.
    delivered.erase(delivered.begin(), delivered.begin() + static_cast<long>(before));
    ASSERT_GE(delivered.size(), stored);
    EXPECT_EQ(ids[0], delivered[0]);
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered.end(), std::unique(delivered.begin(), delivered.end())) << "an upload went twice";
}

TEST_F(DurableUploadTest, RetryAfterIsWaitedOutWithinTheSendPeriodAndTheCap) {
    // A Retry-After of 300 is above the send period and is waited out in full, 5 is below it and
    // becomes 60 seconds, and a far-off date is held to the cap: the waits 300000, kSendMs and
    // kCapMs checked at the end.
    server->on(kUploadPath, retryAfter("300"));
    collector->enableDurableQueue();
    collector->start();
    runSeconds(kSendSeconds);
    ASSERT_EQ(1u, server->requestCount());
    server->on(kUploadPath, retryAfter("5"));
    // After 299 seconds the attempt has not come yet; it comes in the 300th.
    runSeconds(299);
    EXPECT_EQ(1u, server->requestCount());
    runSeconds(1);
    ASSERT_EQ(2u, server->requestCount());
    server->on(kUploadPath, retryAfter("Fri, 01 Jan 2100 00:00:00 GMT"));
    runSeconds(kSendSeconds);
    ASSERT_EQ(3u, server->requestCount());
    EXPECT_EQ((std::vector<long long>{300000, kSendMs, kCapMs}), loggedWaits());
}

TEST_F(DurableUploadTest, AnUnreachableNetworkHoldsTheAttemptsAndItsReturnSendsAtOnceWithFreshWaits) {
    server->on(kUploadPath, reply(500));
    collector->enableDurableQueue();
    collector->start();
    // 360 seconds of failures, enough for at least two announced waits.
    runSeconds(kSendSeconds + 3 * kSendSeconds + kSendSeconds * 2);
    const std::size_t attempts = server->requestCount();
    ASSERT_GE(loggedWaits().size(), 2u);

    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    pump();
    // Two hours unreachable bring no attempt at all.
    runSeconds(7200);
    EXPECT_EQ(attempts, server->requestCount());

    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    pump();
    awaitIdle();
    // The network's return sends at once, and the next wait starts over at the send period.
    EXPECT_EQ(attempts + 1, server->requestCount());
    EXPECT_EQ(kSendMs, loggedWaits().back());

    server->on(kUploadPath, reply(200));
    const std::size_t queued = collector->getQueuedUploadCount();
    runSeconds(kSendSeconds);
    // After the first success the whole queue goes, then the upload of the next period: attempts +
    // 1 + queued + 1 requests.
    EXPECT_EQ(attempts + 1 + queued + 1, server->requestCount());
    EXPECT_TRUE(queueFiles().empty());
}

TEST_F(DurableUploadTest, FilesLeftByAnEarlierRunGoOutOldestFirstAfterARestart) {
    // Unreachable from the start, so three send periods leave three files, which the reset leaves
    // on disk.
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    pump();
    collector->enableDurableQueue();
    collector->start();
    runSeconds(3 * kSendSeconds);
    collector.reset();
    ASSERT_EQ(3u, queueFiles().size());
    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    pump();

    collector = makeCollector();
    collector->enableDurableQueue();
    // The new collector finds the three files as soon as the queue is enabled and logs their count
    // and size.
    EXPECT_TRUE(hasLogLine("NetworkCollector::enableDurableQueue()[3 uploads waiting, " +
                           std::to_string(collector->getQueuedBytes()) + " bytes]"));
    collector->start();
    runSeconds(kSendSeconds);
    // The three old uploads and one new one.
    ASSERT_EQ(4u, server->requestCount());
    EXPECT_TRUE(queueFiles().empty());
    const std::vector<TestHttpServer::Received> uploads = server->received();
    // The first period's body holds one chunk: the one of its own tick is still collecting.
    EXPECT_EQ("normal", decodedTypes(uploads[0]));
    EXPECT_EQ("normal normal", decodedTypes(uploads[1]));
    EXPECT_EQ("normal normal", decodedTypes(uploads[2]));
    EXPECT_EQ("normal", decodedTypes(uploads[3]));
}

TEST_F(DurableUploadTest, AnAnswerCutOffAfterTheServerHadTheBodyIsRepeatedWithTheSameId) {
    // The server gets the whole body, but its answer is cut off.
    server->on(kUploadPath, reply(200, TestHttpServer::Reply::DropMidBody));
    collector->enableDurableQueue();
    collector->start();
    runSeconds(kSendSeconds);
    ASSERT_EQ(1u, server->requestCount());
    EXPECT_EQ(1u, queueFiles().size());

    server->on(kUploadPath, reply(200));
    runSeconds(kSendSeconds);
    // The cut-off upload is repeated with the same id and body, then the next period sends a new
    // upload with a fresh id.
    ASSERT_EQ(3u, server->requestCount());
    const std::vector<TestHttpServer::Received> uploads = server->received();
    EXPECT_EQ(uploads[0].header(NetworkCollector::UPLOAD_ID_HEADER),
              uploads[1].header(NetworkCollector::UPLOAD_ID_HEADER));
    EXPECT_EQ(uploads[0].part("data")->content, uploads[1].part("data")->content);
    EXPECT_NE(uploads[1].header(NetworkCollector::UPLOAD_ID_HEADER),
              uploads[2].header(NetworkCollector::UPLOAD_ID_HEADER));
    EXPECT_TRUE(queueFiles().empty());
}

TEST_F(DurableUploadTest, StopAndPauseKeepTheUploadForALaterAttempt) {
    server->on(kUploadPath, reply(200, TestHttpServer::Reply::StallBeforeReply));
    collector->enableDurableQueue();
    collector->start();
    for (int second = 0; second < kSendSeconds; ++second) {
        advanceMs(1000);
        pump();
    }
    ASSERT_TRUE(collector->isUploadPending());
    // Stopped while stalled, the upload stays on disk even after the stalled answer is let go.
    collector->stop();
    server->on(kUploadPath, reply(200));
    server->releaseStalls();
    EXPECT_EQ(1u, queueFiles().size());

    collector->start();
    // While paused, three send periods bring no attempt and no new file.
    collector->onPaused();
    runSeconds(3 * kSendSeconds);
    EXPECT_EQ(1u, queueFiles().size());
    collector->onResumed();
    runSeconds(kSendSeconds);
    EXPECT_TRUE(queueFiles().empty());
    std::vector<std::string> ids = uploadIds();
    std::sort(ids.begin(), ids.end());
    // Two distinct ids: the stalled upload sent again under its own id, plus one new upload.
    EXPECT_EQ(2, std::unique(ids.begin(), ids.end()) - ids.begin());
}

TEST_F(DurableUploadTest, AFullQueueDropsTheOldestUploadsAndLogsTheCount) {
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    pump();
    // The default byte limit, but at most three uploads: five periods make five uploads, the
    // oldest two are dropped, and the running count is logged once.
    collector->enableDurableQueue(NetworkCollector::DURABLE_QUEUE_MAX_BYTES, 3);
    collector->start();
    runSeconds(5 * kSendSeconds);
    EXPECT_EQ(3u, collector->getQueuedUploadCount());
    EXPECT_EQ(2u, collector->getDroppedUploadCount());
    EXPECT_EQ(1, countLogLines("dropped, 2 so far]"));

    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    pump();
    awaitIdle();
    // The three uploads left are sent when the network returns.
    ASSERT_EQ(3u, server->requestCount());
    // The first upload held the disconnection's chunk.
    for (const TestHttpServer::Received& upload : server->received()) {
        EXPECT_EQ("normal normal", decodedTypes(upload));
    }
}

}  // namespace
