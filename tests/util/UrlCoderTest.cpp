// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/UrlCoder.h"
#include "util/UrlEncoding.h"

using Util::UrlCoder;

TEST(UrlCoderTest, EncodesSpaceAsPlusAndAllButTheUnreservedSetAsUpperCaseHexAtAnyLength) {
    // A space becomes '+', and each reserved character becomes '%' with two upper-case hex digits,
    // the '%' and '+' included.
    EXPECT_EQ("a+b%26c%3D%2F%3F%25%2B", UrlCoder::urlEncodeString("a b&c=/?%+"));
    EXPECT_EQ("%C3%A4%FF%0A", UrlCoder::urlEncodeString("\xC3\xA4\xFF\n"));
    const std::string unreserved = "azAZ09-_.!~*'()";
    // The unreserved set passes through unchanged.
    EXPECT_EQ(unreserved, UrlCoder::urlEncodeString(unreserved));
    // Longer than the stack buffer once escaped.
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected += "%26";
    }
    // 100 '&' characters become 300 characters of output.
    EXPECT_EQ(expected, UrlCoder::urlEncodeString(std::string(100, '&')));
}

TEST(UrlCoderTest, EncodeStopsAtAnEscapeThatDoesNotFit) {
    char out[6];
    // The size counts the terminator. With 5, "ab" plus the 3-character escape would need 6, so
    // the whole escape is left out. With 2, only "a" and the terminator fit. With 6, all 5
    // characters and the terminator fit.
    EXPECT_EQ(2u, Util::UrlEncode("ab&", out, 5));
    EXPECT_STREQ("ab", out) << "an escape is never cut in half";
    EXPECT_EQ(1u, Util::UrlEncode("ab&", out, 2));
    EXPECT_STREQ("a", out);
    EXPECT_EQ(0u, Util::UrlEncode("ab&", out, 0));
    EXPECT_EQ(5u, Util::UrlEncode("ab&", out, 6));
    EXPECT_STREQ("ab%26", out);
}

TEST(UrlCoderTest, DecodesEscapesOfEitherCaseAndMakesBrokenOnesQuestionMarks) {
    // Hex digits are read in either case.
    EXPECT_EQ("a b&c/\xff\xab", UrlCoder::urlDecodeString("a+b%26c%2f%FF%aB"));
    // A '%' without two hex digits becomes '?', and the characters after it are kept as text. In
    // "%%41" the first '%' gives '?' and "%41" is then decoded normally.
    EXPECT_EQ("?zz", UrlCoder::urlDecodeString("%zz"));
    EXPECT_EQ("?4g", UrlCoder::urlDecodeString("%4g"));
    EXPECT_EQ("a?", UrlCoder::urlDecodeString("a%"));
    EXPECT_EQ("a?F", UrlCoder::urlDecodeString("a%F"));
    EXPECT_EQ("?A", UrlCoder::urlDecodeString("%%41"));
}

TEST(UrlCoderTest, DecodedZeroByteIsCountedAndKept) {
    std::vector<char> out(8, 'x');
    // The decoded zero byte is counted in the result of 3, and the terminator follows it at index
    // 3.
    EXPECT_EQ(3u, Util::UrlDecode("a%00b", out.data()));
    EXPECT_EQ(std::string("a\0b", 3), std::string(out.data(), 3));
    EXPECT_EQ('\0', out[3]);
    EXPECT_EQ(std::string("a\0b", 3), UrlCoder::urlDecodeString("a%00b"));
}

TEST(UrlCoderTest, EveryByteRoundTrips) {
    std::string all;
    // Every nonzero byte value is encoded and then decoded.
    for (int c = 1; c < 256; ++c) {
        all.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(all, UrlCoder::urlDecodeString(UrlCoder::urlEncodeString(all)));
}
