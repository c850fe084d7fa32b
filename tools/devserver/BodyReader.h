// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <httplib.h>

#include <cstddef>
#include <map>
#include <string>

namespace DevServer {

// Reads a request body through cpp-httplib's content reader with a limit
// that holds however the body is sent: cpp-httplib checks a declared
// Content-Length against its payload limit but reads a chunked body whole,
// however large. A body over the limit is read on (and dropped) up to
// kMaxDrainBytes so the client can read the refusal; beyond that the
// connection is given up. A multipart/form-data body is split into its parts
// by name. Not thread-safe: one per request.
class BodyReader {
public:
    enum Outcome { kComplete, kTooLarge, kMalformed };

    static const std::size_t kMaxDrainBytes = 64 * 1024 * 1024;

    explicit BodyReader(std::size_t limit);

    Outcome read(const httplib::Request& request, const httplib::ContentReader& reader);

    // The bytes of the body read (of its parts, for a multipart body).
    std::size_t bytes() const { return received; }
    // The body as sent, when it is not multipart.
    const std::string& body() const { return content; }
    // The content of each part of a multipart body (the last of a repeated name).
    const std::map<std::string, std::string>& parts() const { return named; }

private:
    bool receive(const char* data, std::size_t length, std::string& into);

    std::size_t limit;
    std::size_t received;
    std::string content;
    std::map<std::string, std::string> named;
};

}  // namespace DevServer
