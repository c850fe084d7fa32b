// SPDX-License-Identifier: Apache-2.0
#include "wireless/impl/LbsQuery.h"

#include <KD/kd.h>

#include "util/UrlCoder.h"

namespace Wireless {

void LbsQuery::appendWifi(std::string& query,
                          const std::vector<boost::shared_ptr<WifiScanResult> >& results) {
    // An empty scan adds no parameter at all, not an empty "wifinetworks=".
    if (results.empty()) {
        return;
    }
    query += "&wifinetworks=";
    for (size_t i = 0; i < results.size(); ++i) {
        // Commas go only between entries, e.g. "&wifinetworks=001A2B3C4D5E:-60,AABBCCDDEEFF:-72".
        if (i > 0) {
            query += ',';
        }
        // 64 bytes hold any int written in decimal, sign included.
        char level[64];
        kdSprintf_s(level, sizeof(level), "%d", results[i]->getSignalStrength());
        query += Util::UrlCoder::urlEncodeString(results[i]->getBssid());
        query += ':';
        query += level;
    }
}

void LbsQuery::appendCell(std::string& query, const TelephonyNetworkInfo& info) {
    // Without a valid cell, the query is left unchanged.
    if (!info.isValid()) {
        return;
    }
    char numbers[256];
    // Both numbers are printed as unsigned decimal digits, so they need no escaping, unlike the
    // operator and country texts below.
    kdSprintf_s(numbers, sizeof(numbers), "&lac=%u&cellid=%u",
                static_cast<unsigned>(info.getLocationAreaCode()), static_cast<unsigned>(info.getCellID()));
    query += numbers;
    query += "&operatorid=" + Util::UrlCoder::urlEncodeString(info.getOperatorId());
    query += "&countrycode=" + Util::UrlCoder::urlEncodeString(info.getCountryCode());
}

void LbsQuery::appendSignalStrength(std::string& query, bool success, int strength) {
    // A failed query leaves the text unchanged rather than adding a made-up strength.
    if (!success) {
        return;
    }
    char text[64];
    kdSprintf_s(text, sizeof(text), "&signalstrength=%d", strength);
    query += text;
}

}  // namespace Wireless
