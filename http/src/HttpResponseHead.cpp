// SPDX-License-Identifier: Apache-2.0
#include "HttpResponseHead.h"

#include <cstring>

namespace Network {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(const char* begin, const char* end) {
    while (begin < end && isBlank(*begin)) {
        ++begin;
    }
    while (end > begin && isBlank(end[-1])) {
        --end;
    }
    return std::string(begin, end);
}

// The three digits after the version; 0 when they are not there. libcurl has
// refused status lines it cannot read before we see them.
int parseStatusCode(const std::string& text) {
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return 0;
        }
        code = code * 10 + (text[i] - '0');
    }
    return code;
}

}  // namespace

// Every answer passes here line by line: the line is read in place, and only
// the name and value it holds are copied.
HttpResponseHead::Line HttpResponseHead::addLine(const char* data, std::size_t length) {
    while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) {
        --length;
    }
    if (length == 0) {
        return EndOfHead;
    }
    const char* end = data + length;
    if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
        startAnswer(std::string(data, end));
        return StatusLine;
    }
    if (isBlank(data[0]) && !headers.empty()) {
        // An obsolete folded continuation of the previous field.
        headers.back().second += " " + trimmed(data, end);
    } else {
        const char* colon = static_cast<const char*>(std::memchr(data, ':', length));
        if (colon != nullptr) {
            headers.emplace_back(trimmed(data, colon), trimmed(colon + 1, end));
        }
    }
    return Field;
}

void HttpResponseHead::startAnswer(const std::string& statusLine) {
    std::size_t codeStart = statusLine.find(' ');
    // libcurl writes an HTTP/2 answer's status line as "HTTP/2 200".
    protocol = statusLine.substr(0, codeStart);
    statusCode = codeStart != std::string::npos ? parseStatusCode(statusLine.substr(codeStart + 1)) : 0;
    std::size_t reasonStart =
        codeStart != std::string::npos ? statusLine.find(' ', codeStart + 1) : std::string::npos;
    reasonPhrase = reasonStart != std::string::npos
                       ? trimmed(statusLine.data() + reasonStart + 1, statusLine.data() + statusLine.size())
                       : std::string();
    headers.clear();
}

}  // namespace Network
