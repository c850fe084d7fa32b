// SPDX-License-Identifier: Apache-2.0
// The collector's timers, triggers and uploads, decoded by an independent
// implementation.
#include <boost/make_shared.hpp>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "network/HttpRequest.h"
#include "network/NetworkManager.h"
#include "network/NetworkTaskBasicRetryPolicy.h"
#include "network/impl/NetworkManagerImpl.h"
#include "statistics/wifipool/NetworkCollector.h"
#include "statistics/wifipool/UploadConstants.h"
#include "support/BoundedWaits.h"
#include "support/PalTest.h"
#include "support/TestHttpServer.h"

namespace {

using Network::NetworkManager;
using Statistics::NetworkCollector;

// Every decoded upload starts with this declaration; document() puts it in front so that the
// expected text can be compared byte for byte.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\n";

// Builds one expected chunk holding the single network that SetUp scripts for every scan. The time
// suffix is the virtual time since start as HHMMSS, so "000130" is the chunk made 90 seconds in.
// The connection defaults to "wifi"; the disconnected chunk passes "none".
std::string chunk(const std::string& type, const std::string& time, const std::string& connection = "wifi") {
    return "<chunk type=\"" + type + "\" time=\"01012026:" + time + "\" connection=\"" + connection +
           "\"><bssids ><bssid name=\"bmV0\" channel=\"0\" sigstr=\"-50\" age=\"0\">001122334455</bssid>"
           "</bssids></chunk>";
}

// How many <gps> elements each chunk of a decoded document holds, in order.
std::vector<int> gpsPerChunk(const std::string& text) {
    std::vector<int> counts;
    // Each "<chunk " opening yields one count. If its "</chunk>" is missing, end is npos, and the
    // inner loop then counts to the end of the text.
    for (std::size_t at = text.find("<chunk "); at != std::string::npos; at = text.find("<chunk ", at + 1)) {
        const std::size_t end = text.find("</chunk>", at);
        int gps = 0;
        // The inner loop starts at the chunk's own opening and stops at its end, so a <gps>
        // element in a later chunk is not counted here.
        for (std::size_t found = text.find("<gps ", at); found < end; found = text.find("<gps ", found + 1)) {
            ++gps;
        }
        counts.push_back(gps);
    }
    return counts;
}

// Wraps chunks in the root element with the identity attributes left empty, as the collector
// writes them when nothing was set. The model must be passed in its already escaped form.
std::string document(const std::string& chunks, const std::string& model = "") {
    return std::string(kDeclaration) +
           "<wifipool uuid=\"\" app_version=\"\" app_platform=\"\" clid=\"0\" manufacter=\"\" model=\"" +
           model + "\">" + chunks + "</wifipool>";
}

// A measured download, as the map's tile requests are.
class TileTask : public Network::NetworkTask {
public:
    // finished is shared by every task of one batch, and downloadTiles() polls it.
    TileTask(const std::string& url, int* finished) : url(url), finished(finished) {}

