// SPDX-License-Identifier: Apache-2.0
#include "util/XmlLoader.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/BoundedReader.h"
#include "util/impl/XmlPrescan.h"

namespace Util {

namespace {

// TinyXML steps over a multi-byte UTF-8 sequence by its announced length even when the text
// ends inside it, landing up to three bytes past the terminator before it looks again. The
// zero padding keeps every such step inside the buffer and ends the parse there.
const std::size_t kTerminatorPadding = 8;

const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skipSpace(const char* p) {
    while (isSpace(*p)) {
        ++p;
    }
    return p;
}

bool equalsIgnoringCase(const std::string& text, const char* lowerCaseWord) {
    if (text.size() != std::strlen(lowerCaseWord)) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lowerCaseWord[i]) {
            return false;
        }
    }
    return true;
}

bool isDeclarationStart(const char* p) {
    return p[0] == '<' && p[1] == '?' && (p[2] == 'x' || p[2] == 'X') && (p[3] == 'm' || p[3] == 'M') &&
           (p[4] == 'l' || p[4] == 'L');
}

// The encoding named by the declaration opening at p; empty when it names none.
std::string declaredEncoding(const char* p) {
    const char* end = std::strchr(p, '>');
    const char* name = std::strstr(p, "encoding");
    if (!name || (end && name > end)) {
        return std::string();
    }
    const char* value = skipSpace(name + std::strlen("encoding"));
    if (*value != '=') {
        return std::string();
    }
    value = skipSpace(value + 1);
    const char quote = *value;
    const char* close = quote == '"' || quote == '\'' ? std::strchr(value + 1, quote) : nullptr;
    return close ? std::string(value + 1, close) : std::string();
}

bool readsAsUtf8(const char* text) {
    if (startsWith(text, kUtf8ByteOrderMark)) {
        return true;
    }
    const char* p = skipSpace(text);
    if (!isDeclarationStart(p)) {
        return false;
    }
    const std::string encoding = declaredEncoding(p);
    return encoding.empty() || equalsIgnoringCase(encoding, "utf-8") || equalsIgnoringCase(encoding, "utf8");
}

// The bytes one well-formed UTF-8 sequence starting at p takes (overlong forms, surrogates and
// code points beyond U+10FFFF are not well-formed); 0 when none starts there.
std::size_t utf8SequenceLength(const unsigned char* p, std::size_t left) {
    if (p[0] < 0x80) {
        return 1;
    }
    // The range the second byte must fall in narrows for the leads that could start a sequence
    // outside what UTF-8 allows.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length = 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        low = p[0] == 0xE0 ? 0xA0 : 0x80;
        high = p[0] == 0xED ? 0x9F : 0xBF;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        low = p[0] == 0xF0 ? 0x90 : 0x80;
        high = p[0] == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (left < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool isExcludedControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// XML holds its documents to these before anything else: a text with a byte that is not part of
// well-formed UTF-8 (when it reads as UTF-8) or with a control character XML excludes is not an
// XML document, and TinyXML would step over such bytes by the lengths their leads announce.
bool checkCharacters(const std::vector<char>& text, std::size_t size, bool utf8, std::string& error) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = utf8 ? utf8SequenceLength(bytes + at, size - at) : 1;
        if (length == 0) {
            error = "not well-formed XML: invalid UTF-8 at offset " + std::to_string(at);
            return false;
        }
        // U+FFFE and U+FFFF are no characters.
        if (length == 3 && bytes[at] == 0xEF && bytes[at + 1] == 0xBF && bytes[at + 2] >= 0xBE) {
            error = "not well-formed XML: U+FFFE or U+FFFF at offset " + std::to_string(at);
            return false;
        }
        if (isExcludedControl(bytes[at])) {
            char code[8];
            std::snprintf(code, sizeof(code), "0x%02X", bytes[at]);
            error = std::string("not well-formed XML: control character ") + code + " at offset " +
                    std::to_string(at);
            return false;
        }
        at += length;
    }
    return true;
}

enum class WideEncoding { None, Utf16LittleEndian, Utf16BigEndian, Utf32 };

bool startsWithBytes(const std::vector<char>& text, const char* prefix, std::size_t length) {
    return text.size() >= length && std::memcmp(text.data(), prefix, length) == 0;
}

// By the byte order mark, or by how "<?" of a declaration comes out, as XML's own guide to
// detecting encodings does it.
WideEncoding wideEncodingOf(const std::vector<char>& text, std::size_t& skip) {
    skip = 0;
    if (startsWithBytes(text, "\x00\x00\xFE\xFF", 4) || startsWithBytes(text, "\xFF\xFE\x00\x00", 4) ||
        startsWithBytes(text, "\x00\x00\x00<", 4) || startsWithBytes(text, "<\x00\x00\x00", 4)) {
        return WideEncoding::Utf32;
    }
    if (startsWithBytes(text, "\xFF\xFE", 2) || startsWithBytes(text, "\xFE\xFF", 2)) {
        skip = 2;
        return text[0] == '\xFF' ? WideEncoding::Utf16LittleEndian : WideEncoding::Utf16BigEndian;
    }
    if (startsWithBytes(text, "<\x00?\x00", 4)) {
        return WideEncoding::Utf16LittleEndian;
    }
    if (startsWithBytes(text, "\x00<\x00?", 4)) {
        return WideEncoding::Utf16BigEndian;
    }
    return WideEncoding::None;
}

