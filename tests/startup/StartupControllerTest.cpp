// SPDX-License-Identifier: Apache-2.0
// The startup cycle end to end: simulated device and radios, the network
// manager and a startup server on 127.0.0.1.
#include <tinyxml.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestFeature.h"
#include "lifecycle/PauseResumeHandler.h"
#include "startup/StartupController.h"
#include "startup/StartupData.h"
#include "startup/StartupListener.h"
#include "support/BoundedWaits.h"
#include "support/PalTest.h"
#include "support/TestHttpServer.h"

namespace {

using Startup::StartupController;
using Startup::StartupData;
using Startup::StartupParams;

// Scale from milliseconds to the units pal::Answer::after takes, as in 500 * kMs.
const KDust kMs = 1000000ull;

// Wraps an answer body in the startup root element that parseStartup looks for.
std::string answerWith(const std::string& inner) {
    return "<startup>" + inner + "</startup>";
}

// Records what the controller hands to a registered listener.
class RecordingListener : public Startup::StartupListener {
public:
    // Answers synchronously with whatever params the test set.
    void collectStartupParams(CollectCallback done) override { done(params); }
    // Each parse adds exactly one entry, "" when the root, the uuid element or its text is
    // missing, so parsedUuids.size() counts parses.
    void parseStartup(const TiXmlDocument& document) override {
        const TiXmlElement* root = document.FirstChildElement("startup");
        const TiXmlElement* uuid = root != nullptr ? root->FirstChildElement("uuid") : nullptr;
        parsedUuids.push_back(uuid != nullptr && uuid->GetText() != nullptr ? uuid->GetText() : "");
    }
    void onStartupReady() override { ++readyCount; }

