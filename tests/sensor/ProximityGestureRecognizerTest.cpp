// SPDX-License-Identifier: Apache-2.0
// The recognizer fed by the simulated proximity sensor on the virtual clock.
#include <pal/Simulation.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sensor/proximity/ProximityGestureRecognizer.h"
#include "support/PalTest.h"

namespace {

using Sensor::ProximityGesture;
using Sensor::ProximityGestureRecognizer;
// Drives ProximityGestureRecognizer through the simulated proximity sensor on the virtual clock.
// change advances the clock, injects a covered or uncovered state and pumps it. perform builds on
// change to play a rhythm of alternating durations after a pause. Each test gets a fresh
// recognizer whose callback records every recognized name, and onGesture can also destroy the
// recognizer from inside that callback. The tests cover timing tolerance, the required pause,
// flicker filtering, the ten-period history, gesture registration with its log lines, start/stop
// misuse, and destruction during a callback.
typedef std::vector<std::string> Names;
// Milliseconds each state lasts, starting covered and alternating.
typedef std::vector<int> Rhythm;

// Longer than the pause a gesture needs before it counts, so by default every perform starts a
// fresh gesture.
const int kPauseMs = 1600;

class ProximityGestureRecognizerTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        recognizer.reset(new ProximityGestureRecognizer());
        recognizer->setCallback(
            callback<void (*)(const std::string&)>::make<ProximityGestureRecognizerTest,
                                                         &ProximityGestureRecognizerTest::onGesture>(this));
    }
    void TearDown() override {
        // onGesture may already have destroyed the recognizer; resetting an empty unique_ptr does
        // nothing.
        recognizer.reset();
        PalTest::TearDown();
    }

    void onGesture(const std::string& name) {
        recognized.push_back(name);
        if (destroyOnGesture) {
            // Destroying the recognizer from within its own callback is what
            // CallbackMayDestroyTheRecognizer relies on.
            recognizer.reset();
        }
    }

    void startWithWaveAndHold() {
        // Each timeline character stands for 150 ms, '*' covered and '-' uncovered: wave is 150 ms
        // each of covered, uncovered, covered, and hold is 900 ms covered.
        ASSERT_TRUE(recognizer->addGesture("wave", "*-*"));
        ASSERT_TRUE(recognizer->addGesture("hold", "******"));
        recognizer->start();
    }
    void change(bool covered, int afterMs) {
        advanceMs(afterMs);
        pal::injectProximity(covered);
        pump();
    }
    // Uncovered for pauseMs, then the rhythm; ends uncovered.
    void perform(const Rhythm& rhythm, int pauseMs = kPauseMs) {
        // Trace for {150, 150, 150}: covered after pauseMs, uncovered 150 ms later, covered after
        // 150 more, uncovered after the last 150.
        bool covered = true;
        change(covered, pauseMs);
        for (int ms : rhythm) {
            covered = !covered;
            change(covered, ms);
        }
    }

    std::unique_ptr<ProximityGestureRecognizer> recognizer;
    Names recognized;
    bool destroyOnGesture = false;
};

}  // namespace

TEST_F(ProximityGestureRecognizerTest, RecognizesEachGestureWithJitterInsideTheToleranceOnly) {
    startWithWaveAndHold();
    // Each row pairs a rhythm with the gesture it should trigger, or nullptr for none. {210, 90,
    // 200} still counts as a wave, but {150, 230, 150} does not. Likewise 1300 ms still counts as
    // a hold, while 1400 ms and 400 ms do not.
    const std::pair<Rhythm, const char*> cases[] = {
        {{150, 150, 150}, "wave"}, {{210, 90, 200}, "wave"}, {{150, 230, 150}, nullptr},
        {{900}, "hold"},           {{1300}, "hold"},         {{1400}, nullptr},
        {{400}, nullptr},
    };
    for (const auto& c : cases) {
        recognized.clear();
        perform(c.first);
        EXPECT_EQ(c.second != nullptr ? Names{c.second} : Names(), recognized) << ::testing::PrintToString(c.first);
        if (c.second != nullptr) {
            // A recognized gesture clears the collected periods, so the next case starts from
            // nothing.
            EXPECT_TRUE(recognizer->getPeriods().empty());
        }
    }
}

TEST_F(ProximityGestureRecognizerTest, GestureCountsOnlyAfterAPauseOfMoreThan1500Ms) {
    startWithWaveAndHold();
    // Pauses of 1000 ms before the wave and 1400 ms before the hold are both too short, so neither
    // counts.
    perform({150, 150, 150}, 1000);
    perform({900}, 1400);
    EXPECT_TRUE(recognized.empty());
    perform({900}, 1550);
    EXPECT_EQ(Names{"hold"}, recognized);
}

