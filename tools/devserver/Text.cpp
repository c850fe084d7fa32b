// SPDX-License-Identifier: Apache-2.0
#include "devserver/Text.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "util/XmlEscape.h"

namespace DevServer {

namespace {

// Only space, tab, CR and LF count as blank. Unlike std::isspace this does not depend on the
// locale, and it leaves \v and \f in place.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// The classic locale reads "1.5" with a '.' whatever the process locale is. The eof check refuses
// trailing text such as "1.5x", and isfinite keeps anything non-finite out. value is changed only
// on success.
bool Text::parseDouble(const std::string& text, double& value) {
    const std::string trimmed = trim(text);
    if (trimmed.empty()) {
        return false;
    }
    std::istringstream in(trimmed);
    in.imbue(std::locale::classic());
    double parsed = 0;
    in >> parsed;
    if (in.fail() || !in.eof() || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

bool Text::parseInteger(const std::string& text, long long min, long long max, long long& value) {
    const std::string trimmed = trim(text);
    // An optional leading sign is skipped. At most 18 digits are allowed: the largest,
    // 999999999999999999, is below the long long maximum of about 9.2e18, so the loop cannot
    // overflow. An empty or sign-only text fails here.
    std::size_t i = trimmed.size() > 0 && (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (i == trimmed.size() || trimmed.size() - i > 18) {
        return false;
    }
    long long parsed = 0;
    for (std::size_t digit = i; digit < trimmed.size(); ++digit) {
        if (trimmed[digit] < '0' || trimmed[digit] > '9') {
            return false;
        }
        parsed = parsed * 10 + (trimmed[digit] - '0');
    }
    // The sign is applied after the digits are accumulated, so "-0" gives 0. The range check then
    // runs on the signed value.
    if (trimmed[0] == '-') {
        parsed = -parsed;
    }
    if (parsed < min || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

// Fixed notation with the classic locale turns formatFixed(13.4, 6) into "13.400000" under any
// process locale.
std::string Text::formatFixed(double value, int decimals) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << value;
    return out.str();
}

// An all-blank text gives an empty string.
std::string Text::trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::string Text::quoteJson(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size();) {
        unsigned int codePoint = 0;
        const std::size_t length = Util::XmlEscape::characterAt(text, i, codePoint);
        if (length == 0) {
            quoted += "\\ufffd";
            ++i;
            continue;
        }
        if (codePoint == '"' || codePoint == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(codePoint);
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", codePoint);
            quoted += code;
        } else {
            quoted.append(text, i, length);
        }
        i += length;
    }
    return quoted + "\"";
}

// This works byte by byte. Bytes from 0x80 up are kept, so UTF-8 text passes unchanged; a tab
// becomes "\x09".
std::string Text::printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof(code), "\\x%02x", c);
            shown += code;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace DevServer
