// SPDX-License-Identifier: Apache-2.0
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int outPipe[2];
    int errPipe[2];
    if (argv.empty() || ::pipe2(outPipe, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
        // Its own process group, so that helpers it starts end with it.
        ::setpgid(0, 0);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // The test's own blocked signals (a server test blocks SIGTERM) must
        // not carry over into the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Nor a stop signal the test run was started with ignored (a
        // background job of a script): the program would keep ignoring it.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::execvp(args[0], args.data());
        std::_Exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd = outPipe[0];
    errFd = errPipe[0];
}

ChildProcess::~ChildProcess() {
    if (pid > 0) {
        kill();
    }
    closeFd(outFd);
    closeFd(errFd);
}

bool ChildProcess::pump(long long deadlineMs) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const long long left = deadlineMs - nowMs();
    if ((outFd < 0 && errFd < 0) || left <= 0 || ::poll(fds, 2, static_cast<int>(left)) <= 0) {
        return false;
    }
    std::string* targets[2] = {&out, &err};
    int* ends[2] = {&outFd, &errFd};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof(buffer));
        if (got <= 0) {
            closeFd(*ends[i]);
        } else {
            targets[i]->append(buffer, static_cast<std::size_t>(got));
        }
    }
    return true;
}

bool ChildProcess::readLine(std::string& line, int seconds) {
    const long long deadline = nowMs() + seconds * 1000ll;
    for (;;) {
        const std::size_t end = out.find('\n', lineStart);
        if (end != std::string::npos) {
            line = out.substr(lineStart, end - lineStart);
            lineStart = end + 1;
            return true;
        }
        if (!pump(deadline)) {
            return false;
        }
    }
}

int ChildProcess::wait(int seconds) {
    if (pid <= 0) {
        return -1;
    }
    const long long deadline = nowMs() + seconds * 1000ll;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            // What it wrote last; helpers it started may hold the pipes open.
            while (pump(nowMs() + 100)) {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (nowMs() >= deadline) {
            kill();
            return -1;
        }
        if (!pump(std::min(deadline, nowMs() + 50))) {
            // Both outputs ended (or nothing came): the program is ending.
            ::poll(nullptr, 0, 10);
        }
    }
}

void ChildProcess::terminate() {
    signal(SIGTERM);
}

void ChildProcess::signal(int signalNumber) {
    if (pid > 0) {
        ::kill(pid, signalNumber);
    }
}

void ChildProcess::kill() {
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}
