// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>

namespace Statistics {

// The bytes of one queued upload on disk: a magic, a format version, the
// upload id, the payload and a CRC-32 of everything before it, so that a file
// damaged after it was written is told from a whole one. Any thread.
class UploadFile {
public:
    // Upload ids are printable ASCII of at most this length.
    static const std::size_t MAX_ID_LENGTH = 64;
    // Everything of a file but its id and payload.
    static const std::size_t OVERHEAD = 20;

    static std::string encode(const std::string& id, const std::string& payload);
    // Reads what encode wrote. Anything else (cut short, longer, a wrong
    // checksum, a payload over maxPayloadBytes) is false and leaves id and
    // payload untouched. The bytes come from disk and are not trusted.
    static bool decode(const std::string& bytes, std::size_t maxPayloadBytes, std::string& id,
                       std::string& payload);
};

}  // namespace Statistics
