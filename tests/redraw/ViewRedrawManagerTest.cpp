// SPDX-License-Identifier: Apache-2.0
// The redraw loop on the virtual clock: the 60 Hz timer fires at exact
// multiples of 16,666,666 ns from the moment it starts.
#include <KD/kdext.h>
#include <pal/Simulation.h>

#include <boost/scoped_ptr.hpp>
#include <vector>

#include "redraw/UpdateGenerator.h"
#include "redraw/ViewRedrawManager.h"
#include "redraw/ViewRedrawManagerDelegate.h"
#include "support/PalTest.h"

namespace {

// One sixtieth of a second in nanoseconds, truncated; three ticks are 49,999,998 ns, which
// whole-millisecond values report as 49.
const KDust kTick = 16666666;
const KDust kSecond = 1000000000ull;

// Records the elapsed milliseconds passed to each update and counts redraws. With redrawOnUpdate,
// every update schedules a redraw, so each tick yields one frame and one update.
class RecordingDelegate : public Redraw::ViewRedrawManagerDelegate {
public:
    void update(int elapsedMs) override {
        updates.push_back(elapsedMs);
        if (redrawOnUpdate) {
            manager->scheduleRedraw();
        }
    }
    void redraw() override { ++redraws; }

    // Set by the fixture once the manager exists, since the manager is built from the delegate.
    Redraw::ViewRedrawManager* manager = nullptr;
    bool redrawOnUpdate = false;
    std::vector<int> updates;
    int redraws = 0;
};

class ViewRedrawManagerTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        manager.reset(new Redraw::ViewRedrawManager(delegate));
        delegate.manager = manager.get();
    }

    void TearDown() override {
        // The manager is destroyed here, before PalTest::TearDown, while the platform it uses
        // still exists.
        manager.reset();
        PalTest::TearDown();
    }

    // Resumes through the platform's view event and lets the first,
    // empty tick stop the timer.
    void resumeAndSettle() {
        pal::postViewResumed();
        pump();
        advance(kTick);
        ASSERT_FALSE(manager->getIsTimerStarted());
        // Clears what the settling tick recorded, so tests count only their own updates and
        // redraws.
        delegate.updates.clear();
        delegate.redraws = 0;
    }

    RecordingDelegate delegate;
    boost::scoped_ptr<Redraw::ViewRedrawManager> manager;
};

TEST_F(ViewRedrawManagerTest, ScheduledRedrawRunsOnceAndTheTimerStopsAtThatTick) {
    resumeAndSettle();

    manager->scheduleRedraw();
    // Scheduling alone starts the timer; the redraw waits for the next tick.
    EXPECT_TRUE(manager->getIsTimerStarted());
    advance(kTick);

    EXPECT_EQ(delegate.redraws, 1);
    // A redraw does not bring an update with it.
    EXPECT_TRUE(delegate.updates.empty());
    EXPECT_FALSE(manager->getIsTimerStarted());
    // The timer is really gone from the platform, not just marked stopped in the manager.
    EXPECT_EQ(pal::activeTimerCount(), 0);
    // Idle again: not a single wake-up.
    std::uint64_t firesAfter = pal::timerFireCount();
    // Ten virtual minutes with nothing scheduled: no redraw, no update and no timer firing.
    advance(10 * 60 * kSecond);
    EXPECT_EQ(delegate.redraws, 1);
    EXPECT_TRUE(delegate.updates.empty());
    EXPECT_EQ(pal::timerFireCount(), firesAfter);
}

TEST_F(ViewRedrawManagerTest, ScheduledUpdateAfterIdleSpellIsOneTickLong) {
    resumeAndSettle();
    advance(60 * kSecond);
    manager->onUserActivity();

    // Two schedules before a tick merge into one update, and its elapsed time is one tick (16 ms),
    // not the 60 s spent idle.
    manager->scheduleUpdate();
    manager->scheduleUpdate();
    advance(3 * kTick);

    EXPECT_EQ(delegate.updates, (std::vector<int>{16}));
    EXPECT_FALSE(manager->getIsTimerStarted());
}

TEST_F(ViewRedrawManagerTest, GeneratorsUpdateEveryTickUntilTheLastGoesAndAScheduledUpdateJoinsThem) {
    resumeAndSettle();
    // Scheduled update plus two generators: each tick gives one update of 16 ms, and the scheduled
    // one adds no extra update.
    manager->scheduleUpdate();
    boost::scoped_ptr<Redraw::UpdateGenerator> outer(new Redraw::UpdateGenerator(*manager));
    boost::scoped_ptr<Redraw::UpdateGenerator> inner(new Redraw::UpdateGenerator(*manager));
    advance(6 * kTick);
    EXPECT_EQ(delegate.updates, (std::vector<int>(6, 16)));

    // One generator left: updates go on every tick and the timer keeps running.
    outer.reset();
    advance(2 * kTick);
    EXPECT_EQ(delegate.updates.size(), 8u);
    EXPECT_TRUE(manager->getIsTimerStarted());

    // The last generator gone and the scheduled update already used: no updates, and the timer
    // stops.
    inner.reset();
    advance(2 * kTick);
    EXPECT_EQ(delegate.updates.size(), 8u);
    EXPECT_FALSE(manager->getIsTimerStarted());
}

