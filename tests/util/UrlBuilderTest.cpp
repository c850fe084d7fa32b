// SPDX-License-Identifier: Apache-2.0
#include "support/PalTest.h"
#include "support/ScopedLocale.h"
#include "util/GeoUrlBuilder.h"
#include "util/UrlBuilder.h"

namespace {

std::string joined(const std::string& base, const std::string& path) {
    // With an empty path the base comes back unchanged, trailing slash or not.
    UrlBuilder builder(base);
    builder.setAdditionPath(path);
    return builder.buildString();
}

}  // namespace

TEST(UrlBuilderTest, JoinsBaseAndPathWithExactlyOneSlash) {
    EXPECT_EQ("http://h:80/api/tiles", joined("http://h:80/api", "tiles"));
    EXPECT_EQ("http://h:80/api/tiles", joined("http://h:80/api/", "tiles"));
    EXPECT_EQ("http://h:80/api/tiles", joined("http://h:80/api", "/tiles"));
    EXPECT_EQ("http://h:80/api/tiles", joined("http://h:80/api/", "/tiles"));
    EXPECT_EQ("http://h:80/api/", joined("http://h:80/api/", ""));
    EXPECT_EQ("http://h:80/api", joined("http://h:80/api", ""));
}

TEST(UrlBuilderTest, FirstParameterFollowsQuestionMarkLaterOnesAmpersandAlsoAfterClean) {
    UrlBuilder builder("http://h/startup");
    builder.addIntParam("a", 1).addIntParam("b", -2).addEmptyParam("c").addStringParam("d", "x y");
    // Text written to the parameter stream is appended as it is, after the parameters added so
    // far. The double is written with six decimals.
    builder.getParamStream() << "&raw=" << 0.5;
    EXPECT_EQ("http://h/startup?a=1&b=-2&c&d=x y&raw=0.500000", builder.buildString());

    // After clean(), neither the old base, nor the addition path "search", nor the old parameters
    // appear. The first new parameter again follows '?'.
    builder.setAdditionPath("search");
    builder.clean("http://new/base");
    builder.addIntParam("c", 3).addIntParam("d", 4);
    EXPECT_EQ("http://new/base?c=3&d=4", builder.buildString());
}

namespace {

// Both locale tests share this, so the expected string is checked with and without a decimal-comma
// locale.
void expectFixedForms() {
    GeoUrlBuilder builder("u");
    // The unsigned value is larger than an int can hold. A float given 2 digits is written as
    // 0.33, and without digits it gets six decimals.
    builder.addUIntParam("u", 4000000000u)
        .addIntPairParam("ip", -3, 7)
        .addFloatPairParam("fp", 37.5, 55.25)
        .addFloatParam("f2", 1.0 / 3.0, 2)
        .addFloatParam("f", 1e7);
    // LonLat writes longitude first and LatLon writes latitude first. The bounding box joins its
    // two pairs with '~'.
    builder.addLonLatParam("ll", 13.4, 52.5).addLatLonParam("la", 52.5, 13.4);
    builder.addLonLatPairParam("bbox", 1, -2.5, 3.125, 4);
    EXPECT_EQ(
        "u?u=4000000000&ip=-3,7&fp=37.500000,55.250000&f2=0.33&f=10000000.000000"
        "&ll=13.400000,52.500000&la=52.500000,13.400000&bbox=1.000000,-2.500000~3.125000,4.000000",
        builder.buildString());
}

}  // namespace

TEST(UrlBuilderTest, WritesNumbersAndCoordinatesInTheirFixedFormsAndOrder) {
    expectFixedForms();
}

// A global locale of the application must not group digits or put a decimal comma into a URL.
TEST(UrlBuilderTest, WritesTheSameFormsUnderADecimalCommaLocale) {
    ScopedLocale german("de_DE.UTF-8");
    // The test is skipped rather than failed where the system has no such locale.
    if (!german.active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    expectFixedForms();
}

class UrlBuilderAssertionTest : public PalTest {};

TEST_F(UrlBuilderAssertionTest, EmptyBaseIsAProgrammingError) {
    UrlBuilder builder("");
    builder.addIntParam("a", 1);
    // The string is still built as "?a=1", and the assertion report is expected in addition.
    EXPECT_EQ("?a=1", builder.buildString());
    expectAssertion("!hostPortAndPath.empty()");
}
