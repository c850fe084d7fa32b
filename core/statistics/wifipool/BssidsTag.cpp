// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/BssidsTag.h"

namespace Statistics {

// Only the element name is written; the attribute and content hooks below add nothing.
void BssidsTag::appendNodeName(std::string& out) const {
    out += "bssids";
}

void BssidsTag::appendNodeTagText(std::string& out) const {
    (void)out;
}

void BssidsTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
