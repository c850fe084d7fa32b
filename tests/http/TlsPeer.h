// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback TLS server on OpenSSL alone, for tests that must see what a
// client sends over TLS, or that it sends nothing: it counts the connections
// it accepts and the handshakes completed, keeps every byte received after a
// handshake, and answers each request with fixed raw bytes. Connections are
// served one after another.
//
// Configure before the first client; read from any thread.
class TlsPeer {
public:
    struct Options {
        std::string certificateFile;
        std::string keyFile;
        // Protocol versions offered (TLS1_VERSION ... TLS1_3_VERSION); 0
        // leaves OpenSSL's own bound.
        int minVersion = 0;
        int maxVersion = 0;
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    };

    explicit TlsPeer(const Options& options) : options(options) {
        context = SSL_CTX_new(TLS_server_method());
        configure();
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 8);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~TlsPeer() {
        stopping = true;
        thread.join();
        ::close(listener);
        SSL_CTX_free(context);
    }

    // False when the certificate, key or versions were refused by OpenSSL.
    bool isValid() const { return valid; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }
    int getPort() const { return port; }
    int accepted() const { return acceptedCount; }
    int handshakes() const { return handshakeCount; }
    // Handshakes that resumed an earlier session instead of a full one.
    int resumedHandshakes() const { return resumedCount; }
    // Every byte that arrived over TLS, all connections in turn.
    std::string received() const {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes;
    }

private:
    void configure() {
        valid = context != nullptr &&
                SSL_CTX_use_certificate_chain_file(context, options.certificateFile.c_str()) == 1 &&
                SSL_CTX_use_PrivateKey_file(context, options.keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
        if (!valid) {
            return;
        }
        // The versions before 1.2 need security level 0 in OpenSSL 3: a server
        // that offers them must really be able to speak them.
        if (options.minVersion != 0 && options.minVersion < TLS1_2_VERSION) {
            SSL_CTX_set_security_level(context, 0);
            SSL_CTX_set_cipher_list(context, "DEFAULT:@SECLEVEL=0");
        }
        valid = SSL_CTX_set_min_proto_version(context, options.minVersion) == 1 &&
                SSL_CTX_set_max_proto_version(context, options.maxVersion) == 1;
    }

    void serve() {
        while (!stopping) {
            pollfd waiting = {listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            ++acceptedCount;
            // A client that goes silent must not hold the peer for ever.
            timeval patience = {10, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof(patience));
            talk(client);
            ::close(client);
        }
    }

    void talk(int client) {
        SSL* tls = SSL_new(context);
        SSL_set_fd(tls, client);
        if (SSL_accept(tls) == 1) {
            ++handshakeCount;
            resumedCount += SSL_session_reused(tls) == 1 ? 1 : 0;
            readRequest(tls);
            SSL_write(tls, options.answer.data(), static_cast<int>(options.answer.size()));
            SSL_shutdown(tls);
        }
        SSL_free(tls);
        ERR_clear_error();
    }

    // Up to the end of the head and the body its Content-Length announces.
    void readRequest(SSL* tls) {
        std::string request;
        char buffer[4096];
        while (!isComplete(request)) {
            int count = SSL_read(tls, buffer, sizeof(buffer));
            if (count <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(count));
        }
        std::lock_guard<std::mutex> lock(mutex);
        bytes += request;
    }

    static bool isComplete(const std::string& request) {
        std::size_t headEnd = request.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return false;
        }
        std::size_t field = request.find("Content-Length: ");
        if (field == std::string::npos || field > headEnd) {
            return true;
        }
        std::size_t length = std::stoul(request.substr(field + 16));
        return request.size() >= headEnd + 4 + length;
    }

    Options options;
    SSL_CTX* context = nullptr;
    bool valid = false;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> acceptedCount{0};
    std::atomic<int> handshakeCount{0};
    std::atomic<int> resumedCount{0};
    mutable std::mutex mutex;
    std::string bytes;
    std::thread thread;
};
