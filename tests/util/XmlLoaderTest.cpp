// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/InputStream.h"
#include "util/XmlLimits.h"
#include "util/XmlLoader.h"

using Util::XmlLimits;
using Util::XmlLoader;

namespace {

std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Each attribute gets its index as name suffix and value. For example, attributes(2) gives `
// a0="0" a1="1"`.
std::string attributes(int count) {
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    return all;
}

XmlLimits small() {
    // The refusal messages below show these limits: 4096 bytes, 4 levels of nesting, 3 attributes
    // per element and 20 nodes.
    return XmlLimits{4096, 4, 3, 20};
}

// A stream that claims far more than it holds, as a zip entry with a lying header or a split
// package's parts do; it remembers the largest read asked of it.
class ClaimingStream : public IO::InputStream {
public:
    ClaimingStream(const std::string& content, long long claimed) : content(content), claimed(claimed) {}

    // The claim shrinks only as data is read, so it stays far above what remains.
    long long available() override { return claimed - position; }
    // At most the bytes that are really left are copied, and the read returns 0 at the end of the
    // content. The largest length ever asked for is remembered.
    int read(void* buffer, int length) override {
        largestRequest = std::max(largestRequest, length);
        const int left = static_cast<int>(content.size()) - static_cast<int>(position);
        const int count = std::max(0, std::min(left, length));
        content.copy(static_cast<char*>(buffer), count, position);
        position += count;
        return count;
    }
    long long tell() override { return position; }
    // Seeking is ignored, so only sequential reads work on this stream.
    void seek(long long, KDfileSeekOrigin) override {}

    int largestRequest = 0;

private:
    std::string content;
    long long claimed;
    std::size_t position = 0;
};

// The text is passed as pointer and length, so the loader must not depend on a terminator.
bool parse(const std::string& text, const XmlLimits& limits, TiXmlDocument& doc, std::string& error) {
    return XmlLoader::parse(text.data(), text.size(), limits, doc, error);
}

}  // namespace

TEST(XmlLoaderTest, EachLimitRefusesTheDocumentThatPassesIt) {
    const struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {repeat("<a>", 5) + repeat("</a>", 5), "elements nested deeper than 4 levels"},
        {"<a" + attributes(4) + "/>", "element <a> has more than 3 attributes"},
        {"<r>" + repeat("<b/>", 20) + "</r>", "more than 20 nodes"},
        {"<r>" + std::string(4096, ' ') + "</r>", "document larger than 4096 bytes"},
    };
    // Each refused document must leave the TiXmlDocument with no root element and in an error
    // state.
    for (const auto& c : refused) {
        TiXmlDocument doc;
        std::string error;
        EXPECT_FALSE(parse(c.text, small(), doc, error)) << c.text.substr(0, 60);
        EXPECT_EQ(c.reason, error);
        EXPECT_EQ(nullptr, doc.RootElement());
        EXPECT_EQ(TiXmlBase::TIXML_ERROR, doc.ErrorId());
    }
    // Each text sits at or just under a limit that its refused twin exceeds. Four levels pass
    // where five fail, three attributes pass where four fail, and 18 children pass where 20 fail.
    // The 4089 spaces plus "<r>" and "</r>" make exactly 4096 bytes, while 4096 spaces make 4103.
    const std::string atTheLimits[] = {
        repeat("<a>", 4) + repeat("</a>", 4),
        "<a" + attributes(3) + "/><!-- one more node -->",
        "<r>" + repeat("<b/>", 18) + "</r>",
        "<r>" + std::string(4089, ' ') + "</r>",
    };
    for (const std::string& text : atTheLimits) {
        TiXmlDocument doc;
        std::string error;
        EXPECT_TRUE(parse(text, small(), doc, error)) << text.substr(0, 60) << ": " << error;
    }
}

