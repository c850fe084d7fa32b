// SPDX-License-Identifier: Apache-2.0
#include "devserver/Http2Gateway.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace DevServer {

namespace {

const std::chrono::seconds kLongestWait(10);
const std::chrono::milliseconds kPollInterval(5);
// How long one probe waits for nghttpx to react before the next is tried.
const int kProbeWaitMs = 100;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int freePort() {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

// The kernel takes connections as soon as nghttpx listens, but nghttpx then
// reads the system's certificate stores (a large fraction of a second on a
// busy machine) before it serves them. So a probe counts once nghttpx reacts
// to it: the bytes open an HTTP/2 connection in the clear, which nghttpx
// answers with its settings, and are no TLS greeting, which it answers by
// closing. Neither is a request, so the access log stays as it was.
bool serves(int port) {
    static const char kPreface[] = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n\0\0\0\4\0\0\0\0\0";
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    bool reacted = false;
    if (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(probe, kPreface, sizeof(kPreface) - 1, MSG_NOSIGNAL) > 0) {
        pollfd answer = {probe, POLLIN, 0};
        reacted = ::poll(&answer, 1, kProbeWaitMs) > 0;
    }
    ::close(probe);
    return reacted;
}

// /usr/sbin is not on every user's PATH.
std::string program() {
    return ::access("/usr/sbin/nghttpx", X_OK) == 0 ? "/usr/sbin/nghttpx" : "nghttpx";
}

}  // namespace

Http2Gateway::Http2Gateway(const Options& options)
    : options(options),
      logFile(options.folder + "/access.log"),
      outputFile(options.folder + "/nghttpx.out"),
      pid(0),
      listeningPort(0),
      failure("not started") {
    // The free port is found by binding and released before nghttpx binds it:
    // another process may take it in between, and nghttpx then ends at once.
    Start outcome = Ended;
    for (int attempt = 0; attempt < 5 && outcome == Ended; ++attempt) {
        outcome = start();
    }
}

Http2Gateway::~Http2Gateway() {
    stop();
}

std::string Http2Gateway::url(const std::string& path) const {
    const char* scheme = options.certificateFile.empty() ? "http" : "https";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(listeningPort) + path;
}

std::vector<std::string> Http2Gateway::arguments(int port) const {
    const bool secure = !options.certificateFile.empty();
    std::vector<std::string> list = {
        program(),
        // Not the system's configuration, which names ports of its own.
        "--conf=/dev/null",
        "--single-process",
        "--workers=1",
        "--log-level=WARN",
        "--frontend=127.0.0.1," + std::to_string(port) + (secure ? "" : ";no-tls"),
        "--accesslog-file=" + logFile,
        "--accesslog-format=$remote_port $protocol_version $status $path",
    };
    for (const Backend& backend : options.backends) {
        list.push_back("--backend=127.0.0.1," + std::to_string(backend.port) + ";" + backend.paths);
    }
    if (options.maxRequestsPerConnection > 0) {
        list.push_back("--frontend-max-requests=" + std::to_string(options.maxRequestsPerConnection));
    }
    if (secure) {
        list.push_back("--npn-list=" + options.alpn);
        // Loopback certificates have no OCSP responder to ask.
        list.push_back("--no-ocsp");
        list.push_back(options.keyFile);
        list.push_back(options.certificateFile);
    }
    return list;
}

Http2Gateway::Start Http2Gateway::start() {
    const int port = freePort();
    std::vector<std::string> list = arguments(port);
    std::vector<char*> argv;
    for (std::string& argument : list) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        failure = "cannot run nghttpx (scripts/install-deps.sh installs it)";
        return Silent;
    }
    pid = child;
    const Start outcome = waitUntilListening(port);
    if (outcome == Listening) {
        listeningPort = port;
        failure.clear();
    }
    return outcome;
}

Http2Gateway::Start Http2Gateway::waitUntilListening(int port) {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            failure = "nghttpx ended at start: " + output();
            return Ended;
        }
        if (serves(port)) {
            return Listening;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    stop();
    failure = "nghttpx never listened on port " + std::to_string(port) + ": " + output();
    return Silent;
}

void Http2Gateway::stop() {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    pid = 0;
}

std::string Http2Gateway::output() const {
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Http2Gateway::Entry> Http2Gateway::log() const {
    std::vector<Entry> entries;
    std::ifstream in(logFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry entry;
        if (fields >> entry.clientPort >> entry.protocol >> entry.status >> entry.path) {
            entries.push_back(entry);
        }
    }
    return entries;
}

std::vector<Http2Gateway::Entry> Http2Gateway::waitForLog(std::size_t count) const {
    const auto end = std::chrono::steady_clock::now() + kLongestWait;
    std::vector<Entry> entries = log();
    while (entries.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(kPollInterval);
        entries = log();
    }
    return entries;
}

std::size_t Http2Gateway::connectionCount(const std::vector<Entry>& entries) {
    std::set<int> ports;
    for (const Entry& entry : entries) {
        ports.insert(entry.clientPort);
    }
    return ports.size();
}

}  // namespace DevServer
