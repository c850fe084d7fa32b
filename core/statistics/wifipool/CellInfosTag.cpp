// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/CellInfosTag.h"

#include "util/XmlEscape.h"

namespace Statistics {

void CellInfosTag::appendNodeName(std::string& out) const {
    out += "cellinfos";
}

// Both types are XML-escaped before they go inside the attribute quotes, so a quote or ampersand
// in them cannot break the element.
void CellInfosTag::appendNodeTagText(std::string& out) const {
    out += "network_type=\"" + Util::XmlEscape::escape(networkType) + "\" radio_type=\"" +
           Util::XmlEscape::escape(radioType) + "\"";
}

// The element carries no text.
void CellInfosTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
