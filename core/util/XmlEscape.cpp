// SPDX-License-Identifier: Apache-2.0
#include "util/XmlEscape.h"

#include <cstdio>

namespace Util {

namespace {

// Stands for bytes that are no character.
const char* const kReplacement = "&#xFFFD;";

}  // namespace

std::string XmlEscape::escape(const std::string& text) {
    std::string escaped;
    // Every input byte produces at least one output byte, so the input size is a lower bound on
    // the result.
    escaped.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            unsigned int codePoint = 0;
            std::size_t length = characterAt(text, i, codePoint);
            if (length == 0) {
                escaped += kReplacement;
                // Only the lead byte is replaced. Scanning resumes at the next byte, so one stray
                // byte cannot swallow the valid characters after it.
                ++i;
                continue;
            }
            char reference[16];
            // Upper-case hex without leading zeros: U+00E9 becomes "&#xE9;". The longest case,
            // "&#x10FFFF;", needs 11 bytes with its terminator, which fits in 16.
            std::snprintf(reference, sizeof(reference), "&#x%X;", codePoint);
            escaped += reference;
            i += length;
            continue;
        }
        ++i;
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\t':
            case '\n':
            case '\r':
                escaped += static_cast<char>(c);
                break;
            default:
                // Other control characters are not allowed in XML at all.
                if (c < 0x20) {
                    escaped += kReplacement;
                } else {
                    // An apostrophe passes through unchanged, so the result suits double-quoted
                    // attributes only.
                    escaped += static_cast<char>(c);
                }
        }
    }
    return escaped;
}

std::size_t XmlEscape::characterAt(const std::string& text, std::size_t start, unsigned int& codePoint) {
    unsigned char lead = static_cast<unsigned char>(text[start]);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Leads F0 and above mean 4 bytes, E0 and above 3, C0 and above 2. A continuation byte (80 to
    // BF) as lead gets length 1, which the validity check below rejects.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Keeps only the payload bits of the lead byte; the continuation bytes add 6 bits each below.
    unsigned int decoded = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
    // Leads from F5 up could only encode values above U+10FFFF. The bounds test stops the loop
    // from reading past the end of a cut sequence.
    bool valid = length > 1 && lead < 0xF5 && start + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[start + k]);
        // Each continuation byte must have the form 10xxxxxx; once one fails, the loop stops.
        valid = (next & 0xC0u) == 0x80u;
        decoded = (decoded << 6) | (next & 0x3Fu);
    }
    // Overlong forms and surrogates are not characters.
    static const unsigned int kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by length. C0 80 decodes to 0, which is below 0x80, so this overlong
    // form is rejected.
    valid = valid && decoded >= kSmallest[length] && decoded <= 0x10FFFF &&
            (decoded < 0xD800 || decoded > 0xDFFF);
    if (!valid) {
        return 0;
    }
    // codePoint is set only on success; on failure it keeps whatever the caller passed.
    codePoint = decoded;
    return length;
}

}  // namespace Util