// The 40,000 attributes would cost TinyXML's pairwise duplicate check some 16 s; the stray end
// tags before the root are nodes of their own to TinyXML, and the 200,000 open elements after
// them overflowed its recursion.
TEST(XmlLoaderTest, HostileDocumentsAreRefusedBeforeTheParserSeesThem) {
    const struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {"<r" + attributes(40000) + "/>", "element <r> has more than 32 attributes"},
        {repeat("</x>", 200000) + repeat("<a>", 200000),
         "not well-formed XML: end tag </x> without a start tag"},
        {repeat("<a>", 200000), "elements nested deeper than 256 levels"},
        {"<r>" + repeat("<b/>", 200001) + "</r>", "more than 200000 nodes"},
    };
    for (const auto& c : refused) {
        TiXmlDocument doc;
        std::string error;
        // The messages show the limits these loader settings use: 32 attributes, 256 levels and
        // 200000 nodes.
        EXPECT_FALSE(parse(c.text, XmlLimits::forAnswers(), doc, error)) << c.text.substr(0, 60);
        EXPECT_EQ(c.reason, error);
    }
}

// Markup the walk could read otherwise than TinyXML does is refused, so that nothing the walk
// counted less can reach the parser.
TEST(XmlLoaderTest, MarkupReadAmbiguouslyIsRefusedAndPlainMarkupIsRead) {
    const struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {"", "no element"},
        {"<a/>trailing", "text outside the root element"},
        {"<a x=1/>", "attribute value not in quotes"},
        {"<a x='1/>", "attribute value never ends"},
        {"<a></b>", "end tag </b> does not close <a>"},
        {"<a><b>", "element <b> is never closed"},
        {"< a/>", "'<' not followed by an element name"},
        {"<?xml version=\"1 0\"?><a/>", "processing instruction with a quoted value"},
        {"<?xml foo='a version=\"b'?><a/>", "processing instruction with a quoted value"},
        {"<a><!-- never closed </a>", "comment never ends"},
    };
    for (const auto& c : refused) {
        TiXmlDocument doc;
        std::string error;
        EXPECT_FALSE(parse(c.text, XmlLimits::forAnswers(), doc, error)) << c.text;
        // The reason only has to appear within the error, which may carry more text.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.text << ": " << error;
    }

    TiXmlDocument doc;
    std::string error;
    // The accepted document mixes a byte-order mark, a declaration, a DOCTYPE without a subset and
    // a processing instruction. It also has an attribute holding '>' inside quotes, character
    // references, CDATA, a comment, an element and text.
    const std::string plain =
        "\xEF\xBB\xBF<?xml version='1.0' encoding=\"UTF-8\"?>\n<!DOCTYPE r>\n<?pi data?>"
        "<r a = 'x>y' b=\"&lt;/r>&#x4A;&#74;\"><![CDATA[<c>]]><!-- <d> --><e/>t &amp; u</r>\n";
    ASSERT_TRUE(parse(plain, XmlLimits::forAnswers(), doc, error)) << error;
    const TiXmlElement* root = doc.RootElement();
    EXPECT_STREQ("x>y", root->Attribute("a"));
    // The hex and decimal references are expected to give the same character.
    EXPECT_STREQ("</r>JJ", root->Attribute("b"));
    EXPECT_NE(nullptr, root->FirstChildElement("e"));
    // The markup inside CDATA stays text, so no element c is made of it.
    EXPECT_EQ(nullptr, root->FirstChildElement("c"));
}