    // Always ready, so the network manager can run the task as soon as it is submitted.
    bool isReadyToPerform() const override { return true; }
    boost::shared_ptr<Network::HttpRequest> issueRequest() const override {
        return Network::HttpRequest::create(url.c_str(), "GET", 10000, false);
    }
    void onBytesReceived(const std::vector<unsigned char>&) override {}
    // Counts every ending, whatever the result code, so a failed download still ends the wait.
    void onFinished(int) override { ++*finished; }

private:
    std::string url;
    int* finished;
};

// What the independent decoder read from one upload.
struct Decoded {
    // Set only when the decoder exits with status zero and its output contains the separator.
    bool ok = false;
    std::string text;
    std::string model;
    std::string types;
};

// Each test starts with the application resumed and a local server that answers "ok" on the upload
// path and on /tile. The radios are scripted to report one Wi-Fi network, and the collector points
// at the server with its language set. Time is virtual: advanceMs() moves the clock and pump()
// runs posted work.
class NetworkCollectorTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        // The resume is posted and delivered before the collector exists, so the collector starts
        // in the resumed state.
        pal::postAppResumed();
        pump();
        server.reset(new TestHttpServer());
        server->on("/wifipool/2.x/", okReply());
        server->on("/tile", okReply());
        // Both radio scripts answer at once, so every scan is done within the simulated second
        // that started it.
        pal::scriptSignalStrength(pal::Answer::after(0), false, 0);
        pal::scriptWifiScan(pal::Answer::after(0), {{"00:11:22:33:44:55", "net", -50}});
        collector.reset(new NetworkCollector());
        collector->setBaseUrl(server->url("/").c_str());
        collector->setLang("ru-RU");
    }

    void TearDown() override {
        // The collector goes while the platform layer is still set up; the server is dropped only
        // after the platform teardown.
        collector.reset();
        PalTest::TearDown();
        server.reset();
    }

    // Moves the clock second by second, letting the radios answer.
    void runSeconds(int seconds) {
        for (int second = 0; second < seconds; ++second) {
            advanceMs(1000);
            // One pump per simulated second would not be enough for a chain of posted callbacks,
            // such as timer, then scan request, then answer, then chunk. Three pumps let such a
            // chain finish before the clock moves again.
            for (int step = 0; step < 3; ++step) {
                pump();
            }
        }
    }

    // Downloads tiles from the server and waits until the speed collector
    // has heard of every request sent: the engine reports the sending before
    // the task's end.
    [[nodiscard]] ::testing::AssertionResult downloadTiles(int count) {
        // A counter on the stack is enough, because pumpUntil() returns before this frame ends and
        // no task finishes outside the pumps.
        int finished = 0;
        std::vector<boost::shared_ptr<TileTask> > tasks;
        for (int i = 0; i < count; ++i) {
            tasks.push_back(boost::make_shared<TileTask>(server->url("/tile"), &finished));
            // The retry policy is passed to every submission; each task gets its own.
            NetworkManager::getInstance()->submit(
                tasks.back(), boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(1000, 1, false));
        }
        ::testing::AssertionResult ended = pumpUntil(
            "the end of " + std::to_string(count) + " tile downloads", [&] { return finished >= count; },
            kRealPeerLimit);
        // Delivers the speed collector's reports, which are still queued for the owner thread when
        // the tasks' ends are seen.
        pump();
        return ended;
    }

    // Counts the chunks whose speed part held exactly count requests; the exact text of the
    // collector's log line is what is matched.
    int chunksWithRequests(int count) const {
        return countLogLines(
            "WifiPoolChunk::addNetworkSpeedInfoToChunk()[requests.size(): " + std::to_string(count) + "]");
    }

    int chunksMade() const {
        // Every chunk logs this line with its own request count, so the prefix counts all chunks
        // made so far.
        return countLogLines("WifiPoolChunk::addNetworkSpeedInfoToChunk()[requests.size()");
    }

    // Waits until the exchanges in flight have ended, on the collector's side
    // too: the server has an upload before its answer reaches the collector.
    [[nodiscard]] ::testing::AssertionResult awaitIdle() {
        ::testing::AssertionResult idle = pumpUntil(
            "the end of the exchanges in flight",
            [] {
                // "Not active" covers both idle and any other status the manager may report.
                return NetworkManager::getInstance()->getNetworkActivityStatus() !=
                       NetworkManager::NetworkActive;
            },
            kRealPeerLimit);
        // The server's answer reaches the collector in posted work, so one more pump is needed
        // after the manager goes idle.
        pump();
        return idle;
    }

    // Waits for the uploads in flight and expects count of them at the server.
    [[nodiscard]] ::testing::AssertionResult awaitUploads(std::size_t count) {
        ::testing::AssertionResult idle = awaitIdle();
        if (!idle) {
            return idle;
        }
        // More uploads than count are accepted; a test that needs the exact number checks
        // requestCount() itself.
        if (server->requestCount() < count) {
            return ::testing::AssertionFailure()
                   << "the server had " << server->requestCount() << " uploads, not " << count;
        }
        return ::testing::AssertionSuccess();
    }

    static TestHttpServer::Reply okReply() {
        TestHttpServer::Reply ok;
        ok.body = "ok";
        return ok;
    }

    // Answers once released, and then breaks off the answer.
    static TestHttpServer::Reply dropAfterStall() {
        TestHttpServer::Reply reply;
        // The server holds the request until releaseStalls(), then breaks off the 64-byte answer,
        // so the upload ends in a transport failure rather than a status code.
        reply.mode = TestHttpServer::Reply::DropAfterStall;
        reply.body = std::string(64, 'x');
        return reply;
    }

    // Tasks the network manager holds, queued or running; the location
    // manager's positioning request, waiting for a startup answer, among them.
    static int tasksHeld() {
        // The cast assumes the singleton is the implementation class; both its unready and its
        // held tasks count.
        Network::NetworkManagerImpl* manager =
            static_cast<Network::NetworkManagerImpl*>(NetworkManager::getInstance());
        return manager->getUnreadyCount() + manager->getTaskCount();
    }

    // The upload on its way to a server scripted with dropAfterStall() fails
    // while the platform reports no network, whichever comes first: the
    // request reaching the server or the release.
    void cutOffTheUploadInFlight() {
        // Reachability is cut and that change is pumped before the stall is released. Whichever
        // happens first, the upload then fails while the platform already reports no network.
        pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
        pump();
        server->releaseStalls();
        ASSERT_TRUE(awaitIdle());
    }

    Decoded decode(const TestHttpServer::Received& upload) {
        Decoded decoded;
        const TestHttpServer::Part* data = upload.part("data");
        if (data == nullptr) {
            return decoded;
        }
        // The data part is written to a file, because the decoder script takes a path.
        std::string path = hostPath("/tmp-upload");
        std::ofstream(path, std::ios::binary) << data->content;
        // The decoder is given the same scramble key the collector uses.
        std::string command =
            std::string("python3 ") + UPLOAD_DECODER + " " + path + " " + Statistics::kUploadScrambleKey;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return decoded;
        }
        std::string output;
        char buffer[4096];
        std::size_t got;
        // Reads until end of file, so the whole output is in hand before the exit status is taken.
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, got);
        }
        decoded.ok = pclose(pipe) == 0;
        // Output layout: decoded document, then "\n--\n", then a model line, then a types line
        // ending in a newline. The last separator is taken.
        std::size_t separator = output.rfind("\n--\n");
        if (separator == std::string::npos) {
            decoded.ok = false;
            return decoded;
        }
        decoded.text = output.substr(0, separator);
        std::string rest = output.substr(separator + 4);
        std::size_t line = rest.find('\n');
        decoded.model = rest.substr(0, line);
        decoded.types = rest.substr(line + 1, rest.size() - line - 2);
        return decoded;
    }

    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<NetworkCollector> collector;
};

