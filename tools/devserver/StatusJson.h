// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "devserver/Config.h"
#include "devserver/Journal.h"

namespace DevServer {

// The status page's data as JSON at "/status.json", for scripts:
//   {"server": URL, "time": "YYYY-MM-DDTHH:MM:SSZ", "refresh_seconds": N,
//    "startups": {"total": N, "recent": [...]}, "positionings": {...},
//    "uploads": {...}, "radios": [{"kind": "wifi"|"cell", "id": ..., ...}]}
// with the same records as the page, newest first; each has "time" and
// "status" (the HTTP status answered) and, when refused, "reason". Any thread.
class StatusJson {
public:
    static std::string render(const Journal& journal, const Config& config, const std::string& baseUrl,
                              long long now);
};

}  // namespace DevServer
