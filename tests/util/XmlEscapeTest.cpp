// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "util/XmlEscape.h"

namespace {

// Each case pairs the input text with its expected escaped form.
struct EscapeCase {
    const char* text;
    const char* expected;
};

class XmlEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(XmlEscapeTest, KeepsTheDocumentWellFormedInItsDeclaredEncoding) {
    EXPECT_EQ(GetParam().expected, Util::XmlEscape::escape(GetParam().text));
}

// Quote, ampersand, less-than and greater-than become entities. Well-formed multi-byte sequences
// become numeric references to their code point. Control characters other than tab and malformed
// sequences become &#xFFFD;, one per byte, so a bad sequence of two bytes gives two and one of
// three bytes gives three.
INSTANTIATE_TEST_SUITE_P(Texts, XmlEscapeTest,
                         ::testing::Values(EscapeCase{"plain text/path?x=1", "plain text/path?x=1"},
                                           EscapeCase{"\"a\" & <b>", "&quot;a&quot; &amp; &lt;b&gt;"},
                                           EscapeCase{"\xD0\x98\xD0\xB2", "&#x418;&#x432;"},
                                           EscapeCase{"\xF0\x9F\x98\x80", "&#x1F600;"},
                                           EscapeCase{"a\x01\tb", "a&#xFFFD;\tb"},
                                           EscapeCase{"\xFF", "&#xFFFD;"},
                                           EscapeCase{"\xC0\x80", "&#xFFFD;&#xFFFD;"},
                                           EscapeCase{"\xE2\x82", "&#xFFFD;&#xFFFD;"},
                                           EscapeCase{"\xED\xA0\x80x", "&#xFFFD;&#xFFFD;&#xFFFD;x"}));

}  // namespace
