// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <condition_variable>
#include <mutex>

#include "support/BoundedWaits.h"

// A flag one thread raises and another waits for, within the limit for real
// peers, so that a raise that never comes fails the test instead of hanging it.
class Signal {
public:
    void raise() {
        std::lock_guard<std::mutex> lock(mutex);
        raised = true;
        changed.notify_all();
    }
    // False when it was not raised within the limit.
    [[nodiscard]] bool waitRaised() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kRealPeerLimit, [this] { return raised; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};