void appendUtf8(std::vector<char>& out, unsigned long code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 text from skip on as UTF-8 behind a UTF-8 byte order mark, which then decides the
// reading whatever the declaration names.
bool utf16ToUtf8(std::vector<char>& text, std::size_t skip, bool bigEndian, std::string& error) {
    if ((text.size() - skip) % 2 != 0) {
        error = "not well-formed XML: UTF-16 text of an odd number of bytes";
        return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    auto unitAt = [&](std::size_t at) {
        return bigEndian ? (bytes[at] << 8 | bytes[at + 1]) : (bytes[at + 1] << 8 | bytes[at]);
    };
    std::vector<char> utf8(kUtf8ByteOrderMark, kUtf8ByteOrderMark + 3);
    utf8.reserve(3 + (text.size() - skip) / 2 * 3);
    for (std::size_t at = skip; at < text.size(); at += 2) {
        unsigned long code = unitAt(at);
        if (code >= 0xD800 && code <= 0xDFFF) {
            const bool paired =
                code < 0xDC00 && at + 3 < text.size() && unitAt(at + 2) >= 0xDC00 && unitAt(at + 2) <= 0xDFFF;
            if (!paired) {
                error = "not well-formed XML: unpaired UTF-16 surrogate at offset " + std::to_string(at);
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(at + 2) - 0xDC00);
            at += 2;
        }
        appendUtf8(utf8, code);
    }
    text.swap(utf8);
    return true;
}

// Wide encodings become UTF-8 here, so that the rest of the path reads bytes.
bool narrow(std::vector<char>& text, std::string& error) {
    std::size_t skip = 0;
    switch (wideEncodingOf(text, skip)) {
        case WideEncoding::Utf32:
            error = "UTF-32 text is not supported";
            return false;
        case WideEncoding::Utf16LittleEndian:
            return utf16ToUtf8(text, skip, false, error);
        case WideEncoding::Utf16BigEndian:
            return utf16ToUtf8(text, skip, true, error);
        case WideEncoding::None:
            break;
    }
    return true;
}

bool refuse(TiXmlDocument& doc, int errorId) {
    doc.SetError(errorId, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
}

bool tooLarge(const XmlLimits& limits, TiXmlDocument& doc, std::string& error) {
    error = "document larger than " + std::to_string(limits.maxBytes) + " bytes";
    return refuse(doc, TiXmlBase::TIXML_ERROR);
}

// text holds the document as it came, without a terminator.
bool parseText(std::vector<char>& text, const XmlLimits& limits, TiXmlDocument& doc, std::string& error) {
    if (!narrow(text, error)) {
        return refuse(doc, TiXmlBase::TIXML_ERROR);
    }
    const std::size_t size = text.size();
    const std::size_t zero = std::find(text.begin(), text.end(), '\0') - text.begin();
    if (zero < size) {
        error = "not a text file: a zero byte at offset " + std::to_string(zero);
        return refuse(doc, TiXmlBase::TIXML_ERROR_EMBEDDED_NULL);
    }
    text.resize(size + kTerminatorPadding, '\0');
    const bool utf8 = readsAsUtf8(text.data());
    if (!checkCharacters(text, size, utf8, error)) {
        return refuse(doc, TiXmlBase::TIXML_ERROR);
    }
    const TiXmlEncoding encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
    int errorId = TiXmlBase::TIXML_NO_ERROR;
    if (!XmlPrescan::check(text.data(), limits, error, errorId)) {
        // Callers that report the parser's error number (the positioning answer) keep one.
        doc.SetError(errorId, nullptr, nullptr, encoding);
        return false;
    }
    doc.Parse(text.data(), nullptr, encoding);
    if (doc.Error()) {
        error = std::string("not well-formed XML: ") + doc.ErrorDesc() + " at line " +
                std::to_string(doc.ErrorRow()) + ", column " + std::to_string(doc.ErrorCol());
        return false;
    }
    return true;
}

}  // namespace

bool XmlLoader::parse(const char* data, std::size_t size, const XmlLimits& limits, TiXmlDocument& doc,
                      std::string& error) {
    doc.Clear();
    doc.ClearError();
    if (size > limits.maxBytes) {
        return tooLarge(limits, doc, error);
    }
    std::vector<char> text(data, data + size);
    return parseText(text, limits, doc, error);
}

bool XmlLoader::load(IO::InputStream& stream, const XmlLimits& limits, TiXmlDocument& doc,
                     std::string& error) {
    doc.Clear();
    doc.ClearError();
    std::vector<char> text;
    if (IO::BoundedReader::readAll(stream, limits.maxBytes, text) == IO::BoundedReader::TooLong) {
        return tooLarge(limits, doc, error);
    }
    return parseText(text, limits, doc, error);
}

}  // namespace Util
