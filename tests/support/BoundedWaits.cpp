// SPDX-License-Identifier: Apache-2.0
#include "support/BoundedWaits.h"

#include <thread>

#include "support/RealTimeBound.h"

// The limit for faults in every wait on a real peer; a bound for hangs, not a timing expectation
// that a slow machine could miss.
const std::chrono::milliseconds kRealPeerLimit(30000);

namespace {

::testing::AssertionResult neverHappened(const std::string& what, const std::string& within) {
    return ::testing::AssertionFailure() << "never happened within " << within << ": " << what;
}

}  // namespace

::testing::AssertionResult pumpUntil(const std::string& what, const std::function<bool()>& done,
                                     std::chrono::milliseconds limit) {
    // This is checked before any bound is made, so a condition that already holds costs no watcher
    // thread and no wait.
    if (done()) {
        return ::testing::AssertionSuccess();
    }
    RealTimeBound bound(limit);
    while (!done()) {
        if (bound.expired()) {
            return neverHappened(what, std::to_string(limit.count()) + " ms of real time");
        }
        // The wait has no timeout of its own; once the limit passes, the bound's helper thread
        // posts an event, which ends this call so the next pass sees expired().
        kdWaitEvent(static_cast<KDust>(-1));
    }
    return ::testing::AssertionSuccess();
}

bool waitForEvent(std::chrono::milliseconds limit) {
    RealTimeBound bound(limit);
    kdWaitEvent(static_cast<KDust>(-1));
    // False whenever the bound had passed by the time the wait returned, even if a peer's event
    // arrived at that same moment.
    return !bound.expired();
}

::testing::AssertionResult pollUntil(const std::string& what, const std::function<bool()>& done,
                                     const std::function<void()>& step, std::chrono::milliseconds limit) {
    // The steady clock alone is enough here: the loop sleeps instead of blocking in kdWaitEvent,
    // so no wake event is needed.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return neverHappened(what, std::to_string(limit.count()) + " ms of real time");
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}
