// SPDX-License-Identifier: Apache-2.0
#include "util/UrlEncoding.h"

namespace Util {

namespace {

// Indexed by a nibble from 0 to 15.
const char kHexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    for (const char* mark = "-_.!~*'()"; *mark != '\0'; ++mark) {
        if (c == static_cast<unsigned char>(*mark)) {
            return true;
        }
    }
    return false;
}

// Returns -1 for any character that is not a hex digit, including the terminator; UrlDecode relies
// on this to detect a bad escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

unsigned int UrlEncode(const char* in, char* out, unsigned int outSize) {
    // With no room even for the terminator, nothing is written at all.
    if (outSize == 0) {
        return 0;
    }
    unsigned int written = 0;
    for (; *in != '\0'; ++in) {
        const unsigned char c = static_cast<unsigned char>(*in);
        const bool copied = c == ' ' || isUnreserved(c);
        const unsigned int width = copied ? 1 : 3;
        // The ">=" keeps one byte free for the terminator. With outSize 3 and input "a&", "a" is
        // written, and "&" would need bytes 1 to 3, so the loop stops with out holding "a".
        if (written + width >= outSize) {
            break;
        }
        if (c == ' ') {
            out[written++] = '+';
        } else if (copied) {
            out[written++] = static_cast<char>(c);
        } else {
            out[written++] = '%';
            // High nibble first: "&" (0x26) becomes "%26".
            out[written++] = kHexDigits[c >> 4];
            out[written++] = kHexDigits[c & 0x0F];
        }
    }
    out[written] = '\0';
    return written;
}

unsigned int UrlDecode(const char* in, char* out) {
    unsigned int written = 0;
    while (*in != '\0') {
        if (*in == '+') {
            out[written++] = ' ';
            ++in;
        } else if (*in != '%') {
            out[written++] = *in++;
        } else {
            // Short-circuits at a terminator, so a trailing "%" or "%X" never reads past the end.
            const int high = hexValue(in[1]);
            const int low = high < 0 ? -1 : hexValue(in[2]);
            if (low < 0) {
                // Only the "%" is consumed, so "%zz" decodes to "?zz".
                out[written++] = '?';
                ++in;
            } else {
                // "%41" becomes "A", and all three input characters are consumed.
                out[written++] = static_cast<char>((high << 4) | low);
                in += 3;
            }
        }
    }
    out[written] = '\0';
    return written;
}

}  // namespace Util
