// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

// Records what the calling thread asks of operator new while the probe lives,
// so that a test can show that a corrupt size or length in its input was
// refused before anything was sized from it: such a claim only slows a short
// read down on a desktop, but on a phone the allocation ends the application.
//
// A test program that uses the probe gets this file's global operator new,
// which counts and then allocates as the default one does. Probes nest: an
// allocation counts for every live probe of its thread. Other threads'
// allocations never count.
class AllocationProbe {
public:
    AllocationProbe();
    ~AllocationProbe();

    // The largest single request and the sum of all requests so far.
    std::size_t largest() const { return largestRequest; }
    std::size_t total() const { return totalRequested; }

    // Succeeds when no single request exceeded limit; the failure names the
    // largest one.
    ::testing::AssertionResult nothingLargerThan(std::size_t limit) const;

    // Called by operator new for the innermost live probe of the thread.
    void record(std::size_t size);

private:
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    AllocationProbe* outer;
    std::size_t largestRequest = 0;
    std::size_t totalRequested = 0;
};
