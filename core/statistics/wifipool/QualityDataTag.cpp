// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/QualityDataTag.h"

namespace Statistics {

void QualityDataTag::appendNodeName(std::string& out) const {
    out += "quality-data";
}

// No attributes and no text of its own: this element contributes only its name to the document.
void QualityDataTag::appendNodeTagText(std::string& out) const {
    (void)out;
}

void QualityDataTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
