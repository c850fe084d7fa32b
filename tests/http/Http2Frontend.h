// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// nghttpx (Debian's nghttp2-proxy), a real HTTP/2 server, spawned on a free
// loopback port in front of an HTTP/1.1 backend on 127.0.0.1 that scripts the
// answers. A TLS frontend offers by ALPN the protocols it is given; a
// cleartext one takes HTTP/1.1 and HTTP/2 with prior knowledge. Each answered
// request is logged with the client's port and protocol, so that a test can
// count the connections a client used.
//
// One thread. Waits are bounded in real time and give up with the reason.
class Http2Frontend {
public:
    struct Options {
        int backendPort = 0;
        // Both empty for a cleartext frontend.
        std::string certificateFile;
        std::string keyFile;
        // Offered by ALPN, most preferred first.
        std::string alpn = "h2,http/1.1";
        // After this many requests on a connection the server sends GOAWAY
        // and answers no more there; 0 for no limit.
        int maxRequestsPerConnection = 0;
        // Where the log and the server's output go; must exist.
        std::string folder;
    };

    struct Entry {
        int clientPort = 0;
        // As the server saw it: "HTTP/2", "HTTP/1.1".
        std::string protocol;
        int status = 0;
        std::string path;
    };

    explicit Http2Frontend(const Options& options)
        : options(options),
          logFile(options.folder + "/access.log"),
          outputFile(options.folder + "/nghttpx.out") {
        // The free port is found by binding and released before the server
        // binds it: another process may take it in between, so try again.
        bool again = true;
        for (int attempt = 0; attempt < 5 && again; ++attempt) {
            again = !start();
        }
    }

    ~Http2Frontend() { stop(); }

    // Empty when the server runs, else why it does not.
    const std::string& error() const { return failure; }
    int port() const { return listeningPort; }
    std::string url(const std::string& path) const {
        const char* scheme = options.certificateFile.empty() ? "http" : "https";
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(listeningPort) + path;
    }

    // The log once it holds at least count entries; the server writes an
    // entry when a stream closes, possibly after the client saw the answer.
    std::vector<Entry> waitForLog(std::size_t count) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<Entry> entries = readLog();
        while (entries.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            entries = readLog();
        }
        return entries;
    }

    static std::size_t connectionCount(const std::vector<Entry>& entries) {
        std::set<int> ports;
        for (const Entry& entry : entries) {
            ports.insert(entry.clientPort);
        }
        return ports.size();
    }

private:
    Http2Frontend(const Http2Frontend&) = delete;
    Http2Frontend& operator=(const Http2Frontend&) = delete;

    static int freePort() {
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = 0;
        if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        ::close(probe);
        return port;
    }

    static bool accepts(int port) {
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(probe);
        return connected;
    }

    // /usr/sbin is not on every user's PATH.
    static std::string program() {
        return ::access("/usr/sbin/nghttpx", X_OK) == 0 ? "/usr/sbin/nghttpx" : "nghttpx";
    }

    std::vector<std::string> arguments(int port) const {
        const bool secure = !options.certificateFile.empty();
        std::vector<std::string> list = {
            program(),
            "--conf=/dev/null",
            "--single-process",
            "--workers=1",
            "--log-level=WARN",
            "--frontend=127.0.0.1," + std::to_string(port) + (secure ? "" : ";no-tls"),
            "--backend=127.0.0.1," + std::to_string(options.backendPort),
            "--accesslog-file=" + logFile,
            "--accesslog-format=$remote_port $protocol_version $status $path",
        };
        if (options.maxRequestsPerConnection > 0) {
            list.push_back("--frontend-max-requests=" + std::to_string(options.maxRequestsPerConnection));
        }
        if (secure) {
            list.push_back("--npn-list=" + options.alpn);
            list.push_back("--no-ocsp");
            list.push_back(options.keyFile);
            list.push_back(options.certificateFile);
        }
        return list;
    }

    // False when the server ended at once (its port may have been taken).
    bool start() {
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
            return true;
        }
        pid = child;
        const Start outcome = waitUntilListening(port);
        if (outcome == Listening) {
            listeningPort = port;
            failure.clear();
        }
        return outcome != Ended;
    }

    enum Start { Listening, Ended, Silent };

    Start waitUntilListening(int port) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                failure = "nghttpx ended at start: " + output();
                return Ended;
            }
            if (accepts(port)) {
                return Listening;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stop();
        failure = "nghttpx never listened on port " + std::to_string(port) + ": " + output();
        return Silent;
    }

    void stop() {
        if (pid <= 0) {
            return;
        }
        ::kill(pid, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid = 0;
    }

    std::string output() const {
        std::ifstream in(outputFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::vector<Entry> readLog() const {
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

    const Options options;
    const std::string logFile;
    const std::string outputFile;
    pid_t pid = 0;
    int listeningPort = 0;
    std::string failure = "nghttpx was not started";
};
