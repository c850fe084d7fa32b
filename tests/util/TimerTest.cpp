// SPDX-License-Identifier: Apache-2.0
#include <pal/Simulation.h>

#include <boost/scoped_ptr.hpp>
#include <vector>

#include "support/PalTest.h"
#include "util/Timer.h"

namespace {

// The value is in nanoseconds. A one-shot started with it fires after advanceMs(1000) and not
// after advanceMs(999).
const long long kSecond = 1000000000ll;

// Counts firings and can act from inside its own callback.
class TimerOwner {
public:
    TimerOwner()
        : timer(new Util::Timer(callback<void (*)()>::make<TimerOwner, &TimerOwner::onFired>(this))) {}

    // Whether the timer counts as started is recorded inside each call. A restart from here must
    // take effect.
    void onFired() {
        ++fired;
        startedInsideCallback.push_back(timer->isStarted());
        if (restartsLeft > 0) {
            --restartsLeft;
            timer->start(Util::Timer::OneShot, kSecond);
        }
        if (deleteOnFire) {
            // Resetting the scoped_ptr destroys the timer from within its own callback.
            timer.reset();
        }
    }

    boost::scoped_ptr<Util::Timer> timer;
    int fired = 0;
    int restartsLeft = 0;
    bool deleteOnFire = false;
    std::vector<bool> startedInsideCallback;
};

class TimerTest : public PalTest {};

// This is the thread entry used to call start() from a thread that does not own the timer.
void* startOneShot(void* timer) {
    static_cast<Util::Timer*>(timer)->start(Util::Timer::OneShot, kSecond);
    return nullptr;
}

}  // namespace

TEST_F(TimerTest, OneShotFiresOnceWhenItsIntervalHasPassedAndCancelOnAnIdleOneDoesNothing) {
    TimerOwner owner;
    // Cancelling a timer that was never started must be harmless.
    owner.timer->cancel();
    owner.timer->start(Util::Timer::OneShot, kSecond);
    EXPECT_TRUE(owner.timer->isStarted());
    advanceMs(999);
    EXPECT_EQ(0, owner.fired);
    advanceMs(1);
    EXPECT_EQ(1, owner.fired);
    EXPECT_FALSE(owner.timer->isStarted());
    owner.timer->cancel();
    advanceMs(5000);
    EXPECT_EQ(1, owner.fired);
    // After firing, a one-shot timer holds no timer of the platform.
    EXPECT_EQ(0, pal::activeTimerCount());
}

TEST_F(TimerTest, OneShotIsIdleInsideItsCallbackAndMayRestartItself) {
    TimerOwner owner;
    owner.restartsLeft = 2;
    owner.timer->start(Util::Timer::OneShot, kSecond);
    // Two restarts give three firings, at 1000, 2000 and 3000 ms. The fourth second adds none,
    // because the last firing had no restart left.
    advanceMs(1000);
    advanceMs(1000);
    advanceMs(1000);
    advanceMs(1000);
    EXPECT_EQ(3, owner.fired);
    EXPECT_EQ((std::vector<bool>{false, false, false}), owner.startedInsideCallback);
    EXPECT_FALSE(owner.timer->isStarted());
}

TEST_F(TimerTest, PeriodicKeepsFiringUntilCancelled) {
    TimerOwner owner;
    // The period is a tenth of a second, 100 ms, so 1000 ms gives exactly 10 firings, and the
    // timer is started in every one of them.
    owner.timer->start(Util::Timer::PeriodicAverage, kSecond / 10);
    advanceMs(1000);
    EXPECT_EQ(10, owner.fired);
    EXPECT_TRUE(owner.timer->isStarted());
    EXPECT_EQ(std::vector<bool>(10, true), owner.startedInsideCallback);
    owner.timer->cancel();
    EXPECT_FALSE(owner.timer->isStarted());
    advanceMs(1000);
    EXPECT_EQ(10, owner.fired);
    EXPECT_EQ(0, pal::activeTimerCount());
}

TEST_F(TimerTest, StartingAStartedTimerRestartsItWithoutDisturbingAnother) {
    TimerOwner restarted;
    TimerOwner other;
    restarted.timer->start(Util::Timer::OneShot, kSecond);
    other.timer->start(Util::Timer::OneShot, kSecond);
    // At 600 ms, restarting with one second moves the firing of that timer to 1600 ms. The other
    // timer still fires at 1000 ms. The count of 2 shows that a restart replaces the pending timer
    // rather than adding one.
    advanceMs(600);
    restarted.timer->start(Util::Timer::OneShot, kSecond);
    EXPECT_EQ(2, pal::activeTimerCount());
    advanceMs(400);
    EXPECT_EQ(0, restarted.fired);
    EXPECT_EQ(1, other.fired);
    advanceMs(600);
    EXPECT_EQ(1, restarted.fired);
}

TEST_F(TimerTest, DestroyedStartedTimerNeverFires) {
    TimerOwner owner;
    owner.timer->start(Util::Timer::PeriodicAverage, kSecond);
    advanceMs(1000);
    ASSERT_EQ(1, owner.fired);
    // The timer is destroyed while still started, after one firing.
    owner.timer.reset();
    EXPECT_EQ(0, pal::activeTimerCount());
    advanceMs(10000);
    // pump() runs anything already queued, so an event left over from the destroyed timer would
    // raise the count here.
    pump();
    EXPECT_EQ(1, owner.fired);
}

TEST_F(TimerTest, TimerDeletedByItsOwnCallbackStopsCleanly) {
    TimerOwner owner;
    owner.deleteOnFire = true;
    owner.timer->start(Util::Timer::PeriodicAverage, kSecond);
    advanceMs(3000);
    // Over three periods only the first firing happens, because that firing deleted the periodic
    // timer.
    EXPECT_EQ(1, owner.fired);
    EXPECT_EQ(0, pal::activeTimerCount());
}

TEST_F(TimerTest, StartOnAnotherThreadIsRefusedAndLeavesTheTimerToItsOwner) {
    TimerOwner owner;
    KDThread* other = kdThreadCreate(nullptr, startOneShot, owner.timer.get());
    ASSERT_NE(other, nullptr);
    kdThreadJoin(other, nullptr);
    // The start from the other thread is expected to report this assertion and to leave the timer
    // idle.
    expectAssertion("kdThreadSelf() == ownerThread");
    EXPECT_FALSE(owner.timer->isStarted());
    EXPECT_EQ(0, pal::activeTimerCount());

    // The owner can still start the timer afterwards, so the refused start left no state behind.
    owner.timer->start(Util::Timer::OneShot, kSecond);
    advanceMs(1000);
    EXPECT_EQ(1, owner.fired);
}