TEST_F(ProximityGestureRecognizerTest, FlickerShorterThan50MsCancelsOut) {
    startWithWaveAndHold();
    change(true, kPauseMs);
    change(false, 400);
    // The 30 ms uncovered gap is under the 50 ms limit, so it merges with the covered periods
    // around it. The result is 400 + 30 + 470 = 900 ms covered, which is a hold.
    change(true, 30);
    change(false, 470);
    EXPECT_EQ(Names{"hold"}, recognized);

    // A blip with nothing observed before it is simply dropped.
    change(true, 20);
    EXPECT_TRUE(recognizer->getPeriods().empty());
}

TEST_F(ProximityGestureRecognizerTest, KeepsTheLastTenPeriods) {
    startWithWaveAndHold();
    // Twelve 60 ms periods, each above the flicker limit, match no gesture, and only the latest
    // ten are kept.
    perform({60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60});
    EXPECT_EQ(10u, recognizer->getPeriods().size());
    EXPECT_TRUE(recognized.empty());
}

TEST_F(ProximityGestureRecognizerTest, RefusesCollidingAndInvalidGesturesWithALogLine) {
    EXPECT_TRUE(recognizer->addGesture("short", "*-*"));
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: gesture \"short\" added"));
    // The new timeline ends like the one already registered, so it is refused and the log names
    // the gesture it collides with.
    EXPECT_FALSE(recognizer->addGesture("long", "*-*-*"));
    EXPECT_TRUE(hasLogLine(
        "ProximityGestureRecognizer: warning - gesture \"long\" is not added - collision with \"short\""));
    EXPECT_EQ("short", recognizer->findCollision(boost::make_shared<ProximityGesture>("x", "*-*-*"))->getName());
    // findCollision gives a null pointer when no registered gesture collides, as with the held
    // timeline here.
    EXPECT_FALSE(recognizer->findCollision(boost::make_shared<ProximityGesture>("x", "******")));

    EXPECT_FALSE(recognizer->addGesture("empty", ""));
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: gesture \"empty\" is not added - invalid timeline \"\""));
    EXPECT_FALSE(recognizer->addGesture("letters", "*a-"));
    EXPECT_TRUE(
        hasLogLine("ProximityGestureRecognizer: gesture \"letters\" is not added - invalid timeline \"*a-\""));
    // A null gesture pointer is refused, and no log line is checked for it.
    EXPECT_FALSE(recognizer->addGesture(boost::shared_ptr<ProximityGesture>()));
    // Eleven alternating characters make eleven periods, one more than the history keeps.
    EXPECT_FALSE(recognizer->addGesture("eleven", "*-*-*-*-*-*"));
    EXPECT_TRUE(
        hasLogLine("ProximityGestureRecognizer: gesture \"eleven\" is not added - more than 10 periods"));

    recognizer->start();
    // Only the accepted gesture is registered, so the wave rhythm reports short.
    perform({150, 150, 150});
    EXPECT_EQ(Names{"short"}, recognized);
}

TEST_F(ProximityGestureRecognizerTest, StartAndStopMisuseIsLoggedAndHarmless) {
    // Stopping before any start, or starting with no gestures, only logs and registers no
    // listener.
    recognizer->stop();
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: failure to stop: the service is not running."));
    recognizer->start();
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: failure to start: you should add the gestures first."));
    EXPECT_EQ(0, pal::proximityListeners());

    startWithWaveAndHold();
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: Setting up proximity sensor callback"));
    recognizer->start();
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: failure to start: the service is already running."));
    EXPECT_EQ(1, pal::proximityListeners());
    // A covered state is recorded before stop, and stop discards it, leaving no periods.
    change(true, kPauseMs);
    recognizer->stop();
    EXPECT_TRUE(hasLogLine("ProximityGestureRecognizer: Unsetting proximity sensor callback"));
    EXPECT_EQ(0, pal::proximityListeners());
    EXPECT_TRUE(recognizer->getPeriods().empty());

    recognizer->start();
    // Destroying a recognizer that is still running must unregister its listener.
    recognizer.reset();
    EXPECT_EQ(0, pal::proximityListeners());
}

TEST_F(ProximityGestureRecognizerTest, CallbackMayDestroyTheRecognizer) {
    startWithWaveAndHold();
    destroyOnGesture = true;
    // The hold fires, and the callback destroys the recognizer mid-delivery. Afterwards no
    // listener may remain.
    perform({900});
    EXPECT_EQ(Names{"hold"}, recognized);
    EXPECT_FALSE(recognizer);
    EXPECT_EQ(0, pal::proximityListeners());
}
