// SPDX-License-Identifier: Apache-2.0
// Timers on the virtual clock: due times, modes and cancellation.
#include <vector>

#include "support/PalTest.h"

namespace {

// Shared between a test and onTimer: its address is the userptr handed to kdSetTimer, so the
// callback can find it. The flags choose what the callback does after it records a firing.
struct TimerProbe {
    std::vector<KDust> fireTimes;
    KDTimer* timer = nullptr;
    bool restartOnFire = false;
    bool cancelOnFire = false;
};

// Installed for every KD_EVENT_TIMER in SetUp, so all timers of a test land here. It records
// kdGetTimeUST at dispatch, which on the virtual clock is the instant the timer fell due.
void onTimer(const KDEvent* event) {
    auto* probe = static_cast<TimerProbe*>(event->userptr);
    probe->fireTimes.push_back(kdGetTimeUST());
    // Cancelling from inside the callback must stop further firings. The pointer is nulled so a
    // later kdCancelTimer in the test gets null, not the cancelled timer.
    if (probe->cancelOnFire) {
        kdCancelTimer(probe->timer);
        probe->timer = nullptr;
    }
    // The size is checked after this firing was pushed, so restarts happen after firings 1 and 2
    // only: due at 100, 200 and 300, then no more. The spent one-shot is cancelled before its
    // handle is replaced.
    if (probe->restartOnFire && probe->fireTimes.size() < 3) {
        kdCancelTimer(probe->timer);
        probe->timer = kdSetTimer(100, KD_TIMER_ONESHOT, probe);
    }
}

class TimersTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        // Taken after PalTest::SetUp, so every expected time is an offset from the clock the test
        // starts on.
        start = kdGetTimeUST();
        kdInstallCallback(onTimer, KD_EVENT_TIMER, nullptr);
    }
    void TearDown() override {
        // Removed before PalTest::TearDown, so no timer event reaches onTimer once the probes are
        // gone.
        kdInstallCallback(nullptr, KD_EVENT_TIMER, nullptr);
        PalTest::TearDown();
    }
    KDust start = 0;
};

TEST_F(TimersTest, OneShotFiresOnceAtItsDueTime) {
    TimerProbe probe;
    probe.timer = kdSetTimer(500, KD_TIMER_ONESHOT, &probe);
    // One unit short of the due time: nothing may fire yet.
    pal::advanceTime(499);
    EXPECT_TRUE(probe.fireTimes.empty());
    // Far past the due time, yet a one-shot fires once, stamped exactly at start + 500 and not at
    // the end of the advance.
    pal::advanceTime(10000);
    EXPECT_EQ(probe.fireTimes, std::vector<KDust>{start + 500});
    EXPECT_EQ(pal::activeTimerCount(), 0);
    kdCancelTimer(probe.timer);  // a spent one-shot may still be cancelled
}

TEST_F(TimersTest, PeriodicAverageKeepsItsRateWithinOneAdvanceAndStopsWhenCancelled) {
    TimerProbe probe;
    const std::uint64_t firedBefore = pal::timerFireCount();
    // One advance of 1000 must give 10 firings at 100, 200 … 1000, each at its own due time rather
    // than all at the end.
    probe.timer = kdSetTimer(100, KD_TIMER_PERIODIC_AVERAGE, &probe);
    pal::advanceTime(1000);
    ASSERT_EQ(probe.fireTimes.size(), 10u);
    for (std::size_t i = 0; i < probe.fireTimes.size(); ++i) {
        EXPECT_EQ(probe.fireTimes[i], start + 100 * (i + 1));
    }
    // The fire counter is global across all timers, so only the difference since the test began is
    // compared.
    EXPECT_EQ(pal::timerFireCount() - firedBefore, 10u);
    kdCancelTimer(probe.timer);
    pal::advanceTime(1000);
    EXPECT_EQ(probe.fireTimes.size(), 10u);
}

