// SPDX-License-Identifier: Apache-2.0
#include "util/UrlBuilder.h"

#include <KD/kd.h>

#include <iomanip>
#include <locale>

// Resetting here gives the query stream the classic locale, fixed notation and six decimals before
// the first parameter; hasParams starts false from its initializer.
UrlBuilder::UrlBuilder(const std::string& hostPortAndPath) : hostPortAndPath(hostPortAndPath) {
    resetParamStream();
}

UrlBuilder::~UrlBuilder() {}

UrlBuilder& UrlBuilder::addEmptyParam(const std::string& name) {
    beginParam(name);
    return *this;
}

UrlBuilder& UrlBuilder::addStringParam(const std::string& name, const std::string& value) {
    beginParam(name) << '=' << value;
    return *this;
}

UrlBuilder& UrlBuilder::addIntParam(const std::string& name, int value) {
    beginParam(name) << '=' << value;
    return *this;
}

UrlBuilder& UrlBuilder::addUIntParam(const std::string& name, unsigned int value) {
    beginParam(name) << '=' << value;
    return *this;
}

UrlBuilder& UrlBuilder::addIntPairParam(const std::string& name, int a, int b) {
    beginParam(name) << '=' << a << ',' << b;
    return *this;
}

UrlBuilder& UrlBuilder::addFloatParam(const std::string& name, double value, int precision) {
    // Precision stays set on the stream, so it is restored afterwards; otherwise every later
    // double would keep this precision. With precision 2, 1.5 is written as "=1.50".
    beginParam(name) << '=' << std::setprecision(precision) << value << std::setprecision(DEFAULT_PRECISION);
    return *this;
}

UrlBuilder& UrlBuilder::addFloatPairParam(const std::string& name, double a, double b) {
    // Both values use the stream's fixed six decimals: 37.5 and 55.25 give "=37.500000,55.250000".
    beginParam(name) << '=' << a << ',' << b;
    return *this;
}

void UrlBuilder::clean(const std::string& newHostPortAndPath) {
    hostPortAndPath = newHostPortAndPath;
    additionPath.clear();
    resetParamStream();
    // Without this reset, the first parameter of the new URL would begin with "&" instead of "?".
    hasParams = false;
}

std::string UrlBuilder::buildString() const {
    KD_ASSERT(!hostPortAndPath.empty());
    std::string url = hostPortAndPath;
    if (!additionPath.empty()) {
        const bool baseHasSlash = !url.empty() && url[url.size() - 1] == '/';
        const bool pathHasSlash = additionPath[0] == '/';
        if (baseHasSlash && pathHasSlash) {
            url.append(additionPath, 1, std::string::npos);
        } else {
            if (!baseHasSlash && !pathHasSlash) {
                url.push_back('/');
            }
            url.append(additionPath);
        }
    }
    // With no parameters the stream is empty, so the URL ends at the path.
    return url + paramStream.str();
}

std::ostringstream& UrlBuilder::beginParam(const std::string& name) {
    paramStream << (hasParams ? '&' : '?') << name;
    hasParams = true;
    return paramStream;
}

void UrlBuilder::resetParamStream() {
    paramStream.str(std::string());
    // clear() resets the stream's error flags, so a stream that failed on an earlier write accepts
    // text again.
    paramStream.clear();
    // Coordinates must keep their decimal point whatever locale the application chose.
    paramStream.imbue(std::locale::classic());
    // Fixed notation keeps doubles out of exponent form: 0.00001 prints as "0.000010".
    paramStream << std::fixed << std::setprecision(DEFAULT_PRECISION);
}
