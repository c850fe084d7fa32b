// SPDX-License-Identifier: Apache-2.0
#include <KD/kdext.h>
#include <gtest/gtest.h>
#include <pal/Simulation.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Hooks stay registered for the life of the process, so each test arms only
// its own and the others stay silent when tests share a process.
std::vector<std::string> g_calls;
const char* g_armed = "";

void record(const char* test, const char* call) {
    if (std::string(g_armed) == test) {
        g_calls.push_back(call);
    }
}

void initA(void*) { record("order", "init 0"); }
void shutdownA(void*) { record("order", "shutdown 0"); }
// Each run adds its own late hook (the run's number as userdata, never used
// twice), so a repeated run still adds one during shutdown; earlier runs' late
// hooks stay silent.
std::intptr_t g_run = 0;
void* lateHookUserdata() { return reinterpret_cast<void*>(g_run); }
void shutdownLate(void* userdata) {
    if (userdata == lateHookUserdata()) {
        record("order", "shutdown 3 (added late)");
    }
}
void initB(void*) { record("order", "init 4"); }
void shutdownB(void*) { record("order", "shutdown 4"); }
void shutdownAddingAnother(void*) {
    record("order", "shutdown 1");
    kdAddPalCallbacksZVR(nullptr, shutdownLate, 3, lateHookUserdata());
}
void initFailing(void*) {
    if (std::string(g_armed) == "exit") {
        g_calls.push_back("init 2 fails");
        kdExit(-1);
    }
}
void initAfterFailing(void*) { record("exit", "init after the failure"); }

TEST(BootTest, HooksStartFromHighestKeyAndShutDownFromLowest) {
    static int userdata = 0;
    g_calls.clear();
    g_armed = "order";
    ++g_run;
    kdAddPalCallbacksZVR(initA, shutdownA, 10, &userdata);
    kdAddPalCallbacksZVR(initB, shutdownB, 14, &userdata);
    kdAddPalCallbacksZVR(initB, shutdownB, 14, &userdata);  // same hooks again: no effect
    kdAddPalCallbacksZVR(nullptr, shutdownAddingAnother, 11, &userdata);
    pal::useVirtualClock();
    pal::start();
    pal::shutdown();
    const std::vector<std::string> expected{"init 4", "init 0", "shutdown 0", "shutdown 1",
                                            "shutdown 3 (added late)", "shutdown 4"};
    EXPECT_EQ(g_calls, expected);
    g_armed = "";
}

void* exitFromWorker(void*) {
    kdExit(3);
    return nullptr;
}

TEST(BootTest, RunEndsWhenAWorkerCallsExit) {
    pal::useRealClock();
    static KDThread* worker = nullptr;
    g_armed = "worker";
    kdAddPalCallbacksZVR(
        [](void*) {
            if (std::string(g_armed) == "worker") {
                worker = kdThreadCreate(nullptr, exitFromWorker, nullptr);
            }
        },
        [](void*) {
            if (worker != nullptr) {
                kdThreadJoin(worker, nullptr);
                worker = nullptr;
            }
        },
        50, nullptr);
    EXPECT_EQ(pal::run(), 3);
    EXPECT_TRUE(pal::exitRequested());
    g_armed = "";
}

TEST(BootTest, ExitDuringStartSkipsTheRemainingStartHooks) {
    g_calls.clear();
    g_armed = "exit";
    kdAddPalCallbacksZVR(initFailing, nullptr, -20, nullptr);
    kdAddPalCallbacksZVR(initAfterFailing, nullptr, -21, nullptr);
    pal::useVirtualClock();
    pal::start();
    EXPECT_TRUE(pal::exitRequested());
    EXPECT_EQ(pal::exitStatus(), -1);
    pal::shutdown();
    EXPECT_EQ(g_calls, std::vector<std::string>{"init 2 fails"});
    g_armed = "";
}

// The stop-signal test: the signal to raise once the application started, and
// a real-clock timer that ends a run the signal failed to end, so that a fault
// fails the test instead of hanging it.
int g_stopSignal = 0;
KDTimer* g_stopGuard = nullptr;
const KDint64 kStopGuardNs = 60ll * 1000000000ll;

void onStopGuard(const KDEvent*) {
    g_calls.push_back("the signal never ended the event loop");
    kdExit(-99);
}

void initRaisingStopSignal(void*) {
    if (std::string(g_armed) != "signal") {
        return;
    }
    kdInstallCallback(onStopGuard, KD_EVENT_TIMER, &g_stopGuard);
    g_stopGuard = kdSetTimer(kStopGuardNs, KD_TIMER_ONESHOT, &g_stopGuard);
    std::raise(g_stopSignal);
}

void shutdownAfterStopSignal(void*) {
    if (std::string(g_armed) != "signal") {
        return;
    }
    g_calls.push_back("shutdown");
    kdCancelTimer(g_stopGuard);
    kdInstallCallback(nullptr, KD_EVENT_TIMER, &g_stopGuard);
}

int g_outsideSignals = 0;
void onSignalOutsideRun(int) { ++g_outsideSignals; }

TEST(BootTest, StopSignalsEndTheRunThroughItsShutdownHooks) {
    pal::useRealClock();
    kdAddPalCallbacksZVR(initRaisingStopSignal, shutdownAfterStopSignal, 60, nullptr);
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        std::signal(signalNumber, onSignalOutsideRun);
        g_calls.clear();
        g_armed = "signal";
        g_stopSignal = signalNumber;
        EXPECT_EQ(pal::run(), 128 + signalNumber);
        EXPECT_EQ(g_calls, std::vector<std::string>{"shutdown"});
        // The watcher's wake-up must not outlive the run and end the next one.
        EXPECT_EQ(kdWaitEvent(0), nullptr);
        g_armed = "";

        // Outside a run the program's own handler is back.
        g_outsideSignals = 0;
        std::raise(signalNumber);
        EXPECT_EQ(g_outsideSignals, 1);
        std::signal(signalNumber, SIG_DFL);
    }
}

}  // namespace
