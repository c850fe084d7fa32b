// SPDX-License-Identifier: Apache-2.0
// Event dispatch, cross-thread posting and waiting, threads of the platform.
#include <sched.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/PalTest.h"

namespace {

// Which handler saw an event for which user pointer.
typedef std::vector<std::pair<std::string, void*>> Calls;
// SetUp clears this before each test. Handlers append to it in dispatch order, so a test can
// compare the whole sequence at once.
Calls gCalls;

void exactHandler(const KDEvent* event) {
    gCalls.emplace_back("exact", event->userptr);
}
void fallbackHandler(const KDEvent* event) {
    gCalls.emplace_back("fallback", event->userptr);
}
void replacementHandler(const KDEvent* event) {
    gCalls.emplace_back("replacement", event->userptr);
}

// Only type, userptr and the first data word are filled in; the remaining fields keep whatever
// kdCreateEvent gave them.
void postUserEvent(int type, void* userptr, intptr_t word0 = 0) {
    KDEvent* event = kdCreateEvent();
    event->type = type;
    event->userptr = userptr;
    event->data.words[0] = word0;
    kdPostEvent(event);
}

class EventsTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        gCalls.clear();
    }
    // Removes every handler the tests may have installed, for both user types and all three user
    // pointers, so no callback outlives its test and catches events from the next one.
    void TearDown() override {
        for (int type : {KD_EVENT_USER, KD_EVENT_USER + 1}) {
            for (void* userptr : {static_cast<void*>(nullptr), objectA, objectB}) {
                kdInstallCallback(nullptr, type, userptr);
            }
        }
        PalTest::TearDown();
    }
    // objectA and objectB point at two distinct ints, which gives the tests two different user
    // pointers to match on. removingHandler relies on objectB sitting directly after objectA.
    int objects[2] = {0, 0};
    void* objectA = &objects[0];
    void* objectB = &objects[1];
};

// A handler may remove another handler whose event waits in the same pump,
// remove itself, and pump again from inside its call.
void removingHandler(const KDEvent* event) {
    gCalls.emplace_back("removing", event->userptr);
    // The user pointer is treated as the start of the fixture's objects array, so &objects[1] is
    // objectB whenever the event was posted for objectA.
    int* objects = static_cast<int*>(event->userptr);
    kdInstallCallback(nullptr, KD_EVENT_USER, &objects[1]);
    kdInstallCallback(nullptr, KD_EVENT_USER, event->userptr);
    // The nested pump runs while the objectB and second objectA events are still waiting, and
    // their handlers are already gone.
    kdPumpEvents();
}

TEST_F(EventsTest, HandlerMayRemoveAnotherAndItselfAndPumpAgainFromInsideItsCall) {
    kdInstallCallback(removingHandler, KD_EVENT_USER, objectA);
    kdInstallCallback(exactHandler, KD_EVENT_USER, objectB);
    kdInstallCallback(fallbackHandler, KD_EVENT_USER + 1, nullptr);
    postUserEvent(KD_EVENT_USER, objectA);
    postUserEvent(KD_EVENT_USER, objectB);
    postUserEvent(KD_EVENT_USER + 1, objectB);
    postUserEvent(KD_EVENT_USER, objectA);
    kdPumpEvents();
    kdPumpEvents();
    // Expected trace: the first objectA event runs removingHandler, which removes objectB's
    // handler and its own. The waiting KD_EVENT_USER events for objectB and objectA are then not
    // delivered, while the KD_EVENT_USER + 1 event still reaches the handler installed for a null
    // pointer.
    EXPECT_EQ(gCalls, (Calls{{"removing", objectA}, {"fallback", objectB}}));
}

