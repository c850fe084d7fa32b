// SPDX-License-Identifier: Apache-2.0
#include "util/impl/XmlPrescan.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

namespace Util {

namespace {

// Only these four bytes count as blank; a form feed or a non-breaking space outside the root
// element is refused as text.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// TinyXML's letters: ASCII letters, '_' and every byte from 127 up.
bool startsName(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_' || byte >= 127;
}

bool continuesName(char c) {
    return startsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// A byte a quoted value of a processing instruction may hold: TinyXML reads the quotes of
// some declaration attributes and steps over the others word by word, so a value that holds
// no space, quote or angle bracket is where both readings meet again at the same '>'.
bool isPlainValueByte(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 127 up fail here, so a quoted value holding non-ASCII text makes the instruction
    // be refused.
    return byte > ' ' && byte < 127 && c != '"' && c != '\'' && c != '<' && c != '>';
}

// The value of c as a digit of a decimal or hexadecimal number; -1 when it is none.
int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Surrogates and U+FFFE/U+FFFF are excluded, so "&#xD800;" and "&#xFFFF;" are refused as well as
// "&#0;".
bool isXmlCharacter(unsigned long code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

struct Name {
    const char* start;
    std::size_t length;
};

// Walks the zero-terminated text once with p as its cursor, keeping the open start tags on a
// stack; each routine either moves p past what it accepted or calls fail or overLimit, which store
// the reason and TinyXML error id in the caller's variables and return false, so the first fault
// ends run.
class Walker {
public:
    Walker(const char* text, const XmlLimits& limits, std::string& error, int& errorId)
        : p(text),
          limits(limits),
          error(error),
          errorId(errorId),
          nodes(0),
          sawElement(false),
          sawMarkup(false),
          sawDoctype(false) {}

    bool run() {
        skipByteOrderMark();
        while (*p != '\0') {
            if (*p == '<') {
                if (!markup()) {
                    return false;
                }
            } else if (!open.empty()) {
                if (!text()) {
                    return false;
                }
            } else if (isBlank(*p)) {
                ++p;
            } else {
                // "<a/>x" fails with TIXML_ERROR_DOCUMENT_TOP_ONLY since an element was already
                // seen, while "x<a/>" fails with TIXML_ERROR_DOCUMENT_EMPTY.
                return fail("text outside the root element", sawElement
                                                                 ? TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY
                                                                 : TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
            }
        }
        if (!open.empty()) {
            return fail("element <" + nameText(open.back()) + "> is never closed",
                        TiXmlBase::TIXML_ERROR_READING_END_TAG);
        }
        return sawElement || fail("no element", TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    }

private:
    void skipByteOrderMark() {
        // strncmp stops at the first differing byte, so a text shorter than three bytes is
        // compared without reading past its zero.
        if (std::strncmp(p, "\xEF\xBB\xBF", 3) == 0) {
            p += 3;
        }
    }

    bool markup() {
        // Captured before sawMarkup is set; since run only skips blanks outside the root, first is
        // true just for markup preceded by nothing but blanks and the byte order mark.
        const bool first = !sawMarkup;
        sawMarkup = true;
        if (starts("<!--")) {
            return comment() && addNode();
        }
        if (starts("<![CDATA[")) {
            if (open.empty()) {
                return fail("CDATA section outside the root element", TiXmlBase::TIXML_ERROR_PARSING_CDATA);
            }
            // 9 is the length of "<![CDATA[", so the search for "]]>" starts after the opener.
            return skipPast(9, "]]>", "CDATA section", TiXmlBase::TIXML_ERROR_PARSING_CDATA) && addNode();
        }
        if (starts("<?")) {
            return instruction(first) && addNode();
        }
        if (starts("<!DOCTYPE")) {
            return doctype() && addNode();
        }
        // Comments, CDATA and DOCTYPE are tested above, so this catches every other "<!" form.
        if (starts("<!")) {
            return fail("markup declaration outside a DOCTYPE", TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN);
        }
        // Tested before startTag, which assumes a name follows the '<'.
        if (starts("</")) {
            return endTag();
        }
        return startTag();
    }

    bool text() {
        for (; *p != '\0' && *p != '<'; ++p) {
            if (*p == '&' && !reference()) {
                return false;
            }
            // Checked after reference(), which leaves p on the ';' of a reference, so the check
            // never starts inside one.
            if (starts("]]>")) {
                return fail("\"]]>\" in text", TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE);
            }
        }
        return addNode();
    }

    // XML forbids "--" inside a comment; TinyXML reads it, and its reading of "--->" differs.
    bool comment() {
        const char* body = p + 4;
        // Searching from p + 4 keeps the opener's own dashes from closing it: "<!-->" finds no
        // end.
        if (!skipPast(4, "-->", "comment", TiXmlBase::TIXML_ERROR_PARSING_COMMENT)) {
            return false;
        }
        // p now stands after "-->", so p - 3 is its first dash; "<!-- a --->" finds its end at the
        // last three bytes, giving content " a -", which ends in '-' and is refused.
        const std::string content(body, p - 3);
        if (content.find("--") != std::string::npos || (!content.empty() && content.back() == '-')) {
            return fail("\"--\" inside a comment", TiXmlBase::TIXML_ERROR_PARSING_COMMENT);
        }
        return true;
    }

    // A document type declaration is read for its name only. Its internal subset could declare
    // entities, which TinyXML would leave unexpanded in the text (and which could multiply it),
    // and TinyXML ends the declaration at the subset's first '>': such a document is refused
    // with that reason rather than read otherwise than its writer meant.
    bool doctype() {
        if (sawElement || sawDoctype) {
            return fail("DOCTYPE after the root element or a second one",
                        TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN);
        }
        sawDoctype = true;
        char quote = '\0';
        // The scan starts after the 9 bytes of "<!DOCTYPE"; a '[' inside quotes is ignored, so
        // SYSTEM "a[b].dtd" is accepted, but a quoted '>' is refused.
        for (const char* q = p + 9; *q != '\0'; ++q) {
            if (quote != '\0') {
                if (*q == quote) {
                    quote = '\0';
                } else if (*q == '>') {
                    return fail("'>' inside a quoted name of the DOCTYPE",
                                TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN);
                }
            } else if (*q == '"' || *q == '\'') {
                quote = *q;
            } else if (*q == '[') {
                return unsupported(
                    "DOCTYPE with an internal subset (entity or markup declarations) is not supported");
            } else if (*q == '>') {
                p = q + 1;
                return true;
            }
        }
        return fail("DOCTYPE never ends", TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN);
    }

    // One of the entity references XML predefines, or a character reference to a character XML
    // allows, at p; p then stands on its ';'. TinyXML keeps any other '&' as it is, so an
    // undefined entity such as "&nbsp;" would silently become part of a value.
    bool reference() {
        static const char* const kPredefined[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
        for (const char* entity : kPredefined) {
            if (starts(entity)) {
                // Minus one leaves p on the ';', where the caller's loop increment steps past it.
                p += std::strlen(entity) - 1;
                return true;
            }
        }
        if (starts("&#")) {
            return characterReference();
        }
        // "&amp" without its ';' falls through to here; its name is read but no ';' follows, so it
        // gets the "starts no reference" reason.
        const char* q = p + 1;
        const Name name = readNameAt(q);
        if (name.length > 0 && *q == ';') {
            return fail("undefined entity &" + nameText(name) + ";",
                        TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE);
        }
        return fail("'&' that starts no reference (write &amp;)",
                    TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE);
    }

    bool characterReference() {
        // Only a lower-case 'x' selects hex: "&#X41;" reads no decimal digit at 'X' and is
        // refused.
        const bool hex = p[2] == 'x';
        const char* q = p + (hex ? 3 : 2);
        unsigned long code = 0;
        int digits = 0;
        for (; digitValue(*q, hex) >= 0; ++q, ++digits) {
            code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digitValue(*q, hex));
            // Stops accumulating once code passes U+10FFFF, so long digit runs cannot overflow; q
            // then stands on a digit, not ';', and the check below refuses it.
            if (code > 0x10FFFF) {
                break;
            }
        }
        if (digits == 0 || *q != ';' || !isXmlCharacter(code)) {
            return fail("malformed character reference or one to a character XML excludes",
                        TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE);
        }
        p = q;
        return true;
    }

    bool startTag() {
        ++p;
        const Name name = readName();
        if (name.length == 0) {
            return fail("'<' not followed by an element name", TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN);
        }
        // The stack is empty after the root closed, so any later start tag is a second root.
        if (open.empty() && sawElement) {
            return fail("a second root element <" + nameText(name) + ">",
                        TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY);
        }
        // readName stops at the terminating zero; a text ending right after "<name" is refused
        // here.
        if (*p == '\0') {
            return fail("the text ends in the name <" + nameText(name),
                        TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME);
        }
        int attributes = 0;
        for (;;) {
            skipBlanks();
            if (*p == '>') {
                ++p;
                return openElement(name);
            }
            if (starts("/>")) {
                p += 2;
                sawElement = true;
                return addNode();
            }
            if (!attribute()) {
                return false;
            }
            // Counted after each accepted attribute: with maxAttributesPerElement 2 the third
            // attribute fails.
            if (++attributes > limits.maxAttributesPerElement) {
                return overLimit("element <" + nameText(name) + "> has more than " +
                                 std::to_string(limits.maxAttributesPerElement) + " attributes");
            }
        }
    }

    bool openElement(const Name& name) {
        // Checked before the push: with maxDepth 3 a fourth nested open element is refused, while
        // a self-closing element inside three open ones never reaches here and passes.
        if (static_cast<int>(open.size()) >= limits.maxDepth) {
            return overLimit("elements nested deeper than " + std::to_string(limits.maxDepth) + " levels");
        }
        open.push_back(name);
        sawElement = true;
        return addNode();
    }

    bool attribute() {
        // Blanks were skipped by startTag, so no name means a stray byte; '/' gets its own id
        // since only "/>" may follow it.
        if (readName().length == 0) {
            return *p == '/' ? fail("'/' not followed by '>'", TiXmlBase::TIXML_ERROR_PARSING_EMPTY)
                             : fail("malformed attribute", TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES);
        }
        skipBlanks();
        if (*p != '=') {
            return fail("attribute without '='", TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES);
        }
        ++p;
        skipBlanks();
        if (*p != '"' && *p != '\'') {
            return fail("attribute value not in quotes", TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES);
        }
        const char quote = *p;
        // Only the opening quote ends the value; the other quote kind is ordinary content.
        for (++p; *p != quote; ++p) {
            if (*p == '\0') {
                return fail("attribute value never ends", TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
            }
            if (*p == '<') {
                return fail("'<' inside an attribute value", TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES);
            }
            if (*p == '&' && !reference()) {
                return false;
            }
        }
        ++p;
        if (*p == '\0') {
            return fail("the text ends in a start tag", TiXmlBase::TIXML_ERROR_PARSING_ELEMENT);
        }
        // Each attribute counts toward maxNodes as well as toward maxAttributesPerElement.
        return addNode();
    }

    bool endTag() {
        p += 2;
        const Name name = readName();
        skipBlanks();
        if (*p != '>') {
            return fail("malformed end tag", TiXmlBase::TIXML_ERROR_READING_END_TAG);
        }
        ++p;
        if (open.empty()) {
            return fail("end tag </" + nameText(name) + "> without a start tag",
                        TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN);
        }
        // Compared byte for byte, prefix included, so "</b:x>" does not close "<a:x>", and "</>"
        // (an empty name) closes nothing.
        const Name& expected = open.back();
        if (expected.length != name.length || std::memcmp(expected.start, name.start, name.length) != 0) {
            return fail("end tag </" + nameText(name) + "> does not close <" + nameText(expected) + ">",
                        TiXmlBase::TIXML_ERROR_READING_END_TAG);
        }
        open.pop_back();
        return true;
    }

    // The XML declaration may only open the document (after blanks, which TinyXML skips too).
    bool instruction(bool first) {
        const char* q = p + 2;
        const Name target = readNameAt(q);
        // The case-folding match takes "XML" and "Xml" too; the length of 3 leaves
        // "<?xml-stylesheet ...?>" alone, since '-' continues the name.
        if (!first && target.length == 3 && (target.start[0] | 0x20) == 'x' &&
            (target.start[1] | 0x20) == 'm' && (target.start[2] | 0x20) == 'l' &&
            (isBlank(*q) || *q == '?')) {
            return fail("XML declaration not at the start of the document",
                        TiXmlBase::TIXML_ERROR_PARSING_DECLARATION);
        }
        char quote = '\0';
        // This loop's q shadows the one above and restarts after "<?"; it ends at the first '>'
        // outside quotes, so encoding="UTF-8" passes while a quoted value with a space is refused.
        for (const char* q = p + 2; *q != '\0'; ++q) {
            if (quote != '\0') {
                if (*q == quote) {
                    quote = '\0';
                } else if (!isPlainValueByte(*q)) {
                    return fail("processing instruction with a quoted value of spaces, quotes or brackets",
                                TiXmlBase::TIXML_ERROR_PARSING_DECLARATION);
                }
            } else if (*q == '"' || *q == '\'') {
                quote = *q;
            } else if (*q == '>') {
                p = q + 1;
                return true;
            }
        }
        return fail("processing instruction never ends", TiXmlBase::TIXML_ERROR_PARSING_DECLARATION);
    }

    Name readName() { return readNameAt(p); }

    // The name at q, which then stands after it.
    static Name readNameAt(const char*& q) {
        // When the first byte cannot start a name the length is 0 and q is left unchanged: "1abc"
        // reads as no name.
        const char* start = q;
        if (startsName(*q)) {
            while (continuesName(*q)) {
                ++q;
            }
        }
        return Name{start, static_cast<std::size_t>(q - start)};
    }

    void skipBlanks() {
        while (isBlank(*p)) {
            ++p;
        }
    }

    bool skipPast(std::size_t opening, const char* marker, const char* what, int unendedError) {
        // strstr searches only up to the text's terminating zero.
        const char* found = std::strstr(p + opening, marker);
        if (!found) {
            return fail(std::string(what) + " never ends", unendedError);
        }
        p = found + std::strlen(marker);
        return true;
    }

    bool addNode() {
        // Every element, attribute, text run, comment, CDATA section, instruction and DOCTYPE
        // counts, end tags do not: with maxNodes 100 the 101st fails.
        if (++nodes > limits.maxNodes) {
            return overLimit("more than " + std::to_string(limits.maxNodes) + " nodes");
        }
        return true;
    }

    bool starts(const char* prefix) const { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

    static std::string nameText(const Name& name) { return std::string(name.start, name.length); }

    bool fail(const std::string& reason, int tinyXmlError) {
        // The prefix sets well-formedness faults apart from limit and unsupported refusals, whose
        // reasons overLimit stores bare.
        error = "not well-formed XML: " + reason;
        errorId = tinyXmlError;
        return false;
    }

    // The text may be well-formed; TinyXML's generic error stands for the refusal.
    bool overLimit(const std::string& reason) {
        error = reason;
        errorId = TiXmlBase::TIXML_ERROR;
        return false;
    }

    bool unsupported(const std::string& reason) { return overLimit(reason); }

    const char* p;
    const XmlLimits& limits;
    std::string& error;
    int& errorId;
    std::size_t nodes;
    bool sawElement;
    // Any markup so far, which the XML declaration may not follow.
    bool sawMarkup;
    bool sawDoctype;
    // Names point into the checked text, so they stay valid only for this walk.
    std::vector<Name> open;
};

}  // namespace

bool XmlPrescan::check(const char* text, const XmlLimits& limits, std::string& error, int& errorId) {
    // A fresh Walker per call, so no state carries over between checks; the text is read up to its
    // first zero byte.
    return Walker(text, limits, error, errorId).run();
}

}  // namespace Util
