// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace Util {

// Numbers as text for files, documents and requests: always with a decimal point, whatever
// locale the application has set for the C library (a decimal comma would turn "48.125" into
// "48,125" and split a URL's or GPX file's values). Any thread.
class NumberText {
public:
    // As printf's "%.*f".
    static std::string fixed(double value, int decimals);
    // As printf's "%.*g".
    static std::string significant(double value, int digits);
    // The number at the start of text after spaces, as strtod in the "C" locale reads it; 0 when
    // there is none.
    static double leadingDouble(const std::string& text);
    // The shortest plain decimal, without an exponent, that reads back as exactly this float
    // ("0.0000001", "-180", "52.520008"): what xsd:decimal and every reader of it accept.
    static std::string shortestDecimal(float value);
    // The whole of text as one decimal number, blanks around it allowed: an optional sign,
    // digits with an optional fraction and an optional exponent, read as strtod in the "C"
    // locale reads it. False for anything else, hexadecimal, infinities and NaN included, and
    // for a number beyond the type's range.
    static bool readDecimal(const std::string& text, double& value);
    // The same, rounded once, straight to the nearest float.
    static bool readDecimal(const std::string& text, float& value);
};

}  // namespace Util
