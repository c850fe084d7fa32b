// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "devserver/Config.h"
#include "devserver/Journal.h"

namespace DevServer {

// The development server: stands in for the startup, positioning and
// statistics servers on 127.0.0.1, and shows what it received on a status
// page at "/" (as JSON at "/status.json"), with the stored uploads at
// "/uploads/NAME". A known path asked with another method gets 405, a body
// over the config's limit 413, however it is sent.
//
// Owned and driven (start, stop, setters) by one thread; it serves on threads
// of its own. journal() may be called from any thread.
class Server {
public:
    typedef std::function<void(const std::string& line)> LineSink;

    // dataFolder receives one file per accepted upload and an index of them;
    // empty keeps uploads in the journal only.
    Server(Config config, std::string dataFolder);
    ~Server();

    // Where the one-line summary of each accepted upload goes (stdout unless
    // the config is quiet) and where refusals and failures are logged
    // (stderr). Set before start().
    void setSummarySink(LineSink sink);
    void setLogSink(LineSink sink);

    // Serves HTTPS with the PEM certificate (its chain may follow it in the
    // file) and private key instead of plain HTTP. Set before start(), which
    // fails when they cannot be used.
    void setTls(const std::string& certificateFile, const std::string& keyFile);

    // Binds 127.0.0.1:port (0: a free port) and serves until stop(). False,
    // with error saying why, when the data folder cannot be written, the TLS
    // files cannot be used, the port cannot be bound (another server has it:
    // ports are never shared) or the server runs already.
    bool start(int port, std::string& error);
    // The same, logging the error.
    bool start(int port = 0);
    // Waits for the requests in progress; the destructor stops too.
    void stop();

    // The bound port, 0 when not running.
    int port() const;
    // "http://127.0.0.1:PORT/", or "https://..." when serving TLS.
    std::string baseUrl() const;

    Journal journal() const;

    // Answers the next count uploads with 503, to show how clients retry.
    // Any thread.
    void refuseUploads(int count);

private:
    class Impl;

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::unique_ptr<Impl> impl;
};

}  // namespace DevServer
