// SPDX-License-Identifier: Apache-2.0
#include "wireless/WifiScanResult.h"

namespace Wireless {

WifiScanResult::WifiScanResult(const char* bssid, const char* ssid, int signalStrength)
    : ssid(ssid != nullptr ? ssid : ""), signalStrength(signalStrength) {
    // A null bssid stops the loop at once and leaves an empty string.
    for (const char* c = bssid; c != nullptr && *c != '\0'; ++c) {
        if (*c != ':') {
            this->bssid += *c;
        }
    }
}

}  // namespace Wireless