TEST_F(ViewRedrawManagerTest, ThrottlesTo40msAfter10sWithoutUserInputWhileViewIsActive) {
    resumeAndSettle();
    advance(12 * kSecond);
    // After 12 s with no user input, view activity sets a 40 ms minimum period.
    manager->onViewActivity();
    EXPECT_EQ(manager->getMinUpdatePeriod(), 40000000);

    Redraw::UpdateGenerator generator(*manager);
    // Two ticks are 33.3 ms, below 40; three ticks are 49.99 ms. So every third tick is accepted
    // and reports 49 ms: 30 ticks give 10 updates.
    advance(30 * kTick);

    // Every third tick is more than 40 ms after the last accepted one.
    EXPECT_EQ(delegate.updates, (std::vector<int>(10, 49)));
}

TEST_F(ViewRedrawManagerTest, ThrottlesTo100msAfter5sWithoutViewActivity) {
    resumeAndSettle();
    advance(12 * kSecond);
    // 12 s with no view activity sets the 100 ms minimum period.
    EXPECT_EQ(manager->getMinUpdatePeriod(), 100000000);

    Redraw::UpdateGenerator generator(*manager);
    // Six ticks are 99.99 ms, below 100; seven are 116,666,662 ns, reported as 116 ms. So 42 ticks
    // give 6 updates.
    advance(42 * kTick);

    EXPECT_EQ(delegate.updates, (std::vector<int>(6, 116)));
}

TEST_F(ViewRedrawManagerTest, ElapsedTimeIsClampedTo5And200ms) {
    resumeAndSettle();
    Redraw::UpdateGenerator generator(*manager);
    advance(2000000);
    // Called by hand after only 2 ms; the reported elapsed time is raised to the 5 ms floor.
    manager->tick();
    EXPECT_EQ(delegate.updates, (std::vector<int>{5}));

    // A main thread stalled for half a second: the paused view's timer
    // does not run, and the late tick sees the whole gap.
    pal::postViewPaused();
    pump();
    advance(500000000);
    // 500 ms since the last update is cut down to the 200 ms ceiling.
    manager->tick();

    EXPECT_EQ(delegate.updates, (std::vector<int>{5, 200}));
}

TEST_F(ViewRedrawManagerTest, CountsFramesAndUpdatesOfTheFirstFullSecond) {
    // Each update schedules a redraw, so frames and updates are counted together; this test starts
    // without resumeAndSettle.
    delegate.redrawOnUpdate = true;
    pal::postViewResumed();
    pump();
    Redraw::UpdateGenerator generator(*manager);

    // 60 ticks are 999,999,960 ns, just short of a second, so nothing has been reported yet.
    advance(60 * kTick);
    EXPECT_EQ(manager->getFPS(), 0);
    EXPECT_EQ(manager->getUPS(), 0);

    // The 61st tick crosses the first full second, which held 60 frames and 60 updates.
    advance(kTick);
    EXPECT_EQ(manager->getFPS(), 60);
    EXPECT_EQ(manager->getUPS(), 60);
}

TEST_F(ViewRedrawManagerTest, SchedulingOffTheMainThreadIsReportedAndRefused) {
    resumeAndSettle();
    struct Worker {
        // Runs on a thread that is not the main one; both calls must be refused.
        static void* run(void* argument) {
            Redraw::ViewRedrawManager* target = static_cast<Redraw::ViewRedrawManager*>(argument);
            target->scheduleRedraw();
            target->scheduleUpdate();
            return nullptr;
        }
    };
    KDThread* worker = kdThreadCreate(nullptr, &Worker::run, manager.get());
    ASSERT_NE(worker, nullptr);
    kdThreadJoin(worker, nullptr);

    // One assertion for each refused call, in call order.
    expectAssertion("kdThreadIsMainZVR()");
    expectAssertion("kdThreadIsMainZVR()");
    EXPECT_FALSE(manager->getIsTimerStarted());
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

TEST_F(ViewRedrawManagerTest, GeneratorCountBelowZeroIsReportedAndRepaired) {
    resumeAndSettle();

    // Driving the count below zero is reported and the count is brought back to zero. A
    // generator's life then gives exactly one update, with nothing left running after it.
    manager->decreaseUpdateGeneratorCount();
    expectAssertion("updateGeneratorCount >= 0");

    {
        Redraw::UpdateGenerator generator(*manager);
        advance(kTick);
    }
    advance(kTick);
    EXPECT_EQ(delegate.updates.size(), 1u);
    EXPECT_FALSE(manager->getIsTimerStarted());
}

}  // namespace
