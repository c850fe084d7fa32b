// SPDX-License-Identifier: Apache-2.0
#include <KD/kdext.h>
#include <gtest/gtest.h>
#include <pal/Simulation.h>

#include <limits>
#include <memory>
#include <vector>

#include "location/AbstractSimulator.h"
#include "location/LocationManager.h"
#include "location/LocationProvider.h"
#include "location/LocationTestSupport.h"
#include "support/PalTest.h"

namespace {

using Location::LocationManager;

// Quiet NaN stands for an unfilled field. In latitude, longitude or accuracy it must get the fix
// dropped. In speed, bearing or altitude it is only taken as not available.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Kept outside the listener so that its record stays readable after the listener is destroyed, as
// the victim's is in the last test.
struct Heard {
    std::vector<Location::Location> locations;
    std::vector<std::pair<int, int> > precisionChanges;
};

// Appends every notification to the Heard it was given. It holds only a reference, so that Heard
// must outlive it. Precisions are stored as ints so tests can compare them with plain pairs.
class RecordingListener : public Location::LocationListener {
public:
    explicit RecordingListener(Heard& heard) : heard(heard) {}
    void onLocationChanged(LocationManager*, const Location::Location& location) override {
        heard.locations.push_back(location);
    }
    void onLocationPrecisionChanged(LocationManager*, Location::LocationPrecision oldPrecision,
                                    Location::LocationPrecision newPrecision) override {
        heard.precisionChanges.push_back(std::make_pair(oldPrecision, newPrecision));
    }

private:
    Heard& heard;
};

// The manager reads the two flags on each fix, so a test can switch replay or recording between
// deliveries. recordLocation keeps latitude and longitude only.
class TestSimulator : public Simulator::AbstractSimulator {
public:
    bool isReplaying() override { return replaying; }
    bool isRecording() override { return recording; }
    void recordLocation(float latitude, float longitude, float, float, float, float, int) override {
        recorded.push_back(std::make_pair(latitude, longitude));
    }
    bool replaying = false;
    bool recording = false;
    std::vector<std::pair<float, float> > recorded;
};

// Moves the fix north by metres at about 111200 m per degree of latitude, so fixAt(10) lies at 48
// + 10/111200 ≈ 48.00009°. The defaults give a 10 m/s course due north at 500 m altitude. Callers
// pass -1 for speed and bearing to give a fix with no course.
KDLocationFixZVR fixAt(float north, float accuracy = 10.0f, float speed = 10.0f, float bearing = 0.0f) {
    return KDLocationFixZVR{48.0f + north / 111200.0f, 11.0f, speed, bearing, accuracy, 500.0f, 2};
}

class LocationManagerTest : public PalTest {
protected:
    // Registers the listener before resuming, so every test starts with the receiver running and
    // hears every fix from the first on.
    void SetUp() override {
        PalTest::SetUp();
        manager = LocationManager::getInstance();
        manager->addLocationListener(&listener);
        resumeApp();
    }
    // The manager from getInstance is shared beyond this fixture, so a listener left registered
    // would leave it pointing at a destroyed member.
    void TearDown() override {
        manager->removeLocationListener(&listener);
        PalTest::TearDown();
    }

    void resumeApp() {
        pal::postAppResumed();
        pump();
    }
    void pauseApp() {
        pal::postAppPaused();
        pump();
    }
    // One fix a second, as a receiver delivers them.
    void deliver(const KDLocationFixZVR& fix, bool simulated = false) {
        // Advancing first puts consecutive fixes one virtual second apart, the spacing the filters
        // are fed in these tests.
        advanceMs(1000);
        pal::injectLocationFix(fix, simulated);
        pump();
    }

