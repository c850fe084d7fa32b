// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/RequestTimingsTag.h"

namespace Statistics {

void RequestTimingsTag::appendNodeName(std::string& out) const {
    out += "request-timings";
}

// The element carries no attributes and no text, so these two overrides leave out untouched and
// only the name is written.
void RequestTimingsTag::appendNodeTagText(std::string& out) const {
    (void)out;
}

void RequestTimingsTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
