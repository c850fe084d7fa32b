// SPDX-License-Identifier: Apache-2.0
// The positioning request end to end: simulated radios, the network manager
// and a positioning server on 127.0.0.1.
#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/NetworkManager.h"
#include "network/impl/NetworkManagerImpl.h"
#include "startup/StartupData.h"
#include "support/BoundedWaits.h"
#include "support/PalTest.h"
#include "support/TestHttpServer.h"
#include "wireless/LbsNetworkRequest.h"

namespace {

using Startup::StartupData;
using Wireless::LbsNetworkRequest;

// One millisecond in the delay unit of the scripted radio answers; 100 * kMs delays an answer by
// 100 ms.
const KDust kMs = 1000000ull;
// Path on which every positioning reply is registered and which every query is expected to target.
const char* const kPath = "/cellid_location/";

// Builds the success body the parser reads: one coordinates element carrying latitude, longitude
// and accuracy.
std::string located(const char* latitude, const char* longitude, const char* accuracy) {
    return std::string("<location><coordinates latitude=\"") + latitude + "\" longitude=\"" + longitude +
           "\" accuracy=\"" + accuracy + "\"/></location>";
}

class LbsNetworkRequestTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        // Points the default host at the test server and marks startup done with a uuid, since
        // WaitsForTheStartupAnswer shows that a request is held while startupReady is false. The
        // radios answer at once, with no wifi networks, one cell and no signal strength.
        StartupData* startupData = StartupData::getInstance();
        startupData->setHost(StartupData::HOST_DEFAULT, server.url("/"));
        startupData->uuid = "u-1";
        startupData->startupReady = true;
        pal::scriptWifiScan(pal::Answer::after(0), {});
        // The cell's second and third values appear as cellid=12345 and lac=678 in the query, and
        // the fourth and fifth as operatorid and countrycode.
        pal::scriptCellInfo(pal::Answer::after(0), {true, 12345, 678, "26201", "262"});
        pal::scriptSignalStrength(pal::Answer::after(0), false, 0);
    }

    void TearDown() override {
        // The request is destroyed before the stalls are released, so a reply released here finds
        // no request left to answer.
        request.reset();
        server.releaseStalls();
        PalTest::TearDown();
    }

    void answer(const std::string& body, int status = 200) {
        TestHttpServer::Reply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = "text/xml";
        // A later reply on the same path takes the place of this one, which the tests that change
        // answers between submits rely on.
        server.on(kPath, reply);
    }

    void submit() {
        request->submit(
            LbsNetworkRequest::Callback::make<LbsNetworkRequestTest, &LbsNetworkRequestTest::onResponse>(
                this));
    }

    // Pumps and moves the virtual clock a second at a time, so that retries
    // come due, until condition holds. The network peer works in real time
    // and a wait for an event would not end on the virtual clock, so it polls.
    [[nodiscard]] ::testing::AssertionResult runUntil(const std::string& what,
                                                      const std::function<bool()>& condition) {
        return pollUntil(
            what, condition,
            [this] {
                pump();
                advanceMs(1000);
            },
            kRealPeerLimit);
    }

    // Submits and runs until the one response has come; further events then
    // still queued are dispatched, so a second callback would be seen.
    LbsNetworkRequest::Response submitAndWait() {
        // Clearing first makes the count cover this submit only; the extra pump after the first
        // response lets a duplicate callback arrive and fail the count of one.
        responses.clear();
        submit();
        EXPECT_TRUE(runUntil("a response", [this] { return !responses.empty(); }));
        pump();
        EXPECT_EQ(1u, responses.size());
        // Returns a default Response when none came, so callers never index an empty vector.
        return responses.empty() ? LbsNetworkRequest::Response() : responses.back();
    }

    std::string lastTarget() const {
        // Target of the last request, path and query together, or empty if the server saw none.
        const std::vector<TestHttpServer::Received> received = server.received();
        return received.empty() ? std::string() : received.back().target;
    }

    void onResponse(const LbsNetworkRequest::Response& response) { responses.push_back(response); }

    TestHttpServer server;
    std::unique_ptr<LbsNetworkRequest> request{new LbsNetworkRequest()};
    std::vector<LbsNetworkRequest::Response> responses;
};

TEST_F(LbsNetworkRequestTest, CellOnlyQueryOnTheDefaultHostGivesThePosition) {
    answer(located("52.5", "13.25", "35.5"));
    const LbsNetworkRequest::Response response = submitAndWait();
    // Parameters follow uuid in the order the radios answered; the unavailable signal strength and
    // the empty wifi scan add none.
    EXPECT_EQ("/cellid_location/?uuid=u-1&lac=678&cellid=12345&operatorid=26201&countrycode=262",
              lastTarget());
    EXPECT_EQ(0, response.error);
    EXPECT_FLOAT_EQ(52.5f, response.latitude);
    EXPECT_FLOAT_EQ(13.25f, response.longitude);
    EXPECT_FLOAT_EQ(35.5f, response.accuracy);
}

