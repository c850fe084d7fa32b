// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A program run by a test with its output captured. Every wait is bounded by
// a deadline in seconds; a program that outlives its test is killed.
class ChildProcess {
public:
    // What a finished program left.
    struct Result {
        int status = -1;
        std::string output;
    };

    // Starts argv[0] (searched in PATH) with stdin from /dev/null.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();

    bool started() const { return pid > 0; }

    // The next line of standard output, without its line break; false when
    // the output ends or no line comes within the deadline.
    bool readLine(std::string& line, int seconds);

    // Waits for the exit, reading what is left of both outputs. The exit
    // status, or -1 when the program did not end within the deadline (it is
    // then killed) or ended by a signal.
    int wait(int seconds);

    // Asks the program to stop (SIGTERM).
    void terminate();
    void signal(int signalNumber);

    // What was read of each output so far.
    const std::string& output() const { return out; }
    const std::string& errors() const { return err; }

private:
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads what is ready within the deadline; false once both outputs end
    // or the deadline passes.
    bool pump(long long deadlineMs);
    void kill();

    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    std::string out;
    std::string err;
    std::size_t lineStart = 0;
};
