// SPDX-License-Identifier: Apache-2.0
#include "startup/StartupData.h"

#include <KD/kdext.h>

namespace Startup {

// Keys of hosts; getHost() falls back to HOST_DEFAULT for any type that has no entry.
char const* const StartupData::HOST_DEFAULT = "default";
char const* const StartupData::HOST_STARTUP = "startup";
char const* const StartupData::HOST_TILES = "tiles";
char const* const StartupData::HOST_SEARCH = "search";
char const* const StartupData::HOST_GEOCODE = "geocode";
char const* const StartupData::HOST_TRAFFIC_GET = "trafficget";
char const* const StartupData::HOST_TRAFFIC_COLLECT = "trafficcollect";
char const* const StartupData::HOST_CELLID = "cellid";
char const* const StartupData::HOST_USERPOI_CATS = "userpoicats";
char const* const StartupData::HOST_USERPOI_GET = "userpoiget";
char const* const StartupData::HOST_ROUTER = "router";
char const* const StartupData::HOST_AGREEMENT = "agreement";
char const* const StartupData::HOST_FEEDBACK = "feedback";
char const* const StartupData::HOST_VOICE = "voice";
char const* const StartupData::HOST_STREETVIEW = "streetview";
char const* const StartupData::HOST_VEDO = "vedo";
char const* const StartupData::HOST_MAP_RESOURCES = "mapresources";

namespace {

// The locale calls may return null; it becomes an empty string, so the tag is then "-region",
// "lang-" or "-".
const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

// lang is computed once here; call cacheLang() again after the platform locale changes.
StartupData::StartupData() : startupPath("startup"), startupReady(false) {
    cacheLang();
}

const std::string& StartupData::getHost(const std::string& type) const {
    boost::unordered_map<std::string, std::string>::const_iterator it = hosts.find(type);
    if (it == hosts.end()) {
        it = hosts.find(HOST_DEFAULT);
    }
    // Only debug builds stop here; otherwise a static empty string is returned, whose reference
    // stays valid for the caller.
    KD_ASSERT(it != hosts.end());
    if (it == hosts.end()) {
        static const std::string kNoHost;
        return kNoHost;
    }
    return it->second;
}

void StartupData::setHost(const std::string& type, const std::string& host) {
    // operator[] creates the entry when missing. Example: "maps" is stored as "maps/", "maps/"
    // stays as it is, and an empty host stays empty.
    std::string& stored = hosts[type];
    stored = host;
    if (!stored.empty() && stored[stored.size() - 1] != '/') {
        stored += '/';
    }
}

void StartupData::cacheLang() {
    char buffer[256];
    kdSprintf_s(buffer, sizeof(buffer), "%s-%s", orEmpty(kdLocaleGetLangZVR()),
                orEmpty(kdLocaleGetRegionZVR()));
    lang = buffer;
}

}  // namespace Startup
