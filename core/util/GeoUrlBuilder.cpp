// SPDX-License-Identifier: Apache-2.0
#include "util/GeoUrlBuilder.h"

GeoUrlBuilder::GeoUrlBuilder(const std::string& hostPortAndPath) : UrlBuilder(hostPortAndPath) {}

GeoUrlBuilder& GeoUrlBuilder::addLonLatParam(const std::string& name, double a, double b) {
    // Both coordinates go out as name=a,b in the order passed; nothing here reorders them.
    addFloatPairParam(name, a, b);
    return *this;
}

GeoUrlBuilder& GeoUrlBuilder::addLatLonParam(const std::string& name, double a, double b) {
    addFloatPairParam(name, a, b);
    return *this;
}

GeoUrlBuilder& GeoUrlBuilder::addLonLatPairParam(const std::string& name, double a, double b, double c,
                                                 double d) {
    // Two points, each joined by a comma, separated by "~", written through the stream beginParam
    // returns.
    beginParam(name) << '=' << a << ',' << b << '~' << c << ',' << d;
    return *this;
}
