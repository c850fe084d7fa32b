// SPDX-License-Identifier: Apache-2.0
// Location headers from servers, resolved against the URL of the hop under
// way. Whatever the text, a redirect that is followed leads to an http or
// https URL, never from https to http, and under the same-host policy never
// to another host.
#include <curl/curl.h>
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "../http/src/RedirectRule.h"
#include "FuzzSupport.h"

using fuzz::check;

namespace {

const char* const kBases[] = {"https://127.0.0.1:8443/a/b?q=1", "http://Maps.Example.com/x/y",
                              "https://[::1]:443/"};

struct Parts {
    std::string scheme;
    std::string host;
};

std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK) {
        return std::string();
    }
    std::string copy(text);
    curl_free(text);
    return copy;
}

Parts partsOf(const std::string& text) {
    Parts parts;
    CURLU* url = curl_url();
    if (url != nullptr && curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        parts.scheme = part(url, CURLUPART_SCHEME);
        parts.host = part(url, CURLUPART_HOST);
    }
    curl_url_cleanup(url);
    return parts;
}

}  // namespace

// The first byte picks the base URL and the policy; the rest is the Location.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool sameHostOnly = (data[0] & 1) != 0;
    const std::string base = kBases[(data[0] >> 1) % 3];
    // libcurl reads the Location as a C string, up to its first zero byte.
    const std::string location(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string target;
    if (Network::RedirectRule::refusal(base, location.c_str(), sameHostOnly, target) != nullptr) {
        return 0;
    }
    const Parts from = partsOf(base);
    const Parts to = partsOf(target);
    check(to.scheme == "http" || to.scheme == "https", "a followed redirect stays on http or https");
    check(from.scheme != "https" || to.scheme == "https", "no followed redirect leaves https");
    check(!sameHostOnly || strcasecmp(from.host.c_str(), to.host.c_str()) == 0,
          "a same-host redirect keeps the host");
    return 0;
}
