// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/GpsDataTag.h"

#include "util/NumberText.h"

namespace Statistics {

void GpsDataTag::appendNodeName(std::string& out) const {
    out += "gps";
}

// Every value is written with six decimals; speed and course appear only after their setters ran,
// so an unset value is left out rather than written as 0.
void GpsDataTag::appendNodeTagText(std::string& out) const {
    out += "lat=\"" + Util::NumberText::fixed(lat, 6) + "\" lon=\"" + Util::NumberText::fixed(lon, 6) + "\"";
    if (hasSpeed) {
        out += " speed=\"" + Util::NumberText::fixed(speed, 6) + "\"";
    }
    if (hasCourse) {
        out += " course=\"" + Util::NumberText::fixed(course, 6) + "\"";
    }
}

void GpsDataTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
