// SPDX-License-Identifier: Apache-2.0
#include "wireless/TelephonyNetworkInfo.h"

namespace Wireless {

// The zero ids carry no meaning; callers go by isValid() before reading them.
TelephonyNetworkInfo::TelephonyNetworkInfo() : valid(false), cellId(0), lac(0) {}

// Any record built from values counts as valid, whatever the numbers are.
TelephonyNetworkInfo::TelephonyNetworkInfo(int cellId, int lac, const std::string& operatorId,
                                           const std::string& countryCode)
    : valid(true), cellId(cellId), lac(lac), operatorId(operatorId), countryCode(countryCode) {}

}  // namespace Wireless
