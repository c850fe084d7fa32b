// SPDX-License-Identifier: Apache-2.0
// Bounded string calls and locale-independent number parsing of the platform.
#include <KD/kd.h>
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <string>

namespace {

// Tests the platform's bounded string calls against buffers that carry a trailing guard byte, and
// checks its number parsing for locale independence, 32-bit saturation and rounding. GuardedBuffer
// fills its usable bytes with '#' and puts kCanary after them, so a call that writes past its
// stated size is caught by canaryIntact, and text() reads back up to the first terminator. The
// strtof test switches LC_NUMERIC to a decimal-comma locale if one is installed and restores the
// previous locale on exit.
const char kCanary = '\x5a';

// A buffer of `length` usable bytes followed by a canary byte that no bounded
// call may touch.
struct GuardedBuffer {
    // length + 1 bytes, so the canary sits right after the usable area even when length is 0.
    explicit GuardedBuffer(KDsize length) : length(length), bytes(length + 1, '#') {
        bytes[length] = kCanary;
    }
    KDchar* data() { return &bytes[0]; }
    // Reads up to the first terminator, so a call that left the buffer unterminated would run into
    // the canary.
    std::string text() const { return std::string(bytes.c_str()); }
    bool canaryIntact() const { return bytes[length] == kCanary; }

    KDsize length;
    std::string bytes;
};

TEST(StringsTest, SprintfCutsShortWithinTheBufferAndReportsTheFullLength) {
    // "abcdef-1234" is 11 characters. Sizes up to 11 cut it to size minus one plus terminator
    // (size 5 gives "abcd"), 12 fits it exactly, and 0 writes nothing. The return is always the
    // full length, 11.
    for (KDsize length : {0u, 1u, 2u, 5u, 11u, 12u, 13u}) {
        SCOPED_TRACE(length);
        GuardedBuffer buffer(length);
        EXPECT_EQ(kdSprintf_s(buffer.data(), length, "%s-%d", "abcdef", 1234), 11);
        EXPECT_TRUE(buffer.canaryIntact());
        if (length > 0) {
            EXPECT_EQ(buffer.text(), std::string("abcdef-1234").substr(0, length - 1));
        }
    }
    EXPECT_EQ(kdSprintf_s(nullptr, 0, "%s", "sized"), 5);
}

TEST(StringsTest, StrcpyCopiesWhatFitsAndSaysWhetherAllDid) {
    GuardedBuffer exact(6);
    // Six bytes hold "hello" plus its terminator exactly, while five bytes keep "hell" and report
    // failure.
    EXPECT_EQ(kdStrcpy_s(exact.data(), 6, "hello"), 0);
    EXPECT_EQ(exact.text(), "hello");

    GuardedBuffer small(5);
    EXPECT_NE(kdStrcpy_s(small.data(), 5, "hello"), 0);
    EXPECT_EQ(small.text(), "hell");
    EXPECT_TRUE(small.canaryIntact());

    GuardedBuffer none(0);
    EXPECT_NE(kdStrcpy_s(none.data(), 0, "x"), 0);
    EXPECT_TRUE(none.canaryIntact());
}

TEST(StringsTest, StrncatAppendsAtMostWhatFitsAndWhatWasAllowed) {
    GuardedBuffer buffer(8);
    ASSERT_EQ(kdStrcpy_s(buffer.data(), 8, "ab"), 0);
    // At most 2 of "cdef" are appended, giving "abcd". Then only 3 of the 6 allowed bytes of
    // "efghij" fit before the terminator in 8 bytes, so the call reports failure with "abcdefg".
    EXPECT_EQ(kdStrncat_s(buffer.data(), 8, "cdef", 2), 0);
    EXPECT_EQ(buffer.text(), "abcd");
    EXPECT_NE(kdStrncat_s(buffer.data(), 8, "efghij", 6), 0);
    EXPECT_EQ(buffer.text(), "abcdefg");
    EXPECT_TRUE(buffer.canaryIntact());
    EXPECT_NE(kdStrncat_s(buffer.data(), 8, "x", 1), 0);
    EXPECT_EQ(buffer.text(), "abcdefg");

    // The buffer is all '#' with no terminator. The append fails, and the buffer afterwards reads
    // as three '#' followed by a terminator inside the four usable bytes.
    GuardedBuffer unterminated(4);
    EXPECT_NE(kdStrncat_s(unterminated.data(), 4, "x", 1), 0);
    EXPECT_EQ(unterminated.text(), "###");
    EXPECT_TRUE(unterminated.canaryIntact());
}

// Locale names under which the decimal separator is a comma, tried in turn;
// machines without any of them skip the part of the test that needs one.
const char* const kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"};

TEST(StringsTest, StrtofReadsAPointWhateverTheProcessLocale) {
    KDchar* end = nullptr;
    const char text[] = " -12.5e1xyz";
    // Leading space, then the 7 characters "-12.5e1", so parsing stops at offset 8 with the value
    // -125.
    EXPECT_FLOAT_EQ(kdStrtof(text, &end), -125.0f);
    EXPECT_EQ(end, text + 8);

    struct RestoreLocale {
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
        // The previous locale is saved when restore is built and put back by its destructor,
        // including when the test is skipped.
        std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    } restore;
    const char* comma = nullptr;
    for (const char* name : kCommaLocales) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = name;
            break;
        }
    }
    if (comma == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Under a comma locale the point must still be read as the decimal separator, and parsing
    // stops at the comma, four characters in.
    const char decimal[] = "0.25,5";
    EXPECT_FLOAT_EQ(kdStrtof(decimal, &end), 0.25f);
    EXPECT_EQ(end, decimal + 4);
}