TEST_F(EventsTest, DispatchPrefersExactUserPointerThenFallsBackToNull) {
    kdInstallCallback(exactHandler, KD_EVENT_USER, objectA);
    // A handler installed with a null user pointer catches events of its type whose pointer has no
    // handler of its own. objectA's own handler still takes objectA's event.
    kdInstallCallback(fallbackHandler, KD_EVENT_USER, nullptr);
    postUserEvent(KD_EVENT_USER, objectA);
    postUserEvent(KD_EVENT_USER, objectB);
    postUserEvent(KD_EVENT_USER + 1, objectA);  // no handler for this type: dropped
    kdPumpEvents();
    EXPECT_EQ(gCalls, (Calls{{"exact", objectA}, {"fallback", objectB}}));
}

TEST_F(EventsTest, InstallingAgainReplacesAndNullRemoves) {
    kdInstallCallback(exactHandler, KD_EVENT_USER, objectA);
    // Installing again for the same type and pointer replaces the earlier handler instead of
    // adding a second one, so exactHandler never runs.
    kdInstallCallback(replacementHandler, KD_EVENT_USER, objectA);
    postUserEvent(KD_EVENT_USER, objectA);
    kdPumpEvents();
    // After removal, the second event finds no handler, which leaves a single recorded call.
    kdInstallCallback(nullptr, KD_EVENT_USER, objectA);
    postUserEvent(KD_EVENT_USER, objectA);
    kdPumpEvents();
    EXPECT_EQ(gCalls, (Calls{{"replacement", objectA}}));
}

TEST_F(EventsTest, RemovingACallbackDiscardsItsQueuedEventsButNotOthers) {
    kdInstallCallback(exactHandler, KD_EVENT_USER, objectA);
    kdInstallCallback(exactHandler, KD_EVENT_USER, objectB);
    postUserEvent(KD_EVENT_USER, objectA);
    postUserEvent(KD_EVENT_USER, objectB);
    kdInstallCallback(nullptr, KD_EVENT_USER, objectA);
    // A new owner at the same address must not receive the old owner's events.
    kdInstallCallback(replacementHandler, KD_EVENT_USER, objectA);
    kdPumpEvents();
    // Only objectB's event arrives. objectA's queued event was discarded when its handler was
    // removed, before replacementHandler took the same pointer.
    EXPECT_EQ(gCalls, (Calls{{"exact", objectB}}));
}

TEST_F(EventsTest, OnePumpDispatchesOnlyWhatWasQueuedWhenItStarted) {
    kdInstallCallback(
        [](const KDEvent* event) {
            exactHandler(event);
            // Every event handled posts a new one. If a pump also drained events posted during it,
            // this pump would never return.
            postUserEvent(KD_EVENT_USER, event->userptr);
        },
        KD_EVENT_USER, objectA);
    postUserEvent(KD_EVENT_USER, objectA);
    kdPumpEvents();
    EXPECT_EQ(gCalls.size(), 1u);
    kdPumpEvents();
    EXPECT_EQ(gCalls.size(), 2u);
}

std::vector<intptr_t> gValues;

// Runs on the worker and posts the values 0 to 999 to the thread passed as target, which here is
// the main thread.
void* postSequence(void* target) {
    for (int i = 0; i < 1000; ++i) {
        KDEvent* event = kdCreateEvent();
        event->type = KD_EVENT_USER;
        event->data.words[0] = i;
        kdPostThreadEvent(event, static_cast<KDThread*>(target));
    }
    return nullptr;
}

TEST_F(EventsTest, EventsFromAnotherThreadArriveInOrderOnTheTarget) {
    gValues.clear();
    kdInstallCallback([](const KDEvent* event) { gValues.push_back(event->data.words[0]); }, KD_EVENT_USER,
                      nullptr);
    KDThread* worker = kdThreadCreate(nullptr, postSequence, kdThreadSelf());
    ASSERT_NE(worker, nullptr);
    // Joining first means all 1000 events are queued before the single pump below, so that one
    // kdPumpEvents must deliver every one of them.
    ASSERT_EQ(kdThreadJoin(worker, nullptr), 0);
    kdPumpEvents();
    ASSERT_EQ(gValues.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(gValues[i], i);
    }
}