    StartupParams params;
    std::vector<std::string> parsedUuids;
    int readyCount = 0;
};

class StartupControllerTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        // Network positioning of the location manager, which the default
        // listener wakes, goes to the default host and is not counted here.
        StartupData::getInstance()->setHost(StartupData::HOST_DEFAULT, server.url("/"));
        // Startup requests go to the local server; scans and cell info answer at once, and the
        // default answer carries uuid u-1 and a tiles host.
        StartupData::getInstance()->setHost(StartupData::HOST_STARTUP, server.url("/"));
        pal::scriptWifiScan(pal::Answer::after(0), {{"001122aabbcc", "home", -61}});
        pal::scriptCellInfo(pal::Answer::after(0), {true, 12345, 678, "26201", "262"});
        serve(answerWith(
            "<uuid>u-1</uuid><query_hosts><host type=\"tiles\">http://tiles/</host></query_hosts>"));
    }

    void TearDown() override {
        // Releases any reply held by StallBeforeReply before the base teardown, so no request is
        // left waiting on the server.
        server.releaseStalls();
        PalTest::TearDown();
    }

    // Replaces the handler for /startup; later calls change the answer for the requests that
    // follow.
    void serve(const std::string& body, TestHttpServer::Reply::Mode mode = TestHttpServer::Reply::Whole) {
        TestHttpServer::Reply reply;
        reply.mode = mode;
        reply.body = body;
        reply.contentType = "text/xml";
        server.on("/startup", reply);
    }

    // The controller, with the recording listener registered after the
    // built-in ones; made while the application is paused, so no cycle runs
    // until resume().
    StartupController* makeController() {
        StartupController* controller = StartupController::getInstance();
        controller->addListener(listener);
        return controller;
    }

    // Brings the application to the foreground, from the background when it
    // was there, as the platform does.
    void resume() {
        // If the application is already in the foreground it is paused first, so the resume is
        // always a move out of the background.
        if (!Lifecycle::PauseResumeHandler::getInstance()->getIsAppPaused()) {
            pal::postAppPaused();
            pump();
        }
        pal::postAppResumed();
        pump();
    }

    // Pumps and moves the virtual clock until condition holds; the server is a
    // real peer, so this polls.
    [[nodiscard]] ::testing::AssertionResult runUntil(const std::string& what,
                                                      const std::function<bool()>& condition) {
        // Each round pumps, then moves the virtual clock 100 ms; pollUntil bounds the real waiting
        // by kRealPeerLimit.
        return pollUntil(
            what, condition,
            [this] {
                pump();
                advanceMs(100);
            },
            kRealPeerLimit);
    }

    // Lets whatever is still under way finish, so that an extra request or
    // callback would be seen.
    void settle() {
        // Fifty rounds: 5000 ms of virtual time and at least 100 ms of real time, so a late
        // request has time to reach the server.
        for (int i = 0; i < 50; ++i) {
            pump();
            advanceMs(100);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Request targets, path and query, for /startup only, in the order the server received them.
    std::vector<std::string> targets() const {
        std::vector<std::string> result;
        for (const TestHttpServer::Received& received : server.received()) {
            if (received.path == "/startup") {
                result.push_back(received.target);
            }
        }
        return result;
    }
    size_t startupRequests() const { return targets().size(); }

    TestHttpServer server;
    boost::shared_ptr<RecordingListener> listener = boost::make_shared<RecordingListener>();
};

TEST_F(StartupControllerTest, FirstStartWithoutIdentifierAsksTwiceAndReportsReadyOnce) {
    // A value with & and = checks that parameters are percent-encoded: a%26b%3Dc.
    listener->params = {{"answer", "a&b=c"}};
    makeController();
    EXPECT_EQ(0u, startupRequests()) << "nothing is fetched while the application is paused";
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));
    settle();

    const std::vector<std::string> sent = targets();
    // Without a uuid, the first answer's u-1 leads to a second request that carries it; ready is
    // reported once, after the second.
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(0u, sent[0].find("/startup?uuid=&lang="));
    EXPECT_EQ(0u, sent[1].find("/startup?uuid=u-1&lang="));
    for (const std::string& target : sent) {
        EXPECT_NE(std::string::npos, target.find("&answer=a%26b%3Dc")) << target;
        // The wifi entry is the colon-separated MAC and the signal, joined by a comma, all
        // encoded.
        EXPECT_NE(std::string::npos, target.find("&wifi=00%3A11%3A22%3Aaa%3Abb%3Acc%2C-61")) << target;
        EXPECT_NE(std::string::npos, target.find("&cellid=12345")) << target;
        // &utf=1 must be the last parameter.
        EXPECT_EQ(target.size() - 6, target.rfind("&utf=1")) << target;
    }
    EXPECT_EQ((std::vector<std::string>{"u-1", "u-1"}), listener->parsedUuids);
    EXPECT_EQ(1, listener->readyCount);
    EXPECT_TRUE(StartupData::getInstance()->startupReady);
    EXPECT_EQ("http://tiles/", StartupData::getInstance()->getHost("tiles"));
    EXPECT_TRUE(hasLogLine("StartupController::onStartupReady()[needSecondStartup]"));

    resume();
    ASSERT_TRUE(runUntil("startup ready twice", [this] { return listener->readyCount == 2; }));
    settle();
    // The second resume, with u-1 now known, adds exactly one request: three in all.
    EXPECT_EQ(3u, startupRequests()) << "a resume with a known identifier asks once";
}

TEST_F(StartupControllerTest, ClientParametersWinOverListenerParameters) {
    StartupData::getInstance()->uuid = "known";
    listener->params = {{"model", "from-listener"}, {"extra", "1"}};
    // model comes from both sources and the client's value wins; extra comes only from the
    // listener and is kept.
    makeController()->updateClientStartupParams({{"model", "from-client"}});
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));
    settle();
    ASSERT_EQ(1u, startupRequests());
    const std::string target = targets()[0];
    EXPECT_NE(std::string::npos, target.find("model=from-client")) << target;
    EXPECT_EQ(std::string::npos, target.find("from-listener")) << target;
    EXPECT_NE(std::string::npos, target.find("extra=1")) << target;
}

TEST_F(StartupControllerTest, ResumeDuringACycleStartsAfreshAndDropsTheOldCollection) {
    StartupData::getInstance()->uuid = "known";
    // The scan answers after 500 ms, so the first collection is still running when the second
    // resume comes 100 ms later.
    pal::scriptWifiScan(pal::Answer::after(500 * kMs), {{"001122aabbcc", "home", -61}});
    makeController();
    resume();
    advanceMs(100);
    pump();
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));
    settle();
    EXPECT_EQ(1u, startupRequests()) << "the first collection was cancelled and never reported";

    // The stalled reply keeps the second request in flight while another resume starts a third.
    serve(answerWith("<uuid>known</uuid><query_hosts/>"), TestHttpServer::Reply::StallBeforeReply);
    resume();
    ASSERT_TRUE(runUntil("startup request 2 at the server", [this] { return startupRequests() == 2; }));
    serve(answerWith("<uuid>known</uuid><query_hosts/>"));
    resume();
    ASSERT_TRUE(runUntil("startup ready twice", [this] { return listener->readyCount == 2; }));
    // The stall is released only after ready, so the old answer arrives last and must be dropped.
    server.releaseStalls();
    settle();
    EXPECT_EQ(2, listener->readyCount) << "the cancelled request's answer is never handed out";
}

