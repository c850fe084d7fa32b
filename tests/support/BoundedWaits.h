// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <KD/kd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

// Waits of a test's thread that end in a failure naming what never happened,
// instead of a hang that only the runner's per-test timeout would end. Every
// wait takes a bound; there is deliberately no form without one.
//
// Use the result in an assertion, so the test stops where the wait failed:
//     ASSERT_TRUE(pumpUntil("the notification of \"task\"", [&] { ... }, kRealPeerLimit));

// How long a test waits for a real peer (a worker thread, the HTTP engine, a
// loopback server). A limit for faults, not a timing expectation: the peers
// answer within milliseconds even on a loaded machine or under emulation.
extern const std::chrono::milliseconds kRealPeerLimit;

// Dispatches the calling thread's events until done() holds, blocking for the
// next event in between. The events come from a real peer, so the bound is
// real time: on the virtual clock nothing else would end a wait for them.
[[nodiscard]] ::testing::AssertionResult pumpUntil(const std::string& what, const std::function<bool()>& done,
                                                   std::chrono::milliseconds limit);

// Blocks until the calling thread's next event and dispatches it; false when
// none came within limit of real time. For loops that wait for a real peer only
// while it is at work and else move the clock themselves.
[[nodiscard]] bool waitForEvent(std::chrono::milliseconds limit);

// Runs step() (pumping, moving the clock) until done() holds, pausing a
// millisecond of real time between steps. For a real peer that posts nothing
// to this thread, such as a loopback server whose side the test reads.
[[nodiscard]] ::testing::AssertionResult pollUntil(const std::string& what, const std::function<bool()>& done,
                                                   const std::function<void()>& step,
                                                   std::chrono::milliseconds limit);
