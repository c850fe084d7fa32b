// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "devserver/Config.h"
#include "devserver/Journal.h"

namespace DevServer {

// The HTML page at "/": the most recent startup requests, positioning queries
// with their answers and uploads with their chunks, newest first, each with
// its time, refused ones marked and stored uploads linked; then the radios of
// the config. It reloads itself every kRefreshSeconds. Everything that came
// from a request is shown with control characters as "\xNN" and XML-escaped.
// Any thread.
class StatusPage {
public:
    static const std::size_t kRecent = 50;
    static const int kRefreshSeconds = 5;

    // now: seconds since 1970, shown as the page's time.
    static std::string render(const Journal& journal, const Config& config, const std::string& baseUrl,
                              long long now);

    // The last kRecent records, newest first.
    template <typename Record>
    static std::vector<const Record*> recent(const std::vector<Record>& records) {
        std::vector<const Record*> newest;
        for (auto it = records.rbegin(); it != records.rend() && newest.size() < kRecent; ++it) {
            newest.push_back(&*it);
        }
        return newest;
    }

    // Where a stored upload is served: "/uploads/" and its file name.
    static std::string uploadPath(const UploadRecord& record);
    // "YYYY-MM-DDTHH:MM:SSZ".
    static std::string timeText(long long seconds);
};

}  // namespace DevServer