TEST_F(StartupControllerTest, BodyThatIsNotXmlEndsTheCycleUntilTheNextResume) {
    StartupData::getInstance()->uuid = "known";
    // A body that does not parse reaches no listener and is not retried; only the next resume asks
    // again.
    serve("this is not <xml");
    makeController();
    resume();
    ASSERT_TRUE(runUntil("startup request 1 at the server", [this] { return startupRequests() == 1; }));
    settle();
    EXPECT_TRUE(listener->parsedUuids.empty());
    EXPECT_EQ(1u, startupRequests());

    serve(answerWith("<uuid>known</uuid><query_hosts/>"));
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));
}

TEST_F(StartupControllerTest, ARedirectIsFollowedOnTheStartupHostOnlyAndAnyOtherIsLogged) {
    StartupData::getInstance()->uuid = "known";
    TestHttpServer::Reply moved;
    moved.status = 302;
    // A relative path on the same host is followed.
    moved.headers = {{"Location", "/v2/startup"}};
    server.on("/startup", moved);
    TestHttpServer::Reply answer;
    answer.body = answerWith("<uuid>known</uuid><query_hosts/>");
    answer.contentType = "text/xml";
    server.on("/v2/startup", answer);
    makeController();
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));

    // An absolute URL naming localhost counts as another host, though the same server answers on
    // the same port; the redirect is refused and logged.
    const std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/v2/startup";
    moved.headers = {{"Location", elsewhere}};
    server.on("/startup", moved);
    resume();
    ASSERT_TRUE(runUntil("startup request 2 at the server", [this] { return startupRequests() == 2; }));
    settle();
    EXPECT_EQ(1, listener->readyCount);
    EXPECT_EQ(1, countLogLines("not following the redirect to " + elsewhere + ": it leaves the host"));
    int moves = 0;
    for (const TestHttpServer::Received& received : server.received()) {
        moves += received.path == "/v2/startup" ? 1 : 0;
    }
    // Only the first, same-host redirect reached /v2/startup.
    EXPECT_EQ(1, moves);
}

TEST_F(StartupControllerTest, AnswersWithoutIdentifierAskAtMostOnceMore) {
    // Answers with no uuid: the controller asks once more, parses both, logs once and does not end
    // up ready with a non-empty uuid.
    serve(answerWith("<query_hosts/>"));
    makeController();
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));
    settle();
    EXPECT_EQ(2u, startupRequests());
    EXPECT_EQ(2u, listener->parsedUuids.size());
    EXPECT_FALSE(StartupData::getInstance()->startupReady && StartupData::getInstance()->uuid != "");
    EXPECT_EQ(1, countLogLines("the startup answers carry no uuid"));
}

TEST_F(StartupControllerTest, RegisteredFeatureHearsTheAnswerUntilItShutsDown) {
    StartupData::getInstance()->uuid = "known";
    serve(answerWith("<uuid>known</uuid><query_hosts/><features><test enabled=\"true\"/></features>"));
    makeController();
    boost::shared_ptr<TestFeature> feature = boost::make_shared<TestFeature>();
    // Initialised and enabled before the first resume, so it hears the first answer.
    feature->init();
    feature->enableByUser(true);
    resume();
    ASSERT_TRUE(runUntil("startup ready once", [this] { return listener->readyCount == 1; }));
    EXPECT_EQ(1, feature->parsed);
    EXPECT_EQ(1, feature->started);

    // After shutdown the second answer still reaches the other listeners but not the feature,
    // whose counters stay at 1.
    feature->shutdown();
    resume();
    ASSERT_TRUE(runUntil("startup ready twice", [this] { return listener->readyCount == 2; }));
    EXPECT_EQ(1, feature->parsed) << "a feature that shut down hears nothing";
    EXPECT_EQ(1, feature->started);
}

}  // namespace
