// SPDX-License-Identifier: Apache-2.0
#include <string>

#include "HttpTest.h"

// Fixture that registers two server paths before each test and keeps one shared collector, so each
// test can check what the engine reported as well as what the recorder saw.
class HttpCancelTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        probeUrl = serve("/probe", Reply::Whole, "probe");
        // The 64 KiB body stalls partway until server->releaseStalls() is called, which leaves a
        // window where the connection is open and has delivered only part of its body.
        halfUrl = serve("/half", Reply::StallMidBody, std::string(64 * 1024, 'b'));
    }

    // Another exchange run to its end: whatever the engine had for the
    // connection under test has reached this thread's queue by then and has
    // been pumped.
    void pumpThroughAProbe() {
        Recorder probe(Recorder::get(probeUrl));
        ASSERT_TRUE(Recorder::runAll({&probe}));
    }

    // Runs `action` after the recorder noted `event`.
    static void onEvent(Recorder& recorder, const std::string& event, const std::function<void()>& action) {
        // Assigning replaces any hook set earlier, and the event name and action are captured by
        // value, so the hook stays valid after this call returns.
        recorder.afterEvent = [event, action](const std::string& noted) {
            if (noted == event) {
                action();
            }
        };
    }

    std::string probeUrl;
    std::string halfUrl;
    boost::shared_ptr<RecordingCollector> collector = boost::make_shared<RecordingCollector>();
};

TEST_F(HttpCancelTest, CancelBeforeStartRunsNothingAndSendsNothing) {
    Recorder recorder(Recorder::get(probeUrl), true, collector, 1);

    // Canceling before start must suppress every callback and every byte of traffic.
    recorder.connection->cancel();
    recorder.start();
    pumpThroughAProbe();

    EXPECT_TRUE(recorder.events.empty());
    // The one request the server counts is the probe's, so the canceled connection never reached
    // it.
    EXPECT_EQ(1u, server->requestCount());
    EXPECT_TRUE(collector->reports().empty());
}

TEST_F(HttpCancelTest, CancelDuringTheBodyStopsEveryLaterCallback) {
    Recorder recorder(Recorder::get(halfUrl), false, collector, 2);
    onEvent(recorder, "body", [&] { recorder.connection->cancel(); });

    recorder.start();
    // The server is released only after the engine has reported the cancel, so the rest of the
    // body cannot arrive before the cancel takes effect.
    ASSERT_TRUE(waitFor([&] { return collector->count("canceled") == 1; }));
    server->releaseStalls();
    pumpThroughAProbe();

    EXPECT_EQ((std::vector<std::string>{"response", "body"}), recorder.events);
    EXPECT_EQ(0, collector->count("finished"));
}

TEST_F(HttpCancelTest, CancelInsideTheFinishedCallbackIsSafe) {
    Recorder recorder(Recorder::get(probeUrl), true, collector, 3);
    onEvent(recorder, "finished", [&] {
        recorder.connection->cancel();
        // A second cancel, issued after the finish was delivered, must do nothing more.
        recorder.connection->cancel();
    });

    ASSERT_TRUE(Recorder::runAll({&recorder}));
    pumpThroughAProbe();

    EXPECT_EQ((std::vector<std::string>{"response", "body", "finished"}), recorder.events);
    EXPECT_EQ(1, recorder.finishCount);
    // A cancel after the finish has run is not reported as a cancel.
    EXPECT_EQ(0, collector->count("canceled"));
}

TEST_F(HttpCancelTest, CancelWithEverythingAlreadyQueuedDeliversNothing) {
    Recorder recorder(Recorder::get(probeUrl), false, collector, 4);

    recorder.start();
    // The engine has queued response, body and finish for this thread.
    ASSERT_TRUE(waitUnpumped([&] { return collector->count("finished") == 1; }));
    recorder.connection->cancel();
    pumpThroughAProbe();

    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(HttpCancelTest, DroppingTheLastReferenceInsideTheResponseCallbackEndsTheConnection) {
    Recorder recorder(Recorder::get(halfUrl), false, collector, 5);
    // A weak_ptr observes whether the connection is destroyed without keeping it alive.
    boost::weak_ptr<Network::HttpConnection> watched = recorder.connection;
    onEvent(recorder, "response", [&] { recorder.connection.reset(); });

    recorder.start();
    ASSERT_TRUE(waitFor([&] { return collector->count("canceled") == 1; }));
    server->releaseStalls();
    pumpThroughAProbe();

    // Resetting the recorder's only strong reference inside its own response callback destroyed
    // the connection, and no later callback ran.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ((std::vector<std::string>{"response"}), recorder.events);
}