TEST_F(NetworkCollectorTest, UploadsEvery120SecondsTheChunksFinishedSince) {
    collector->start();
    runSeconds(119);
    // With a 30-second scan period, chunks exist at 30, 60 and 90 seconds; the 120-second tick has
    // not come yet.
    EXPECT_EQ(3, chunksMade());
    EXPECT_EQ(0u, server->requestCount());
    runSeconds(1);
    ASSERT_TRUE(awaitUploads(1));

    TestHttpServer::Received upload = server->received()[0];
    EXPECT_EQ("POST", upload.method);
    EXPECT_EQ(
        "/wifipool/2.x/?uuid=&app_version=&app_platform=&clid=0&manufacturer=&model=&lang=ru-RU"
        "&sendtime=01012026:000200&gzip=1",
        upload.target);
    ASSERT_NE(nullptr, upload.part("lang"));
    EXPECT_EQ("ru-RU", upload.part("lang")->content);
    Decoded decoded = decode(upload);
    ASSERT_TRUE(decoded.ok);
    // The three chunks, in order, with their HHMMSS times.
    EXPECT_EQ(document(chunk("normal", "000030") + chunk("normal", "000100") + chunk("normal", "000130")),
              decoded.text);

    // The chunk started with the upload's tick goes out with the next one.
    runSeconds(120);
    ASSERT_TRUE(awaitUploads(2));
    decoded = decode(server->received()[1]);
    ASSERT_TRUE(decoded.ok);
    // The second batch holds the chunks at 120, 150, 180 and 210 seconds.
    EXPECT_EQ("normal normal normal normal", decoded.types);
}

