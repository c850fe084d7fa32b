// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

namespace Util {

// Text for XML (and HTML) element content or a double-quoted attribute. Any thread.
class XmlEscape {
public:
    // The text with '&', '<', '>' and '"' replaced by entities, so that any value a device reports
    // or a client sends (a model name with a quote, a path with "&") keeps the document
    // well-formed. Text is taken as UTF-8; every non-ASCII character becomes a character
    // reference, so the result is plain ASCII and valid whatever encoding the document declares
    // (the upload document declares windows-1251). Bytes that are no character, and control
    // characters XML forbids, become U+FFFD.
    static std::string escape(const std::string& text);

    // The UTF-8 character starting at text[start]: its length in bytes with codePoint set, or 0
    // when the bytes there are no character (a stray or overlong form, a surrogate, a cut end).
    static std::size_t characterAt(const std::string& text, std::size_t start, unsigned int& codePoint);
};

}  // namespace Util
