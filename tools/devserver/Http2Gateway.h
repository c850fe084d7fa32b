// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace DevServer {

// An HTTP/2 front for HTTP/1.1 servers on 127.0.0.1 (the development server
// and the tests' servers are cpp-httplib, which speaks HTTP/1.1 only):
// nghttpx, from Debian's nghttp2-proxy, spawned on a free loopback port. A
// TLS front offers by ALPN the protocols it is given; a cleartext one takes
// HTTP/1.1 and HTTP/2 with prior knowledge. Every answered request is logged
// with the client's port and protocol, so that a caller can count the
// connections a client used.
//
// One thread. Starting waits up to ten seconds for the server to listen.
class Http2Gateway {
public:
    struct Backend {
        int port = 0;
        // The paths sent there: "/tile/" for a prefix, "/flaky" for one path;
        // "/" catches what no other backend takes.
        std::string paths = "/";
    };

    struct Options {
        std::vector<Backend> backends;
        // Both empty for a cleartext front.
        std::string certificateFile;
        std::string keyFile;
        // Offered by ALPN, most preferred first.
        std::string alpn = "h2,http/1.1";
        // After this many requests on a connection the server sends GOAWAY and
        // takes no more there; 0 for no limit.
        int maxRequestsPerConnection = 0;
        // Receives the log and the server's output; must exist.
        std::string folder;
    };

    struct Entry {
        int clientPort = 0;
        // As the server saw it: "HTTP/2", "HTTP/1.1".
        std::string protocol;
        int status = 0;
        std::string path;
    };

    explicit Http2Gateway(const Options& options);
    ~Http2Gateway();

    // Empty when the gateway serves, else why it does not.
    const std::string& error() const { return failure; }
    int port() const { return listeningPort; }
    // "https://127.0.0.1:PORT" (or http) + path.
    std::string url(const std::string& path) const;

    std::vector<Entry> log() const;
    // The log once it holds count entries, or after ten seconds: the server
    // writes an entry when a stream closes, which may be after the client saw
    // the answer.
    std::vector<Entry> waitForLog(std::size_t count) const;
    static std::size_t connectionCount(const std::vector<Entry>& entries);

private:
    enum Start { Listening, Ended, Silent };

    Http2Gateway(const Http2Gateway&) = delete;
    Http2Gateway& operator=(const Http2Gateway&) = delete;

    std::vector<std::string> arguments(int port) const;
    Start start();
    Start waitUntilListening(int port);
    void stop();
    std::string output() const;

    const Options options;
    const std::string logFile;
    const std::string outputFile;
    pid_t pid;
    int listeningPort;
    std::string failure;
};

}  // namespace DevServer