TEST_F(NetworkCollectorTest, LocationFixGoesIntoTheNextChunkOnly) {
    collector->start();
    runSeconds(40);
    // The fix arrives at 40 seconds, between the chunk at 30 and the chunk at 60.
    pal::injectLocationFix({55.75f, 37.625f, 12.5f, 90.0f, 8.0f, 150.0f, 2});
    pump();
    runSeconds(80);
    ASSERT_TRUE(awaitUploads(1));

    Decoded decoded = decode(server->received()[0]);
    ASSERT_TRUE(decoded.ok);
    // Only the 60-second chunk carries the fix; the one at 90 gets none, so a fix is used once.
    EXPECT_EQ((std::vector<int>{0, 1, 0}), gpsPerChunk(decoded.text)) << decoded.text;
    // Only latitude, longitude, speed and course of the injected fix appear in the element.
    EXPECT_NE(std::string::npos,
              decoded.text.find(
                  "<gps lat=\"55.750000\" lon=\"37.625000\" speed=\"12.500000\" course=\"90.000000\"></gps>"))
        << decoded.text;
}

TEST_F(NetworkCollectorTest, EmptyRootSendsNothing) {
    // A 1000-second scan period makes no chunk within 240 seconds, so both send ticks, at 120 and
    // 240, find nothing to send.
    collector->setScanTimeout(1000);
    collector->start();
    runSeconds(240);
    EXPECT_EQ(2, countLogLines("NetworkCollector::onSendTimerFired()[empty]"));
    EXPECT_EQ(0u, server->requestCount());
}

TEST_F(NetworkCollectorTest, ReachabilityChangesAddChunksAtOnceAndValuesSurviveTheParser) {
    const std::string model = "Phone \"X\" <5> & \xD0\x98\xD0\xB2 \xC3\x9C";
    collector->setModel(model.c_str());
    collector->setApiKey("KEY-1");
    collector->start();
    runSeconds(5);
    // Losing the network at 5 seconds makes a chunk at once, outside the scan period.
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    pump();
    EXPECT_EQ(1, chunksMade());
    runSeconds(1);
    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    pump();
    EXPECT_EQ(2, chunksMade());
    // 5 + 1 + 114 brings the clock to the 120-second send tick.
    runSeconds(114);
    ASSERT_TRUE(awaitUploads(1));

    TestHttpServer::Received upload = server->received()[0];
    // The API key goes into the query just before the language.
    EXPECT_NE(std::string::npos, upload.target.find("&api_key=KEY-1&lang=ru-RU&"));
    Decoded decoded = decode(upload);
    ASSERT_TRUE(decoded.ok);
    // The decoder gives back the raw model, so the escaping round-trips.
    EXPECT_EQ(model, decoded.model);
    EXPECT_EQ("disconnected connected normal normal normal", decoded.types);
    // The disconnected chunk has connection "none". The model appears escaped, with the quotes,
    // angle brackets, ampersand and non-ASCII characters as references.
    EXPECT_EQ(document(chunk("disconnected", "000005", "none") + chunk("connected", "000006") +
                           chunk("normal", "000030") + chunk("normal", "000100") + chunk("normal", "000130"),
                       "Phone &quot;X&quot; &lt;5&gt; &amp; &#x418;&#x432; &#xDC;"),
              decoded.text);
}

TEST_F(NetworkCollectorTest, OnlyAChangedPeriodRestartsTheTimers) {
    collector->start();
    runSeconds(20);
    // Setting the period already in use restarts nothing, so the chunk still comes at 30 seconds.
    // A zero period is refused and logged.
    collector->setScanTimeout(30);
    collector->setScanTimeout(0);
    EXPECT_TRUE(hasLogLine("NetworkCollector::setTimeout()[scan timeout 0 refused]"));
    runSeconds(10);
    EXPECT_EQ(1, chunksMade());

    runSeconds(5);
    // At 35 seconds a new period restarts the scan timer, so the next chunk comes at 75, not at
    // 60; the checks at 74 and 75 bound it.
    collector->setScanTimeout(40);
    runSeconds(39);
    EXPECT_EQ(1, chunksMade());
    runSeconds(1);
    EXPECT_EQ(2, chunksMade());
}

TEST_F(NetworkCollectorTest, PauseHoldsTheTimersAndResumeGivesFullPeriods) {
    collector->start();
    runSeconds(20);
    // Pausing at 20 seconds holds both timers: 200 seconds pass with no chunk and no upload.
    collector->onPaused();
    runSeconds(200);
    EXPECT_EQ(0, chunksMade());
    EXPECT_EQ(0u, server->requestCount());
    collector->onResumed();
    // After resume the scan timer runs a full 30 seconds from the resume, not the 10 that were
    // left before the pause.
    runSeconds(29);
    EXPECT_EQ(0, chunksMade());
    runSeconds(1);
    EXPECT_EQ(1, chunksMade());
}

