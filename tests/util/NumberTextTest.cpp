// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "support/ScopedLocale.h"
#include "util/NumberText.h"

using Util::NumberText;

namespace {

// Reinterprets a raw bit pattern as a float by copying its bytes, so the loop below can walk
// through the float encoding directly.
float floatOfBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

TEST(NumberTextTest, ShortestDecimalIsPlainAndTheCLibraryReadsTheSameFloatBack) {
    // Output never uses exponent notation, so 1e-7 is written out with seven decimal places.
    EXPECT_EQ("0.0000001", NumberText::shortestDecimal(1.0e-7f));
    EXPECT_EQ("-180", NumberText::shortestDecimal(-180.0f));
    // 52.520008 is the shortest text that reads back as the same float.
    EXPECT_EQ("52.520008", NumberText::shortestDecimal(52.520008f));
    // Whole numbers come out whole, as printf's "%.0f" writes them.
    EXPECT_EQ("340282346638528859811704183484516925440", NumberText::shortestDecimal(3.4028235e38f));
    EXPECT_EQ("0.000000000000000000000000000000000000000000001",
              NumberText::shortestDecimal(std::numeric_limits<float>::denorm_min()));

    // Finite floats of every exponent, both signs, against strtof.
    for (std::uint64_t bits = 0; bits < 0x7F800000u; bits += 40009) {
        // Each sampled pattern is tried with the sign bit both clear and set.
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const float value = floatOfBits(static_cast<std::uint32_t>(bits) | sign);
            const std::string text = NumberText::shortestDecimal(value);
            // Only a minus sign, a point and digits may appear: no exponent, no inf and no nan.
            ASSERT_EQ(std::string::npos, text.find_first_not_of("-.0123456789")) << text;
            // strtof must return exactly the same float, so the shortest text loses no precision.
            ASSERT_EQ(value, std::strtof(text.c_str(), nullptr)) << text;
        }
    }
}

TEST(NumberTextTest, ReadDecimalTakesWholeDecimalNumbersOnly) {
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"1", 1.0},   {"-1.5", -1.5},   {"+0.25", 0.25},     {".5", 0.5},  {"5.", 5.0},
        {"1e3", 1e3}, {"1E-7", 1.0e-7}, {" \t2.5\r\n", 2.5}, {"-0", -0.0}, {"007", 7.0},
    };
    // The accepted forms include an optional sign, a missing integer or fraction part, either
    // exponent letter, surrounding whitespace and leading zeros.
    for (const auto& c : accepted) {
        double value = 0.0;
        EXPECT_TRUE(NumberText::readDecimal(c.text, value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
    // Refused: empty or blank text, hex forms, inf and nan spellings, incomplete exponents, extra
    // points, commas, doubled signs, inner spaces, a lone point or sign, the overflowing 1e400,
    // and other characters.
    for (const char* text : {"", " ", "0x1A", "0x1Ap0", "inf", "-infinity", "nan", "1e", "e5", "1.2.3", "1,5",
                             "--1", "1 2", ".", "+", "1e400", "1d0", "\xD9\xA1"}) {
        double value = 0.0;
        EXPECT_FALSE(NumberText::readDecimal(text, value)) << text;
    }

    // Straight to a float: rounded once, and refused beyond a float's range.
    float single = 0.0f;
    // The float overload rounds the decimal straight to float, so it matches the literal 0.1f
    // exactly.
    EXPECT_TRUE(NumberText::readDecimal("0.1", single));
    EXPECT_EQ(0.1f, single);
    EXPECT_TRUE(NumberText::readDecimal("3.4028235e38", single));
    // 1e39 lies above the float maximum 3.4028235e38 and is refused.
    EXPECT_FALSE(NumberText::readDecimal("1e39", single));
}

TEST(NumberTextTest, DecimalsKeepTheirPointUnderADecimalCommaLocale) {
    // de_DE uses a comma as its decimal separator; ScopedLocale keeps that locale in force only
    // for this test's scope.
    ScopedLocale german("de_DE.UTF-8");
    if (!german.active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    EXPECT_EQ("48.125", NumberText::shortestDecimal(48.125f));
    double value = 0.0;
    EXPECT_TRUE(NumberText::readDecimal("48.125", value));
    EXPECT_EQ(48.125, value);
    // A comma is refused even under a comma locale, so reading does not depend on the current
    // locale.
    EXPECT_FALSE(NumberText::readDecimal("48,125", value));
}