TEST_F(LbsNetworkRequestTest, ParametersFollowTheOrderOfTheRadioAnswers) {
    // Wifi answers 100 ms after the cell and the signal, so its parameter comes last. Each network
    // is sent as its address without colons and its signal level, separated by commas; network
    // names are not sent.
    pal::scriptWifiScan(pal::Answer::after(100 * kMs),
                        {{"00:1A:2B:3C:4D:5E", "a", -61}, {"00:1A:2B:3C:4D:5F", "b", -80}});
    pal::scriptSignalStrength(pal::Answer::after(0), true, -71);
    // The cell-location host wins over the default host, which points at a port where nothing is
    // expected to listen.
    StartupData::getInstance()->setHost(StartupData::HOST_CELLID, server.url("/"));
    StartupData::getInstance()->setHost(StartupData::HOST_DEFAULT, "http://127.0.0.1:1/");
    answer(located("1", "2", "3"));
    submitAndWait();
    EXPECT_EQ(
        "/cellid_location/?uuid=u-1&lac=678&cellid=12345&operatorid=26201&countrycode=262&signalstrength=-71"
        "&wifinetworks=001A2B3C4D5E:-61,001A2B3C4D5F:-80",
        lastTarget());
}

TEST_F(LbsNetworkRequestTest, RefusedRadiosCountAsAnsweredAndStrangeTextsAreEscaped) {
    // Refused radios add no parameters but still let the query go out with only the uuid; the
    // signal strength is dropped even though its script holds a value.
    pal::scriptWifiScan(pal::Answer::refuse(), {});
    pal::scriptCellInfo(pal::Answer::refuse(), {});
    pal::scriptSignalStrength(pal::Answer::refuse(), true, -50);
    // '&' and '=' in the uuid must become %26 and %3D so that they do not split the query.
    StartupData::getInstance()->uuid = "a&b=c";
    answer(located("1", "2", "3"));
    EXPECT_EQ(0, submitAndWait().error);
    EXPECT_EQ("/cellid_location/?uuid=a%26b%3Dc", lastTarget());

    // Here wifi answers first and so comes before lac. Its odd address is escaped the same way,
    // and the space in the country code becomes '+'.
    pal::scriptWifiScan(pal::Answer::after(0), {{"ab&c=d", "", -1}});
    pal::scriptCellInfo(pal::Answer::after(0), {true, 1, 2, "262&x=1", "26 2"});
    submitAndWait();
    EXPECT_EQ(
        "/cellid_location/?uuid=a%26b%3Dc&wifinetworks=ab%26c%3Dd:-1&lac=2&cellid=1&operatorid=262%26x%3D1"
        "&countrycode=26+2",
        lastTarget());
}

TEST_F(LbsNetworkRequestTest, WaitsForTheStartupAnswer) {
    StartupData::getInstance()->startupReady = false;
    answer(located("1", "2", "3"));
    submit();
    pump();
    // After five virtual seconds with startup not ready, nothing has reached the server and no
    // response has been given.
    advanceMs(5000);
    EXPECT_EQ(0u, server.requestCount());
    EXPECT_TRUE(responses.empty());

    // The manager looks at held tasks again when offline mode ends.
    StartupData::getInstance()->startupReady = true;
    Network::NetworkManager::getInstance()->changeOfflineModeStatus(Network::NetworkManager::OfflineModeOn);
    Network::NetworkManager::getInstance()->changeOfflineModeStatus(Network::NetworkManager::OfflineModeOff);
    ASSERT_TRUE(runUntil("a response", [this] { return !responses.empty(); }));
    EXPECT_EQ(0, responses[0].error);
    // Exactly one request reaches the server: the held task ran once when it was released.
    EXPECT_EQ(1u, server.requestCount());
}

// The network provider drops its request on pause and replaces it every 15
// seconds: an answer that found the network offline must not bring the
// exchange back once offline mode ends, whether its owner is gone or not.
TEST_F(LbsNetworkRequestTest, RequestFinishedOfflineIsNotRunAgainAfterItsOwnerWentAway) {
    answer(located("1", "2", "3"));
    // With the network unreachable, the request ends with an error response and never contacts the
    // server.
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    submit();
    ASSERT_TRUE(runUntil("a response", [this] { return !responses.empty(); }));
    // The owner is destroyed before offline mode ends; that is the case which must leave no task
    // behind.
    request.reset();

    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    Network::NetworkManager::getInstance()->changeOfflineModeStatus(Network::NetworkManager::OfflineModeOff);
    pump();

    const Network::NetworkManagerImpl* manager =
        static_cast<Network::NetworkManagerImpl*>(Network::NetworkManager::getInstance());
    // Both task counts must be zero and the server must never have been asked, so the offline
    // attempt was neither kept nor replayed.
    EXPECT_EQ(0, manager->getTaskCount());
    EXPECT_EQ(0, manager->getUnreadyCount());
    EXPECT_EQ(0u, server.requestCount());
}

