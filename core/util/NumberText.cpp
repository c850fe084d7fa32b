// SPDX-License-Identifier: Apache-2.0
#include "util/NumberText.h"

#include <charconv>
#include <iomanip>
#include <locale>
#include <sstream>

namespace Util {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Steps over the digits at text[pos]; how many there were.
std::size_t skipDigits(const std::string& text, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
    }
    return pos - start;
}

void skipSign(const std::string& text, std::size_t& pos) {
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        ++pos;
    }
}

// [sign] digits [. digits] [(e|E) [sign] digits], with a digit on at least one side of the point.
bool isDecimalNumber(const std::string& text) {
    std::size_t pos = 0;
    skipSign(text, pos);
    // Digits before and after the point are added up, so "5." and ".5" pass while a lone "."
    // fails.
    std::size_t digits = skipDigits(text, pos);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        digits += skipDigits(text, pos);
    }
    if (digits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        skipSign(text, pos);
        // An exponent marker needs at least one digit after its optional sign: "1e" and "1e+"
        // fail.
        if (skipDigits(text, pos) == 0) {
            return false;
        }
    }
    // Anything left over, such as the "x1A" of "0x1A" or the "f" of "1.5f", makes the text
    // invalid.
    return pos == text.size();
}

template <typename Number>
bool readNumber(const std::string& text, Number& value) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    const std::string number = text.substr(begin, end - begin);
    // The grammar check keeps hexadecimal, infinities and NaN away from the stream.
    if (!isDecimalNumber(number)) {
        return false;
    }
    std::istringstream in(number);
    // The classic locale makes the stream expect "." whatever global locale the application has
    // set.
    in.imbue(std::locale::classic());
    in >> value;
    // Extraction sets failbit for a value beyond the type's range, so "1e400" fails for double and
    // "1e40" for float.
    return !in.fail();
}

std::string print(double value, int precision, bool fixedPoint) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Without std::fixed, precision counts significant digits and large or small values switch to
    // an exponent, as %g does.
    if (fixedPoint) {
        out << std::fixed;
    }
    out << std::setprecision(precision) << value;
    return out.str();
}

}  // namespace

std::string NumberText::fixed(double value, int decimals) {
    return print(value, decimals, true);
}

std::string NumberText::significant(double value, int digits) {
    return print(value, digits, false);
}

double NumberText::leadingDouble(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

std::string NumberText::shortestDecimal(float value) {
    // Room for the longest: a sign and the 39 integer digits of FLT_MAX, or "-0." and the 45
    // fraction digits of the smallest denormal.
    char text[64];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed);
    // to_chars writes no terminator; written.ptr marks the end of what it wrote.
    return std::string(text, written.ptr);
}

bool NumberText::readDecimal(const std::string& text, double& value) {
    return readNumber(text, value);
}

bool NumberText::readDecimal(const std::string& text, float& value) {
    return readNumber(text, value);
}

}  // namespace Util