TEST(StringsTest, StrtolSaturatesAtThirtyTwoBits) {
    KDchar* end = nullptr;
    EXPECT_EQ(kdStrtol("2147483647", &end, 10), INT_MAX);
    // Values past 2147483647 or below -2147483648 clamp to the 32-bit limits rather than wrapping.
    // In "  -42 rest" the end lands after "-42", at offset 5.
    EXPECT_EQ(kdStrtol("2147483648", &end, 10), INT_MAX);
    EXPECT_EQ(kdStrtol("-2147483649", &end, 10), INT_MIN);
    const char text[] = "  -42 rest";
    EXPECT_EQ(kdStrtol(text, &end, 10), -42);
    EXPECT_EQ(end, text + 5);
    EXPECT_EQ(kdStrtol("ff", nullptr, 16), 255);
    EXPECT_EQ(kdStrtol("0x1A", nullptr, 0), 26);
}

TEST(StringsTest, StrtoulWrapsNegativesAndSaturatesLikeThirtyTwoBitStrtoul) {
    EXPECT_EQ(kdStrtoul("4294967295", nullptr, 10), 4294967295u);
    EXPECT_EQ(kdStrtoul("4294967296", nullptr, 10), UINT_MAX);
    EXPECT_EQ(kdStrtoul("99999999999999999999999", nullptr, 10), UINT_MAX);
    // A negated value in range wraps modulo 2^32, so "-5" gives 4294967296 - 5 = 4294967291. A
    // magnitude above 32 bits, with or without the sign, saturates to UINT_MAX.
    EXPECT_EQ(kdStrtoul("-1", nullptr, 10), 4294967295u);
    EXPECT_EQ(kdStrtoul(" -5", nullptr, 10), 4294967291u);
    EXPECT_EQ(kdStrtoul("-4294967296", nullptr, 10), UINT_MAX);
    EXPECT_EQ(kdStrtoul("-18446744073709551615", nullptr, 10), UINT_MAX);
    EXPECT_EQ(kdStrtoul("-99999999999999999999999", nullptr, 10), UINT_MAX);
}

TEST(MathTest, InverseSquareRootAndRoundingHalfAwayFromZero) {
    EXPECT_FLOAT_EQ(kdInvsqrtf(4.0f), 0.5f);
    // Halves round away from zero in both directions, and atan2(1, -1) lies in the second quadrant
    // at 3π/4.
    EXPECT_FLOAT_EQ(kdRoundf(2.5f), 3.0f);
    EXPECT_FLOAT_EQ(kdRoundf(-2.5f), -3.0f);
    EXPECT_FLOAT_EQ(kdAtan2f(1.0f, -1.0f), 3.0f * KD_PI_F / 4.0f);
}

}  // namespace
