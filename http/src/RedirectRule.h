// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace Network {

// Decides whether a transfer follows a redirect. The Location comes from the
// server and is untrusted: any text gives a decision without harm. Any thread.
class RedirectRule {
public:
    // Why the redirect from base to location is not followed, or null when
    // it is; target is then the absolute URL it leads to, resolved the way
    // libcurl resolves it to follow. No redirect leaves http and https, nor
    // goes from https to http: what was asked for over a verified connection
    // must not be fetched in the clear. sameHostOnly also keeps it on the
    // host of base.
    static const char* refusal(const std::string& base, const std::string& location, bool sameHostOnly,
                               std::string& target);
};

}  // namespace Network
