// SPDX-License-Identifier: Apache-2.0
#include "RedirectRule.h"

#include <curl/curl.h>
#include <strings.h>

namespace Network {

namespace {

std::string urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) {
        return std::string();
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

// libcurl's lenient reading, the one it follows with, keeps a space in a user
// name as it is; the URL it then resolves to is one it does not read back.
// Such a target is refused: it would also be the base of the next hop.
bool readsBack(const std::string& text) {
    CURLU* url = curl_url();
    const bool valid = url != nullptr && curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(url);
    return valid;
}

}  // namespace

const char* RedirectRule::refusal(const std::string& base, const std::string& location, bool sameHostOnly,
                                  std::string& target) {
    target.clear();
    CURLU* url = curl_url();
    if (url == nullptr) {
        return "out of memory";
    }
    std::string fromScheme, fromHost, toScheme, toHost;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) {
        fromScheme = urlPart(url, CURLUPART_SCHEME);
        fromHost = urlPart(url, CURLUPART_HOST);
        if (curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) ==
            CURLUE_OK) {
            toScheme = urlPart(url, CURLUPART_SCHEME);
            toHost = urlPart(url, CURLUPART_HOST);
            target = urlPart(url, CURLUPART_URL);
        }
    }
    curl_url_cleanup(url);
    if (fromHost.empty() || toHost.empty() || target.empty() || !readsBack(target)) {
        return "not a URL";
    }
    if (sameHostOnly && strcasecmp(fromHost.c_str(), toHost.c_str()) != 0) {
        return "it leaves the host";
    }
    const bool toHttps = strcasecmp(toScheme.c_str(), "https") == 0;
    if (!toHttps && strcasecmp(toScheme.c_str(), "http") != 0) {
        return "it leaves http";
    }
    if (strcasecmp(fromScheme.c_str(), "https") == 0 && !toHttps) {
        return "it leaves https";
    }
    return nullptr;
}

}  // namespace Network