TEST_F(TimersTest, TimersOfOneAdvanceFireInTimeOrder) {
    TimerProbe slow;
    TimerProbe fast;
    slow.timer = kdSetTimer(300, KD_TIMER_PERIODIC_AVERAGE, &slow);
    fast.timer = kdSetTimer(200, KD_TIMER_PERIODIC_AVERAGE, &fast);
    pal::advanceTime(600);
    // 200 fast, 300 slow, 400 fast, 600 slow, 600 fast (created later, fires second)
    EXPECT_EQ(fast.fireTimes, (std::vector<KDust>{start + 200, start + 400, start + 600}));
    EXPECT_EQ(slow.fireTimes, (std::vector<KDust>{start + 300, start + 600}));
    kdCancelTimer(slow.timer);
    kdCancelTimer(fast.timer);
}

TEST_F(TimersTest, OneShotRestartedFromItsCallbackFiresWithinTheSameAdvance) {
    TimerProbe probe;
    probe.restartOnFire = true;
    probe.timer = kdSetTimer(100, KD_TIMER_ONESHOT, &probe);
    pal::advanceTime(1000);
    EXPECT_EQ(probe.fireTimes, (std::vector<KDust>{start + 100, start + 200, start + 300}));
    kdCancelTimer(probe.timer);
}

TEST_F(TimersTest, CancelledTimerDiscardsItsQueuedEvent) {
    TimerProbe probe;
    // The timer's due time is reached, but the event is only queued here because the advancing
    // thread is not this one.
    probe.timer = kdSetTimer(100, KD_TIMER_PERIODIC_AVERAGE, &probe);
    // Advanced from another thread, the timer's event is only queued here.
    KDThread* advancer = kdThreadCreate(
        nullptr,
        [](void*) -> void* {
            pal::advanceTime(100);
            return nullptr;
        },
        nullptr);
    // Joined first, so the event is surely queued before the cancel; the pump after it must then
    // find nothing to deliver.
    kdThreadJoin(advancer, nullptr);
    kdCancelTimer(probe.timer);
    kdPumpEvents();
    EXPECT_TRUE(probe.fireTimes.empty());
}

TEST_F(TimersTest, TimerCancelledInsideItsOwnCallbackStops) {
    TimerProbe probe;
    probe.cancelOnFire = true;
    // Cancelled in its first callback, so only one of the ten periods in the advance may fire.
    probe.timer = kdSetTimer(100, KD_TIMER_PERIODIC_MINIMUM, &probe);
    pal::advanceTime(1000);
    EXPECT_EQ(probe.fireTimes.size(), 1u);
}

TEST_F(TimersTest, TimerOfAnEndedThreadNeverFiresAndCanStillBeCancelled) {
    KDTimer* orphan = nullptr;
    KDThread* owner = kdThreadCreate(
        nullptr,
        [](void* out) -> void* {
            *static_cast<KDTimer**>(out) = kdSetTimer(100, KD_TIMER_PERIODIC_AVERAGE, nullptr);
            return nullptr;
        },
        &orphan);
    // The creating thread has ended; its timer must neither fire nor count as active, yet
    // kdCancelTimer on it still has to be accepted.
    kdThreadJoin(owner, nullptr);
    const std::uint64_t firedBefore = pal::timerFireCount();
    pal::advanceTime(1000);
    EXPECT_EQ(pal::timerFireCount(), firedBefore);
    EXPECT_EQ(pal::activeTimerCount(), 0);
    kdCancelTimer(orphan);
}

TEST_F(TimersTest, VirtualWallClockFollowsVirtualTime) {
    const KDtime before = kdTime(nullptr);
    // 155 s in nanoseconds: kdTime counts whole seconds and moves by 155, while kdGetTimeUST moves
    // by the full nanosecond count.
    pal::advanceTime(155ull * 1000000000ull);
    EXPECT_EQ(kdTime(nullptr), before + 155);
    EXPECT_EQ(kdGetTimeUST(), start + 155ull * 1000000000ull);
}

}  // namespace