// TinyXML reads each of these without complaint, taking undefined entities and stray '&' as
// text, or only the first of two roots; XML forbids them, and every reader refuses them.
TEST(XmlLoaderTest, DocumentsThatAreNotWellFormedAreRefused) {
    const struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {"<r>&nbsp;</r>", "undefined entity &nbsp;"},
        {"<r a='&copy;'/>", "undefined entity &copy;"},
        {"<r>fish & chips</r>", "'&' that starts no reference"},
        {"<r>&amp</r>", "'&' that starts no reference"},
        {"<r>&#0;</r>", "malformed character reference"},
        {"<r>&#xD800;</r>", "malformed character reference"},
        {"<r>&#x110000;</r>", "malformed character reference"},
        {"<r>&#12</r>", "malformed character reference"},
        {"<r>&#X41;</r>", "malformed character reference"},
        {"<r a='<'/>", "'<' inside an attribute value"},
        {"<r/><r/>", "a second root element <r>"},
        {"<r/><![CDATA[x]]>", "CDATA section outside the root element"},
        {"<r><!-- a -- b --></r>", "\"--\" inside a comment"},
        {"<r><!-- a ---></r>", "\"--\" inside a comment"},
        {"<r>a ]]> b</r>", "\"]]>\" in text"},
        {"<r><!ELEMENT r ANY></r>", "markup declaration outside a DOCTYPE"},
        {"<!-- c --><?xml version=\"1.0\"?><r/>", "XML declaration not at the start"},
        {"<r/><!DOCTYPE r>", "DOCTYPE after the root element or a second one"},
        {"<!DOCTYPE r SYSTEM \"a>b\"><r/>", "'>' inside a quoted name of the DOCTYPE"},
        // Entities declared here would stay unexpanded in TinyXML's reading, or multiply the text.
        {"<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>",
         "DOCTYPE with an internal subset (entity or markup declarations) is not supported"},
        {std::string("<r>\0</r>", 8), "not a text file: a zero byte at offset 3"},
        {"<r>\x01</r>", "control character 0x01 at offset 3"},
        {"\xEF\xBB\xBF<r>\xEF\xBF\xBF</r>", "U+FFFE or U+FFFF at offset 6"},
    };
    for (const auto& c : refused) {
        TiXmlDocument doc;
        std::string error;
        EXPECT_FALSE(parse(c.text, XmlLimits::forAnswers(), doc, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.text << ": " << error;
        EXPECT_EQ(nullptr, doc.RootElement()) << c.text;
        EXPECT_TRUE(doc.Error()) << c.text;
    }
}

// Overlong forms, surrogates, code points beyond U+10FFFF, stray continuation bytes and sequences
// cut short are not UTF-8; a byte-per-character document may hold any of these bytes.
TEST(XmlLoaderTest, MalformedUtf8IsRefusedWhereTheDocumentReadsAsUtf8) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Each sequence follows the 38-byte declaration and "<r>", so the error points at offset 41
    // whichever sequence it is.
    for (const char* bytes : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xFF",
                              "\xC3", "\xE2\x82"}) {
        TiXmlDocument doc;
        std::string error;
        const std::string text = declaration + "<r>" + bytes + "</r>";
        EXPECT_FALSE(parse(text, XmlLimits::forAnswers(), doc, error)) << text;
        EXPECT_EQ("not well-formed XML: invalid UTF-8 at offset 41", error);

        // The same bytes are accepted under a single-byte encoding.
        const std::string latin1 =
            std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>") + bytes + "</r>";
        EXPECT_TRUE(parse(latin1, XmlLimits::forAnswers(), doc, error)) << error;
    }
    TiXmlDocument doc;
    std::string error;
    // Well-formed sequences of two, three and four bytes are accepted.
    const std::string wellFormed = declaration + "<r>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD</r>";
    EXPECT_TRUE(parse(wellFormed, XmlLimits::forAnswers(), doc, error)) << error;
}