    LocationManager* manager = nullptr;
    Heard heard;
    RecordingListener listener{heard};
};

TEST_F(LocationManagerTest, SatelliteFixesReachListenersThroughTheFilters) {
    EXPECT_TRUE(pal::isLocationStarted());
    // Driving north at 10 m/s, swaying 6 m sideways from fix to fix.
    const float swayDegrees = 6.0f / 74400.0f;
    KDLocationFixZVR newest = fixAt(0.0f);
    for (int i = 0; i < 4; ++i) {
        // Latitudes run 0, 10, 20 and 30 m north. Odd fixes are shifted 6 m east, even ones are
        // not.
        newest = fixAt(10.0f * i);
        newest.longitude += i % 2 == 0 ? 0.0f : swayDegrees;
        deliver(newest);
    }
    ASSERT_EQ(4u, heard.locations.size());
    EXPECT_EQ(Location::PrecisionSatellite, heard.locations.back().precision);
    // The position average takes out the sway and keeps up with the drive.
    EXPECT_GT(heard.locations.back().longitude, 11.0f + 0.2f * swayDegrees);
    EXPECT_LT(heard.locations.back().longitude, 11.0f + 0.8f * swayDegrees);
    // Within a metre of the newest latitude, so the average does not lag the 10 m/s drive.
    EXPECT_NEAR(newest.latitude, heard.locations.back().latitude, 1.0f / 111200.0f);
    EXPECT_EQ(0, heard.locations.back().fixTime);
    EXPECT_EQ(heard.locations.back().latitude, manager->getLastLocation().latitude);
    EXPECT_EQ(Location::PrecisionSatellite, manager->getPrecision());
    ASSERT_FALSE(heard.precisionChanges.empty());
    EXPECT_EQ(std::make_pair(0, 2), heard.precisionChanges.front());
}

TEST_F(LocationManagerTest, ListenersAreRegisteredOnceAndRemovedQuietly) {
    // A second add of the same listener trips the duplicate check. Exactly one location heard
    // after the next fix shows that it was not registered twice.
    manager->addLocationListener(&listener);
    expectAssertion("find(listeners.begin(), listeners.end(), listener) == listeners.end()");
    Heard otherHeard;
    RecordingListener other(otherHeard);
    // Removing a listener that was never added neither asserts nor disturbs the others.
    manager->removeLocationListener(&other);
    deliver(fixAt(0));
    EXPECT_EQ(1u, heard.locations.size());
    EXPECT_TRUE(otherHeard.locations.empty());
}

TEST_F(LocationManagerTest, PauseStopsTheReceiverUntilResume) {
    pauseApp();
    EXPECT_TRUE(manager->getIsPaused());
    EXPECT_FALSE(pal::isLocationStarted());
    deliver(fixAt(0));
    EXPECT_TRUE(heard.locations.empty());

    resumeApp();
    EXPECT_TRUE(pal::isLocationStarted());
    deliver(fixAt(0));
    EXPECT_EQ(1u, heard.locations.size());

    // A resume while already running trips the paused-state assertion.
    manager->onResumed();
    expectAssertion("isPaused");
}

TEST_F(LocationManagerTest, UnusableFixesNeverReachListeners) {
    // Bad in turn: NaN latitude, NaN longitude, latitude 91, longitude 181, negative accuracy, NaN
    // accuracy, and a last field of 0 and of -3.
    const KDLocationFixZVR bad[] = {
        {kNaN, 11.0f, 1.0f, 0.0f, 10.0f, 0.0f, 2},  {48.0f, kNaN, 1.0f, 0.0f, 10.0f, 0.0f, 2},
        {91.0f, 11.0f, 1.0f, 0.0f, 10.0f, 0.0f, 2}, {48.0f, 181.0f, 1.0f, 0.0f, 10.0f, 0.0f, 2},
        {48.0f, 11.0f, 1.0f, 0.0f, -1.0f, 0.0f, 2}, {48.0f, 11.0f, 1.0f, 0.0f, kNaN, 0.0f, 2},
        {48.0f, 11.0f, 1.0f, 0.0f, 10.0f, 0.0f, 0}, {48.0f, 11.0f, 1.0f, 0.0f, 10.0f, 0.0f, -3},
    };
    for (const KDLocationFixZVR& fix : bad) {
        deliver(fix);
    }
    EXPECT_TRUE(heard.locations.empty());
    // No fix was accepted, so precision never left none.
    EXPECT_EQ(Location::PrecisionNone, manager->getPrecision());
    // Missing speed and bearing as NaN are taken as not available.
    deliver({48.0f, 11.0f, kNaN, kNaN, 10.0f, kNaN, 2});
    ASSERT_EQ(1u, heard.locations.size());
    EXPECT_EQ(48.0f, heard.locations[0].latitude);
    EXPECT_EQ(0.0f, heard.locations[0].speed);
}

TEST_F(LocationManagerTest, SimulatorReplaysAndRecordsFixes) {
    // Without a simulator, simulated fixes are dropped.
    deliver(fixAt(0), true);
    EXPECT_TRUE(heard.locations.empty());

    TestSimulator simulator;
    simulator.replaying = true;
    simulator.recording = true;
    manager->setSimulator(&simulator);
    // While replaying, a real fix is dropped. A simulated one passes with fixTime -1, and
    // recording stores its coordinates.
    deliver(fixAt(0), false);
    EXPECT_TRUE(heard.locations.empty());
    deliver(fixAt(5), true);
    ASSERT_EQ(1u, heard.locations.size());
    EXPECT_EQ(-1, heard.locations[0].fixTime);
    ASSERT_EQ(1u, simulator.recorded.size());
    EXPECT_EQ(fixAt(5).latitude, simulator.recorded[0].first);

    simulator.replaying = false;
    // With replay off, a real fix passes with fixTime 0 and is still recorded, making two
    // recordings.
    deliver(fixAt(10), false);
    EXPECT_EQ(2u, heard.locations.size());
    EXPECT_EQ(0, heard.locations[1].fixTime);
    EXPECT_EQ(2u, simulator.recorded.size());
    // Detached because the simulator lives on this stack frame and the manager is shared.
    manager->setSimulator(nullptr);
}

TEST_F(LocationManagerTest, UnknownSatelliteStatusIsLoggedAndIgnored) {
    deliver(fixAt(0));
    // Status 7 is unknown: it is only logged. Precision stays satellite and no cell request shows
    // that network positioning stayed off.
    pal::injectLocationStatus(7);
    pump();
    EXPECT_TRUE(hasLogLine("LocationProviderGPS: unknown satellite status 7 ignored"));
    EXPECT_EQ(Location::PrecisionSatellite, manager->getPrecision());
    EXPECT_EQ(0, pal::pendingCellInfoRequests());
}

// The chain gives a fix it has no course for yet (the first after an 83 m
// jump, without bearing) network precision; the receiver still has its fix.
TEST_F(LocationManagerTest, SatelliteFixWithoutCourseKeepsSatellitePrecision) {
    // Two fixes 10 m apart give the chain a course.
    deliver(fixAt(0));
    deliver(fixAt(10));
    ASSERT_EQ(Location::PrecisionSatellite, manager->getPrecision());
    heard.precisionChanges.clear();
    // 200 m north with speed and bearing -1. The listener hears it at network precision, while the
    // overall precision and the precision-change list stay as they were.
    deliver(fixAt(200, 10.0f, -1.0f, -1.0f));
    ASSERT_EQ(3u, heard.locations.size());
    EXPECT_EQ(Location::PrecisionNetwork, heard.locations.back().precision);
    EXPECT_EQ(Location::PrecisionSatellite, manager->getPrecision());
    EXPECT_TRUE(heard.precisionChanges.empty());
}

// Jitter around a standing point, the first fix furthest off: the chain holds
// it, the Kalman filter settles near the middle, metres apart.
TEST_F(LocationManagerTest, SmootherSwitchesWhileRunningWithoutAJump) {
    // Chain is the smoother a fresh manager starts with.
    EXPECT_EQ(Location::LocationSmoother::Chain, manager->getSmoother());
    // 6 m north first, then 30 fixes alternating 4 m south and 4 m north, all at 20 m accuracy
    // without course.
    deliver(fixAt(6.0f, 20.0f, -1.0f, -1.0f));
    for (int i = 0; i < 30; ++i) {
        deliver(fixAt(i % 2 == 0 ? -4.0f : 4.0f, 20.0f, -1.0f, -1.0f));
    }
    const std::vector<Location::Location> chainOnly = heard.locations;
    // Switches to Kalman, then back to Chain. Each switch is checked over ten further fixes.
    for (Location::LocationSmoother::Kind kind :
         {Location::LocationSmoother::Kalman, Location::LocationSmoother::Chain}) {
        manager->setSmoother(kind);
        EXPECT_EQ(kind, manager->getSmoother());
        const size_t before = heard.locations.size();
        for (int i = 0; i < 10; ++i) {
            deliver(fixAt(i % 2 == 0 ? -4.0f : 4.0f, 20.0f, -1.0f, -1.0f));
        }
        ASSERT_EQ(before + 10, heard.locations.size());
        // A fifth of the 6 m between the two at most, and the jitter the
        // filters let through; a jump would be the whole 6 m.
        float moved = 0.0f;
        // Starting at before compares the first fix after the switch with the last one before it,
        // so a jump at the switch would show here.
        for (size_t i = before; i < heard.locations.size(); ++i) {
            const float step = location_test::metresBetween(heard.locations[i - 1], heard.locations[i]);
            EXPECT_LT(step, 2.0f) << i;
            moved += step;
        }
        // It did go over to the other filter's position.
        EXPECT_GT(moved, 3.0f);
    }
}

// A provider of the test's own, to reach the reports' state check.
class IdleProvider : public Location::LocationProvider {
public:
    // Never enabled by the manager, so its state stays 0. enable and disable do nothing.
    explicit IdleProvider(LocationManager* manager) : LocationProvider("Idle", manager) {}
    void enable() override {}
    void disable() override {}
    void report() {
        // changePrecision and reportNewLocation are reachable only from a subclass.
        changePrecision(Location::PrecisionSatellite);
        reportNewLocation(Location::Location());
    }
};

TEST_F(LocationManagerTest, ReportsOfADisabledProviderAreLoggedAndDropped) {
    // Both reports arrive in state 0, so each is logged and dropped. The provider's precision
    // stays none and no listener hears a location.
    IdleProvider idle(manager);
    idle.report();
    EXPECT_TRUE(
        hasLogLine("LocationProvider::changePrecision: Idle: Precision change reported in an incorrect "
                   "state (0)"));
    EXPECT_TRUE(
        hasLogLine("LocationProvider::reportNewLocation: Idle: Location reported in an incorrect state (0)"));
    EXPECT_TRUE(heard.locations.empty());
    EXPECT_EQ(Location::PrecisionNone, idle.getPrecision());
}

// A listener told of a fix may remove itself, remove and destroy another,
// and add a third, which hears from the next fix on.
TEST_F(LocationManagerTest, ListenerMayRemoveItselfDestroyAnotherAndAddOneWhileBeingTold) {
    struct Remover : Location::LocationListener {
        void onLocationChanged(LocationManager* from, const Location::Location&) override {
            ++calls;
            // Removes itself and the victim, destroys the victim and adds the third listener, all
            // during the manager's notification loop.
            from->removeLocationListener(this);
            from->removeLocationListener(victim.get());
            victim.reset();
            from->addLocationListener(added);
        }
        void onLocationPrecisionChanged(LocationManager*, Location::LocationPrecision,
                                        Location::LocationPrecision) override {}
        int calls = 0;
        std::unique_ptr<RecordingListener> victim;
        RecordingListener* added = nullptr;
    };
    Heard victimHeard;
    Heard addedHeard;
    RecordingListener added(addedHeard);
    Remover remover;
    remover.victim.reset(new RecordingListener(victimHeard));
    remover.added = &added;
    manager->addLocationListener(&remover);
    manager->addLocationListener(remover.victim.get());

    // The first fix reaches the remover, which runs once, and the fixture's listener. The victim
    // is removed before it is told. The added listener hears only the second fix.
    deliver(fixAt(0));
    deliver(fixAt(10));
    // Removed before it goes out of scope, since the shared manager would otherwise keep a pointer
    // to it.
    manager->removeLocationListener(&added);

    EXPECT_EQ(1, remover.calls);
    EXPECT_TRUE(victimHeard.locations.empty());
    EXPECT_EQ(1u, addedHeard.locations.size());
    EXPECT_EQ(2u, heard.locations.size());
}

}  // namespace
