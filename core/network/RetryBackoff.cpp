// SPDX-License-Identifier: Apache-2.0
#include "network/RetryBackoff.h"

#include <algorithm>

namespace Network {

RetryBackoff::RetryBackoff(long long intervalMs, long long capMs, unsigned long long jitterSeed)
    : intervalMs(intervalMs), capMs(std::max(intervalMs, capMs)), step(0), jitter(jitterSeed) {}

long long RetryBackoff::nextWaitMs() {
    const long long ceiling = ceilingMs();
    // Past the cap (or with no interval to double) the step stops counting.
    if (ceiling > 0 && ceiling < capMs) {
        ++step;
    }
    return jitter.between(intervalMs, ceiling);
}

void RetryBackoff::reset() {
    step = 0;
}

// The interval doubled once per wait drawn, held at the cap.
long long RetryBackoff::ceilingMs() const {
    long long ceiling = intervalMs;
    for (int i = 0; i < step && ceiling > 0 && ceiling < capMs; ++i) {
        ceiling *= 2;
    }
    return std::min(ceiling, capMs);
}

}  // namespace Network