TEST_F(EventsTest, WaitEventReturnsAnEventWithoutCallbackAndTimesOutOnVirtualTime) {
    postUserEvent(KD_EVENT_USER + 1, objectB, 7);
    // No callback is installed for KD_EVENT_USER + 1, so kdWaitEvent hands the event back itself.
    // A zero timeout does not block.
    const KDEvent* event = kdWaitEvent(0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->type, KD_EVENT_USER + 1);
    EXPECT_EQ(event->data.words[0], 7);
    // The queue is now empty, so a zero-timeout wait returns nullptr at once.
    EXPECT_EQ(kdWaitEvent(0), nullptr);

    // Real time passing never ends a wait; moving virtual time does. The
    // waiter may start late, so time moves in steps until it has timed out.
    std::atomic<int> result{0};
    KDThread* waiter = kdThreadCreate(
        nullptr,
        [](void* out) -> void* {
            // Waits for one second of virtual time; 1 records a timeout and 2 records that an
            // event arrived.
            static_cast<std::atomic<int>*>(out)->store(kdWaitEvent(1000000000ull) == nullptr ? 1 : 2);
            return nullptr;
        },
        &result);
    // Each step moves virtual time by a quarter second, so four steps after the waiter starts
    // reach its one-second timeout. The large step limit leaves room for a waiter that is
    // scheduled late.
    for (int step = 0; step < 1000000 && result.load() == 0; ++step) {
        pal::advanceTime(250000000ull);
        kdThreadYieldZVR();
    }
    if (result.load() == 0) {
        // An event ends the wait that time did not, so the test fails instead of hanging.
        KDEvent* wake = kdCreateEvent();
        wake->type = KD_EVENT_USER;
        // Posting to the waiter ends its wait, so the join below returns and the expectation
        // reports the value 2.
        kdPostThreadEvent(wake, waiter);
    }
    kdThreadJoin(waiter, nullptr);
    EXPECT_EQ(result.load(), 1) << "the wait never timed out on the virtual clock";
}

TEST_F(EventsTest, MainThreadIsTheOneThatStarted) {
    // The thread running the test body counts as main, and a thread made by kdThreadCreate must
    // not.
    EXPECT_TRUE(kdThreadIsMainZVR());
    KDint fromWorker = -1;
    KDThread* worker = kdThreadCreate(
        nullptr,
        [](void* out) -> void* {
            *static_cast<KDint*>(out) = kdThreadIsMainZVR();
            return nullptr;
        },
        &fromWorker);
    kdThreadJoin(worker, nullptr);
    EXPECT_EQ(fromWorker, 0);
}

TEST(ThreadsTest, MutexIsRecursive) {
    KDThreadMutex* mutex = kdThreadMutexCreate(nullptr);
    ASSERT_EQ(kdThreadMutexLock(mutex), 0);
    // Locking a second time from the same thread must succeed instead of deadlocking, and each
    // lock needs its own unlock.
    ASSERT_EQ(kdThreadMutexLock(mutex), 0);
    EXPECT_EQ(kdThreadMutexUnlock(mutex), 0);
    EXPECT_EQ(kdThreadMutexUnlock(mutex), 0);
    kdThreadMutexFree(mutex);
}

TEST(ThreadsTest, BackgroundClassIsSetAndRestored) {
    if (!backgroundClassGranted()) {
        GTEST_SKIP() << backgroundClassSkipReason();
    }
    KDThread* self = kdThreadSelf();
    KDint savedPolicy = -1;
    KDint savedParam = -1;
    // Saves the current policy and parameter so the thread can be put back at the end.
    ASSERT_EQ(kdThreadGetSchedParamZVR(self, &savedPolicy, &savedParam), 0);
    const KDint zero = 0;
    ASSERT_EQ(kdThreadSetSchedParamZVR(self, KD_THREAD_POLICY_BACKGROUND_ZVR, &zero), 0);
    KDint policy = -1;
    KDint param = -1;
    kdThreadGetSchedParamZVR(self, &policy, &param);
    EXPECT_EQ(policy, KD_THREAD_POLICY_BACKGROUND_ZVR);
    // The background policy shows up on the host as SCHED_IDLE for the calling thread.
    EXPECT_EQ(sched_getscheduler(0), SCHED_IDLE);
    ASSERT_EQ(kdThreadSetSchedParamZVR(self, savedPolicy, &savedParam), 0);
    kdThreadGetSchedParamZVR(self, &policy, &param);
    EXPECT_EQ(policy, savedPolicy);
    // Restoring the saved policy returns the host thread to SCHED_OTHER.
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    // The policy value 7 is refused with -1.
    EXPECT_EQ(kdThreadSetSchedParamZVR(self, 7, &zero), -1);
}

