// SPDX-License-Identifier: Apache-2.0
#include "devserver/BodyReader.h"

#include "devserver/Text.h"

namespace DevServer {

// received counts every body byte offered, including those dropped once the limit is passed.
BodyReader::BodyReader(std::size_t limit) : limit(limit), received(0) {}

BodyReader::Outcome BodyReader::read(const httplib::Request& request, const httplib::ContentReader& reader) {
    // cpp-httplib refuses a declared length over its payload limit (the
    // server's body limit) itself, skipping the body unread.
    long long declared = 0;
    // A Content-Length that does not parse as a number from 0 to 2^50 is ignored here; only a
    // parsed value over limit counts.
    const bool declaredTooLarge =
        Text::parseInteger(request.get_header_value("Content-Length"), 0, 1ll << 50, declared) &&
        static_cast<unsigned long long>(declared) > limit;
    bool complete = false;
    if (request.is_multipart_form_data()) {
        std::string* part = nullptr;
        complete = reader(
            [this, &part](const httplib::MultipartFormData& header) {
                // A repeated name reuses its entry, and clear leaves only the last part's content.
                part = &named[header.name];
                part->clear();
                return true;
            },
            [this, &part](const char* data, std::size_t length) {
                // Data arriving before any part header leaves part null, which ends the read as
                // malformed.
                return part != nullptr && receive(data, length, *part);
            });
    } else {
        complete =
            reader([this](const char* data, std::size_t length) { return receive(data, length, content); });
    }
    // Size is checked before completeness, so an oversized body is kTooLarge even when receive cut
    // the read off. Its partial content is discarded.
    if (declaredTooLarge || received > limit) {
        content.clear();
        named.clear();
        return kTooLarge;
    }
    return complete ? kComplete : kMalformed;
}

// Example with limit 10: chunks of 8 and 8 leave received at 16. The second chunk is dropped, but
// reading goes on because 6 is within kMaxDrainBytes.
bool BodyReader::receive(const char* data, std::size_t length, std::string& into) {
    received += length;
    if (received <= limit) {
        into.append(data, length);
        return true;
    }
    // Returning false stops cpp-httplib's reader, so read sees an incomplete body.
    return received - limit <= kMaxDrainBytes;
}

}  // namespace DevServer
