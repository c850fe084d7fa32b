// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

namespace Network {

class HttpEngineCore;

// Keeps the HTTP engine running: one engine thread that drives every
// HttpConnection's transfer. Connections work while an engine exists;
// several engines at once share one thread. Destroying the last one stops
// the thread, and connections still running finish with
// HTTP_NO_ENGINE_ERROR_CODE. Create and destroy on one thread.
//
// https connections offer HTTP/2 by ALPN and fall back to HTTP/1.1 when the
// server declines; concurrent requests to one HTTP/2 server share one
// connection. Plain http connections speak HTTP/1.1.
class HttpEngine {
public:
    HttpEngine();
    ~HttpEngine();

    // Plain http connections started from now on speak HTTP/2 from their first
    // byte (prior knowledge), for servers known to take it. Process-wide; off
    // by default. Any thread.
    static void setHttp2PriorKnowledge(bool enabled);
    static bool hasHttp2PriorKnowledge();

    // The PEM file of the certificate authorities that HTTPS servers must
    // chain to, replacing the system's store; an application that ships its
    // own bundle (as Android applications do) names it here, by its path in
    // the device's file system as libcurl opens it (not a platform path such
    // as "/res/..."). Empty, the initial value, means the system's store as
    // libcurl finds it: its bundle file when it has one (the folder of the
    // same certificates beside it is then not read), else its folder. The
    // engine reads a bundle once (again after a day), not for every
    // connection. A file that cannot be read fails every HTTPS connection
    // with HTTP_TLS_ERROR_CODE. Process-wide; connections started afterwards
    // use it. Any thread.
    static void setCaBundle(const std::string& path);
    static std::string getCaBundle();

private:
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    boost::shared_ptr<HttpEngineCore> core;
};

}  // namespace Network