TEST(ThreadsTest, BackgroundClassIsRefusedWhenTheThreadCouldNotLeaveIt) {
    if (backgroundClassGranted()) {
        GTEST_SKIP() << "this process may leave the background class, so it is granted";
    }
    // On a thread of its own: if the refusal broke, this one would be stuck.
    KDint result = 0;
    KDint error = 0;
    KDint policy = -1;
    int posixPolicy = -1;
    std::thread demoted([&] {
        const KDint zero = 0;
        result = kdThreadSetSchedParamZVR(kdThreadSelf(), KD_THREAD_POLICY_BACKGROUND_ZVR, &zero);
        error = kdGetError();
        kdThreadGetSchedParamZVR(kdThreadSelf(), &policy, nullptr);
        posixPolicy = sched_getscheduler(0);
    });
    demoted.join();
    EXPECT_EQ(result, -1);
    // The refusal reports KD_EACCES. The thread stays in the normal class, both as the platform
    // reports it and at the host level.
    EXPECT_EQ(error, KD_EACCES);
    EXPECT_EQ(policy, KD_THREAD_POLICY_NORMAL_ZVR);
    EXPECT_EQ(posixPolicy, SCHED_OTHER);
}

// Payloads of events that never reach a callback are released all the same.
class UndeliveredPayloadTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        // Scripts a scan answer with zero delay and one network record, so starting a scan queues
        // its answer event right away.
        pal::scriptWifiScan(pal::Answer::after(0), {{"00:11:22:33:44:55", "cafe", -60}});
    }
    // Starts a scan whose answer is queued at once.
    KDint startScan() {
        const KDint handle = kdStartWifiScanZVR(&requester);
        EXPECT_NE(handle, 0);
        // The queued answer holds one record that has not been released yet. Each test below
        // checks that the count drops back to zero.
        EXPECT_EQ(pal::unreleasedRecords(), 1);
        return handle;
    }
    int requester = 0;
};

TEST_F(UndeliveredPayloadTest, RemovingTheHandlerBeforeCancellingReleasesTheQueuedRecord) {
    // A handler exists for the requester while the scan starts, so the answer has a receiver until
    // it is removed below.
    kdInstallCallback([](const KDEvent*) {}, KD_EVENT_WIFI_SCAN_ZVR, &requester);
    const KDint handle = startScan();
    // The order a request object uses when it is cancelled: handler first.
    kdInstallCallback(nullptr, KD_EVENT_WIFI_SCAN_ZVR, &requester);
    kdCancelWifiScanZVR(handle);
    // Removing the handler discarded the queued answer, and with it the record, before the cancel
    // ran.
    EXPECT_EQ(pal::unreleasedRecords(), 0);
}

TEST_F(UndeliveredPayloadTest, AnAnswerNobodyListensToIsReleasedWhenDropped) {
    startScan();
    // No handler listens for the scan event, so the pump drops it, and dropping it must release
    // its record.
    kdPumpEvents();
    EXPECT_EQ(pal::unreleasedRecords(), 0);
}

TEST_F(UndeliveredPayloadTest, ShutdownReleasesAnswersStillQueued) {
    startScan();
    pal::shutdown();
    EXPECT_EQ(pal::unreleasedRecords(), 0);
    // Starts the platform again after the forced shutdown, so the fixture's teardown and later
    // tests find it running.
    pal::start();
}

}  // namespace
