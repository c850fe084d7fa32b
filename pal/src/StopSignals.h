// SPDX-License-Identifier: Apache-2.0
// SIGINT and SIGTERM ask a running application to stop the way kdExit does,
// so that its shutdown hooks run. Owned by pal::run() for the length of its
// event loop; made and destroyed on the main thread.
#pragma once

#include <csignal>
#include <thread>

namespace pal::detail {

class StopSignals final {
public:
    // Installs the handlers. A first signal ends the event loop with kdExit(128
    // + signal number), as a shell reports a program a signal ended; a second
    // one while the application shuts down ends the process at once, with the
    // signal's default action. A signal ignored at the start stays ignored.
    StopSignals();
    // Ends the thread that turns signals into kdExit. The handlers stay: a
    // signal during the shutdown that follows is taken as already answered,
    // a second one still ends the process at once.
    void stopWatching();
    // Stops watching if that is not done yet and restores the handlers that
    // were installed before.
    ~StopSignals();

    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    // A signal handler may only do async-signal-safe work, so it writes the
    // signal number into a pipe, and this thread, reading it, calls kdExit.
    void watch();

    int pipeEnds[2];
    struct sigaction previousInterrupt;
    struct sigaction previousTerminate;
    std::thread watcher;
};

}  // namespace pal::detail
