// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/ChunkTag.h"

#include <KD/kd.h>

#include "util/DateTime.h"
#include "util/XmlEscape.h"

namespace Statistics {

// kdTime gives seconds since the epoch at construction, not when the tag is written, so a chunk
// keeps the moment it was made.
ChunkTag::ChunkTag() : time(kdTime(nullptr)) {}

void ChunkTag::appendNodeName(std::string& out) const {
    out += "chunk";
}

// The type and connection values are escaped.
void ChunkTag::appendNodeTagText(std::string& out) const {
    out += "type=\"" + Util::XmlEscape::escape(type) + "\" time=\"" +
           Util::formatDateTime(time, Util::DATE_TIME_COMPACT, false) + "\" connection=\"" +
           Util::XmlEscape::escape(connection) + "\"";
}

void ChunkTag::appendContentText(std::string& out) const {
    (void)out;
}

}  // namespace Statistics
