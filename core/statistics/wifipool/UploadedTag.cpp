// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/UploadedTag.h"

namespace Statistics {

void UploadedTag::appendNodeName(std::string& out) const {
    out += "u";
}

void UploadedTag::appendNodeTagText(std::string& out) const {
    // Written in plain decimal by std::to_string, which needs no XML escaping; an upload of 1536
    // bytes gives size="1536".
    out += "size=\"" + std::to_string(info->uploadSize) + "\"";
}

void UploadedTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
