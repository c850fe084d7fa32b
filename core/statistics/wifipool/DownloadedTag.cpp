// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/DownloadedTag.h"

namespace Statistics {

void DownloadedTag::appendNodeName(std::string& out) const {
    out += "d";
}

void DownloadedTag::appendNodeTagText(std::string& out) const {
    // Both times are cast to signed before subtracting, so a block stamped before startTime gives
    // a negative value: chunk 1500, start 1000 gives 500.
    long long elapsed = static_cast<long long>(chunk->time) - static_cast<long long>(info->startTime);
    out += "size=\"" + std::to_string(chunk->size) + "\" time=\"" + std::to_string(elapsed) + "\"";
}

void DownloadedTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