// UTF-16 with either byte order, marked or announced by its declaration alone, reads as the same
// document in UTF-8 would; UTF-32 is refused by name.
TEST(XmlLoaderTest, Utf16DocumentsReadAsTheirUtf8Twins) {
    const std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u00E9\">\u20AC \U0001F600</r>";
    // The code units are written in the chosen byte order, with or without a byte-order mark. A
    // character outside the basic plane stays two units.
    const auto encode = [&text](bool bigEndian, bool marked) {
        std::string bytes = marked ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    for (bool bigEndian : {false, true}) {
        for (bool marked : {false, true}) {
            TiXmlDocument doc;
            std::string error;
            ASSERT_TRUE(parse(encode(bigEndian, marked), XmlLimits::forAnswers(), doc, error)) << error;
            // Attribute and text come out as UTF-8, whichever byte order or marking was used.
            EXPECT_STREQ("\xC3\xA9", doc.RootElement()->Attribute("a"));
            EXPECT_STREQ("\xE2\x82\xAC \xF0\x9F\x98\x80", doc.RootElement()->GetText());
        }
    }
    const struct {
        std::string text;
        const char* reason;
    } refused[] = {
        {encode(false, true) + "x", "UTF-16 text of an odd number of bytes"},
        {std::string("\xFF\xFE<\0r\0>\0\x00\xDC<\0/\0r\0>\0", 18), "unpaired UTF-16 surrogate at offset 8"},
        {std::string("\xFF\xFE\0\0<\0\0\0", 8), "UTF-32 text is not supported"},
        {std::string("<\0\0\0r\0\0\0", 8), "UTF-32 text is not supported"},
    };
    for (const auto& c : refused) {
        TiXmlDocument doc;
        std::string error;
        EXPECT_FALSE(parse(c.text, XmlLimits::forAnswers(), doc, error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// A lead byte at the very end announces bytes the text does not have; TinyXML steps over them
// past the terminator unless the text is padded (an over-read that ASan and valgrind see).
TEST(XmlLoaderTest, TextEndingInsideAUtf8SequenceFailsCleanly) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (const std::string& text :
         {declaration + "<x a=\"\xF0", declaration + "<x>\xF0", std::string("\xEF\xBB\xBF<x>\xE2\x82")}) {
        // The vector holds exactly the text's bytes. A std::string would keep a terminator after
        // them that the loader must not need.
        std::vector<char> exact(text.begin(), text.end());
        TiXmlDocument doc;
        std::string error;
        EXPECT_FALSE(XmlLoader::parse(exact.data(), exact.size(), XmlLimits::forAnswers(), doc, error));
        EXPECT_NE(std::string::npos, error.find("not well-formed XML")) << error;
    }
}

TEST(XmlLoaderTest, StreamsAreReadAsTheyDeliverNotAsTheyClaim) {
    const std::string text = "<r><a>1</a></r>";
    // The claim is beyond the int range while only 15 bytes exist. The load must still succeed,
    // reading in requests of at most 64 KiB.
    ClaimingStream honestEnough(text, 2200680000LL);
    TiXmlDocument doc;
    std::string error;
    ASSERT_TRUE(XmlLoader::load(honestEnough, XmlLimits::forAnswers(), doc, error)) << error;
    EXPECT_STREQ("1", doc.RootElement()->FirstChildElement("a")->GetText());
    EXPECT_LE(honestEnough.largestRequest, 64 * 1024);

    // The claim here matches the content, and the limit is 4096 bytes. Reading stops by 4097
    // bytes, one past the limit, which is enough to know the document is too large.
    ClaimingStream tooLong("<r>" + std::string(5000, ' ') + "</r>", 5007);
    EXPECT_FALSE(XmlLoader::load(tooLong, small(), doc, error));
    EXPECT_EQ("document larger than 4096 bytes", error);
    EXPECT_LE(tooLong.tell(), 4097);

    // A length field of 128 MiB that available() confirms, over three bytes of data.
    std::string out = "kept";
    // available() is set to cover the length field plus the claimed length, so a size check alone
    // passes. Only the actual reads can show the data is short.
    ClaimingStream claimedString(std::string("\x00\x00\x00\x08", 4) + "abc", 4 + 0x08000000LL);
    EXPECT_FALSE(claimedString.readString(out));
    // The failed read leaves the output string empty rather than keeping "kept".
    EXPECT_EQ("", out);
    EXPECT_LE(claimedString.largestRequest, 64 * 1024);
}
