// SPDX-License-Identifier: Apache-2.0
#include "StopSignals.h"

#include <KD/kd.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "OsError.h"

namespace {

// Read by the signal handler, so a lock-free atomic, never a lock.
std::atomic<int> g_writeEnd{-1};
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

// Wakes the watcher thread without a signal: it then leaves.
const unsigned char kLeave = 0;

extern "C" void onStopSignal(int signalNumber) {
    if (g_stopRequested.exchange(true)) {
        // The user asks again while the shutdown runs: stop waiting for it.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing a handler could do about a failed write; it happens once per run,
    // so the pipe has room.
    (void)!write(g_writeEnd.load(), &byte, 1);
    errno = savedErrno;
}

// A signal the program was started with ignored (a background job of a
// script, say) stays ignored, as shells and daemons keep it.
void install(int signalNumber, struct sigaction* previous) {
    sigaction(signalNumber, nullptr, previous);
    if (previous->sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

namespace pal::detail {

StopSignals::StopSignals() : pipeEnds{-1, -1}, previousInterrupt(), previousTerminate() {
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        // Without the pipe the signals keep their default action: they still
        // end the process, only without the shutdown hooks.
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    g_stopRequested.store(false);
    g_writeEnd.store(pipeEnds[1]);
    watcher = std::thread(&StopSignals::watch, this);
    install(SIGINT, &previousInterrupt);
    install(SIGTERM, &previousTerminate);
}

void StopSignals::stopWatching() {
    if (!watcher.joinable()) {
        return;
    }
    retryOnEintr([&] { return static_cast<int>(write(pipeEnds[1], &kLeave, 1)); });
    watcher.join();
}

StopSignals::~StopSignals() {
    if (pipeEnds[1] < 0) {
        return;
    }
    stopWatching();
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    g_writeEnd.store(-1);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

void StopSignals::watch() {
    for (;;) {
        unsigned char signalNumber = kLeave;
        const ssize_t got = retryOnEintr([&] { return static_cast<int>(read(pipeEnds[0], &signalNumber, 1)); });
        if (got != 1 || signalNumber == kLeave) {
            return;
        }
        kdExit(128 + signalNumber);
    }
}

}  // namespace pal::detail