TEST_F(NetworkCollectorTest, StopKeepsFinishedChunksForTheNextStart) {
    collector->start();
    runSeconds(30);
    collector->stop();
    // While stopped, a reachability change adds no chunk; the count stays at the one made at 30
    // seconds.
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    runSeconds(200);
    EXPECT_EQ(1, chunksMade());
    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    runSeconds(1);
    collector->start();
    runSeconds(120);
    ASSERT_TRUE(awaitUploads(1));
    Decoded decoded = decode(server->received()[0]);
    ASSERT_TRUE(decoded.ok);
    // The chunk kept from before the stop, plus the three made at 30, 60 and 90 seconds after the
    // restart.
    EXPECT_EQ("normal normal normal normal", decoded.types);
}

TEST_F(NetworkCollectorTest, MeasuresRequestsOnlyWhileStartedAndNotPaused) {
    // Downloads made before start() leave no record.
    ASSERT_TRUE(downloadTiles(300));
    EXPECT_EQ(0, collector->getNetworkSpeedCollector()->getRecordCount());
    collector->start();
    runSeconds(30);
    EXPECT_EQ(1, chunksWithRequests(0));

    ASSERT_TRUE(downloadTiles(3));
    runSeconds(30);
    // The three downloads between the first and second chunk show up in the second one.
    EXPECT_EQ(1, chunksWithRequests(3));

    collector->onPaused();
    // While paused nothing is recorded, so the chunk after resume reports zero requests again.
    ASSERT_TRUE(downloadTiles(3));
    EXPECT_EQ(0, collector->getNetworkSpeedCollector()->getRecordCount());
    collector->onResumed();
    runSeconds(30);
    EXPECT_EQ(2, chunksWithRequests(0));

    collector->stop();
    // After stop() the speed collector records nothing.
    ASSERT_TRUE(downloadTiles(3));
    EXPECT_EQ(0, collector->getNetworkSpeedCollector()->getRecordCount());
}

// The network drops while an upload is on its way: the upload finishes with
// the offline code and the network manager queues it until the application
// ends offline mode.
TEST_F(NetworkCollectorTest, UploadCutOffByTheNetworkWaitsAloneAndGoesOutOnceWhenOfflineModeEnds) {
    // Every upload this test sends stalls and then breaks off, until the reply is replaced below.
    server->on("/wifipool/2.x/", dropAfterStall());
    collector->start();
    runSeconds(119);
    // Sampled before the first upload exists, so only the collector's own task can account for a
    // difference later.
    const int othersHeld = tasksHeld();
    runSeconds(1);
    ASSERT_NO_FATAL_FAILURE(cutOffTheUploadInFlight());
    ASSERT_EQ(NetworkManager::OfflineModeOn, NetworkManager::getInstance()->getOfflineModeStatus());

    // The network is back, offline mode not yet: later periods add no body.
    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    runSeconds(240);
    // The send ticks at 240 and 360 seconds each find the first upload still held and add no body.
    EXPECT_EQ(2, countLogLines("NetworkCollector::onSendTimerFired()[upload pending]"));
    // The failed upload is the only task the collector holds.
    EXPECT_EQ(othersHeld + 1, tasksHeld());

    server->on("/wifipool/2.x/", okReply());
    NetworkManager::getInstance()->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    ASSERT_TRUE(awaitUploads(2));
    runSeconds(120);
    ASSERT_TRUE(awaitUploads(3));

    std::vector<TestHttpServer::Received> uploads = server->received();
    ASSERT_EQ(3u, uploads.size());
    // The resent upload carries the same bytes, so the body was kept rather than rebuilt.
    EXPECT_EQ(uploads[0].part("data")->content, uploads[1].part("data")->content);
    EXPECT_EQ("normal normal normal", decode(uploads[1]).types);
    // The third upload brings together every chunk made since the first batch in one body, with
    // the disconnected, error and connected chunks in their order.
    EXPECT_EQ(
        "normal disconnected error connected normal normal normal normal normal normal normal normal "
        "normal normal normal",
        decode(uploads[2]).types);
}