TEST_F(LbsNetworkRequestTest, RequestFinishedOfflineReportsOnceAndItsOwnerCanSubmitAgain) {
    answer(located("1", "2", "3"));
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    submit();
    ASSERT_TRUE(runUntil("a response", [this] { return !responses.empty(); }));
    // The offline attempt reports a nonzero error, once.
    EXPECT_NE(0, responses[0].error);

    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    Network::NetworkManager::getInstance()->changeOfflineModeStatus(Network::NetworkManager::OfflineModeOff);
    pump();
    EXPECT_EQ(
        0, static_cast<Network::NetworkManagerImpl*>(Network::NetworkManager::getInstance())->getTaskCount());
    // A fresh submit from the same owner then succeeds, and the single server request shows that
    // the offline attempt never reached it.
    const LbsNetworkRequest::Response response = submitAndWait();

    EXPECT_EQ(0, response.error);
    EXPECT_EQ(1u, server.requestCount());
}

TEST_F(LbsNetworkRequestTest, FailedExchangesReportOnce) {
    // A 404 with a body reports 404 as the error; with an empty body the error is 1.
    answer("<error>gone</error>", 404);
    EXPECT_EQ(404, submitAndWait().error);
    answer("", 404);
    EXPECT_EQ(1, submitAndWait().error);
    const char* const broken = "<location><coordinates latitude=\"1\"";
    // TinyXML's own error number for the same truncated text is the expected error, so the test
    // does not hard-code TinyXML's numbering.
    TiXmlDocument reference;
    reference.Parse(broken);
    answer(broken);
    EXPECT_EQ(reference.ErrorId(), submitAndWait().error);

    // Well-formed answers with no coordinates, or with an error code of 0, report 1 and leave
    // latitude at 0.
    for (const std::string body : {"<location/>", "<error code=\"0\"/>"}) {
        answer(body);
        const LbsNetworkRequest::Response response = submitAndWait();
        EXPECT_EQ(1, response.error) << body;
        EXPECT_EQ(0.0f, response.latitude) << body;
    }

    // A transport failure ends with no body after the retries.
    StartupData::getInstance()->setHost(StartupData::HOST_CELLID,
                                        "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()));
    EXPECT_EQ(1, submitAndWait().error);
}

TEST_F(LbsNetworkRequestTest, ARedirectIsFollowedOnThePositioningHostOnlyAndAnyOtherIsLogged) {
    TestHttpServer::Reply moved;
    moved.status = 307;
    moved.body = "moved";
    // A relative Location on the positioning host is followed to /v2/position, and that answer is
    // the one reported.
    moved.headers = {{"Location", "/v2/position"}};
    server.on(kPath, moved);
    TestHttpServer::Reply position;
    position.body = located("52.5", "13.25", "35.5");
    position.contentType = "text/xml";
    server.on("/v2/position", position);
    const LbsNetworkRequest::Response followed = submitAndWait();
    EXPECT_EQ(0, followed.error);
    EXPECT_FLOAT_EQ(35.5f, followed.accuracy);

    const std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/v2/position";
    moved.headers = {{"Location", elsewhere}};
    server.on(kPath, moved);
    EXPECT_EQ(307, submitAndWait().error);
    EXPECT_EQ(1, countLogLines("not following the redirect to " + elsewhere + ": it leaves the host"));
    // Only the first redirect, which was followed, may have reached /v2/position.
    int moves = 0;
    for (const TestHttpServer::Received& received : server.received()) {
        moves += received.path == "/v2/position" ? 1 : 0;
    }
    EXPECT_EQ(1, moves);
}

TEST_F(LbsNetworkRequestTest, ANewSubmitOrCancelSilencesTheRunningQuery) {
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    TestHttpServer::Reply stall;
    stall.mode = TestHttpServer::Reply::StallBeforeReply;
    stall.body = located("1", "1", "1");
    // The stalled reply holds the first query at the server without answering it.
    server.on(kPath, stall);
    submit();
    ASSERT_TRUE(runUntil("request 1 at the server", [this] { return server.requestCount() == 1; }));

    // A second submit gets this new answer, and the first query's late reply must never be
    // delivered.
    answer(located("2", "2", "2"));
    EXPECT_FLOAT_EQ(2.0f, submitAndWait().latitude);
    // The first exchange is still stalled at the server: only its connection
    // being closed keeps it from reporting.
    EXPECT_EQ(Network::NetworkManager::NetworkIdle, manager->getNetworkActivityStatus());

    server.on(kPath, stall);
    responses.clear();
    submit();
    // Three requests at the server: the stalled first one, the answered second one and this
    // stalled third one.
    ASSERT_TRUE(runUntil("request 3 at the server", [this] { return server.requestCount() == 3; }));
    // Cancelling while the third query stalls must also leave the network idle.
    request->cancel();
    EXPECT_EQ(Network::NetworkManager::NetworkIdle, manager->getNetworkActivityStatus());

    // The wifi scan answers only after 100 ms, so the request is destroyed while the scan is still
    // pending. The scan must be dropped, and nothing may be delivered after the stalls are
    // released and time moves on.
    pal::scriptWifiScan(pal::Answer::after(100 * kMs), {});
    submit();
    request.reset();
    EXPECT_EQ(0, pal::pendingWifiScans());
    server.releaseStalls();
    advanceMs(5000);
    pump();
    EXPECT_TRUE(responses.empty());
}

}  // namespace
