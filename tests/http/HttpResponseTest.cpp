// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/HttpResponse.h"

using Network::HttpResponse;

// Each case gives the Content-Length values sent, one header per entry. getContentLength must
// return the number only when every value, and every comma-separated item within one, is the same
// plain decimal that fits in long long, and -1 otherwise: "42, 43" and "3","5" disagree, "+5" and
// "0x10" are not plain, and "9223372036854775808" is one past the largest.
TEST(HttpResponseTest, ContentLengthIsOneClearNumberOrUnknown) {
    const struct {
        std::vector<std::string> values;
        long long expected;
    } cases[] = {
        {{"11"}, 11},
        {{"0"}, 0},
        {{"9223372036854775807"}, 9223372036854775807LL},
        {{"42, 42"}, 42},
        {{"3", "3"}, 3},
        {{}, -1},
        {{""}, -1},
        {{"abc"}, -1},
        {{"12abc"}, -1},
        {{"-5"}, -1},
        {{"+5"}, -1},
        {{"0x10"}, -1},
        {{"1e3"}, -1},
        {{"9223372036854775808"}, -1},
        {{"99999999999999999999999"}, -1},
        {{"42, 43"}, -1},
        {{"42,"}, -1},
        {{"3", "5"}, -1},
        {{"3", "x"}, -1},
    };
    for (const auto& entry : cases) {
        HttpResponse::Headers headers = {{"Content-Type", "text/plain"}};
        std::string shown;
        for (const std::string& value : entry.values) {
            // The name is given in lower case, so the numbered cases pass only if the lookup
            // matches Content-Length in any case and skips the Content-Type header ahead of it.
            headers.push_back(std::make_pair("content-length", value));
            shown += "[" + value + "]";
        }
        // Values are bracketed so an empty value shows as "[]" and no values as an empty trace.
        SCOPED_TRACE(shown);

        EXPECT_EQ(entry.expected, HttpResponse(200, "OK", headers).getContentLength());
    }
}