// ... and belongs to its collector meanwhile: stop() withdraws it, and once
// the collector is gone nothing of it runs.
TEST_F(NetworkCollectorTest, UploadCutOffByTheNetworkIsWithdrawnByStopAndNeverRunsAfterTheCollectorWentAway) {
    server->on("/wifipool/2.x/", dropAfterStall());
    collector->start();
    runSeconds(119);
    const int othersHeld = tasksHeld();
    runSeconds(1);
    ASSERT_NO_FATAL_FAILURE(cutOffTheUploadInFlight());
    ASSERT_EQ(NetworkManager::OfflineModeOn, NetworkManager::getInstance()->getOfflineModeStatus());

    // stop() withdraws the held upload, and destroying the collector leaves nothing of it to run
    // when offline mode ends.
    collector->stop();
    collector.reset();
    server->on("/wifipool/2.x/", okReply());
    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    NetworkManager::getInstance()->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    runSeconds(5);

    // After offline mode ends, the manager holds as many tasks as before the upload, and the
    // server saw only the first request.
    EXPECT_EQ(othersHeld, tasksHeld());
    EXPECT_EQ(1u, server->requestCount());
}

TEST_F(NetworkCollectorTest, UploadAwaitingItsAnswerHoldsBackTheNextOne) {
    TestHttpServer::Reply stall = okReply();
    // The server holds the answer until releaseStalls(), so the first upload is still pending at
    // the 240-second tick.
    stall.mode = TestHttpServer::Reply::StallBeforeReply;
    server->on("/wifipool/2.x/", stall);
    collector->start();
    runSeconds(240);
    EXPECT_TRUE(hasLogLine("NetworkCollector::onSendTimerFired()[upload pending]"));
    server->on("/wifipool/2.x/", okReply());
    server->releaseStalls();
    ASSERT_TRUE(awaitIdle());
    runSeconds(120);
    ASSERT_TRUE(awaitUploads(2));

    EXPECT_EQ(2u, server->requestCount());
    EXPECT_EQ("normal normal normal", decode(server->received()[0]).types);
    // The second upload goes out at 360 seconds with the chunks from 120 through 330 seconds,
    // eight in all.
    EXPECT_EQ("normal normal normal normal normal normal normal normal", decode(server->received()[1]).types);
}

// Before, every send period of the hour queued one more body behind the
// first upload's offline failure, and offline mode stayed on after the
// network returned, so none was sent.
TEST_F(NetworkCollectorTest, AnHourOfflineQueuesNoBodyAndEveryChunkArrivesOnceWhenTheNetworkReturns) {
    collector->start();
    runSeconds(100);
    const int othersHeld = tasksHeld();
    // The network goes at 100 seconds, which makes a disconnected chunk.
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    pump();
    runSeconds(3600);
    EXPECT_EQ(NetworkManager::OfflineModeOff, NetworkManager::getInstance()->getOfflineModeStatus());
    EXPECT_LE(tasksHeld(), othersHeld + 1);
    // Send ticks at 120, 240, and so on up to 3600 seconds fall within the 3700 seconds run, which
    // gives 30 of them.
    EXPECT_EQ(30, countLogLines("NetworkCollector::onSendTimerFired()[not reachable]"));

    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    pump();
    // The network is back at 3700 seconds; the next send tick, at 3720, sends the first upload.
    runSeconds(20);
    ASSERT_TRUE(awaitUploads(1));
    runSeconds(120);
    ASSERT_TRUE(awaitUploads(2));

    EXPECT_EQ(2u, server->requestCount());
    // Chunks at 30, 60 and 90 seconds, the disconnected one at 100, 120 scans from 120 through
    // 3690, and the connected one at 3700.
    std::string expected = "normal normal normal disconnected";
    for (int i = 0; i < 120; ++i) {
        expected += " normal";
    }
    EXPECT_EQ(expected + " connected", decode(server->received()[0]).types);
    // The second upload, at 3840 seconds, holds the chunks from 3720 through 3810.
    EXPECT_EQ("normal normal normal normal", decode(server->received()[1]).types);
    // All but the one started with the last upload's tick.
    EXPECT_EQ(125 + 4 + 1, chunksMade());
}

}  // namespace
