// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/WifiPoolTag.h"

#include "util/UrlCoder.h"
#include "util/XmlEscape.h"

namespace Statistics {

// Only clid, manufacturer and model are URL-encoded here; uuid, version and platform go to the
// builder as they are.
void WifiPoolTag::appendParams(UrlBuilder& builder) const {
    builder.addStringParam("uuid", uuid);
    builder.addStringParam("app_version", appVersion);
    builder.addStringParam("app_platform", appPlatform);
    builder.addStringParam("clid", Util::UrlCoder::urlEncodeString(clid));
    builder.addStringParam("manufacturer", Util::UrlCoder::urlEncodeString(manufacter));
    builder.addStringParam("model", Util::UrlCoder::urlEncodeString(model));
}

void WifiPoolTag::appendNodeName(std::string& out) const {
    out += "wifipool";
}

// Every value is XML-escaped before it goes between quotes; all six attributes are always written,
// clid as "0" when it was never set and the others possibly empty.
void WifiPoolTag::appendNodeTagText(std::string& out) const {
    out += "uuid=\"" + Util::XmlEscape::escape(uuid) + "\" app_version=\"" +
           Util::XmlEscape::escape(appVersion) + "\" app_platform=\"" + Util::XmlEscape::escape(appPlatform) +
           "\" clid=\"" + Util::XmlEscape::escape(clid) + "\" manufacter=\"" +
           Util::XmlEscape::escape(manufacter) + "\" model=\"" + Util::XmlEscape::escape(model) + "\"";
}

void WifiPoolTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
