// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <mapcore/network/RetryJitter.h>

namespace Network {

// Waits between attempts that keep failing: the first is the interval itself,
// each later one is drawn between the interval and a ceiling that doubles with
// every wait up to the cap, so that clients failing together spread out and a
// long outage costs few attempts. One owner thread.
class RetryBackoff {
public:
    // Both in milliseconds; a cap below the interval is the interval.
    RetryBackoff(long long intervalMs, long long capMs, unsigned long long jitterSeed);

    long long nextWaitMs();
    // The next wait is the first interval again.
    void reset();

    long long getIntervalMs() const { return intervalMs; }
    long long getCapMs() const { return capMs; }

private:
    long long ceilingMs() const;

    long long intervalMs;
    long long capMs;
    // Waits drawn since the start or the last reset, counted until their
    // ceiling reaches the cap.
    int step;
    RetryJitter jitter;
};

}  // namespace Network
