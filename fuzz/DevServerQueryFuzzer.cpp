// SPDX-License-Identifier: Apache-2.0
// Positioning queries and config files as the development server reads them.
// The first byte picks: even, the rest is a query string ("a=b&c=d", values
// as the HTTP layer decoded them) for the radio table; odd, the rest is a
// config file. Whatever the bytes, a position found lies on the globe with a
// positive accuracy, the status page and its JSON show the query without a
// control character or markup of its own, and a config read has only valid
// radios.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "devserver/Config.h"
#include "devserver/Locator.h"
#include "devserver/StatusJson.h"
#include "devserver/StatusPage.h"

namespace {

void check(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "mapcore fuzz: broken promise: %s\n", promise);
        std::abort();
    }
}

// Line breaks are the pages' own.
void checkPrintable(const std::string& text, const char* promise) {
    for (char c : text) {
        check(c == '\n' || static_cast<unsigned char>(c) >= 0x20, promise);
    }
}

std::string withoutMarkup(const std::string& text) {
    std::string plain = text;
    for (char& c : plain) {
        c = c == '<' ? '_' : c;
    }
    return plain;
}

std::string page(const std::string& query, const std::map<std::string, std::string>& params,
                 const DevServer::PositioningRecord& record, bool json) {
    DevServer::Journal journal;
    DevServer::StartupRecord startup;
    startup.sentUuid = query;
    startup.params = params;
    journal.startups.push_back(startup);
    journal.positionings.push_back(record);
    static const DevServer::Config config = DevServer::Config::defaults();
    return json ? DevServer::StatusJson::render(journal, config, "http://127.0.0.1:1/", 0)
                : DevServer::StatusPage::render(journal, config, "http://127.0.0.1:1/", 0);
}

std::size_t tags(const std::string& html) {
    std::size_t count = 0;
    for (char c : html) {
        count += c == '<' ? 1 : 0;
    }
    return count;
}

// The page shown for the query has the tags of the page shown for the same
// query without any '<': request text adds none.
void show(const std::string& query, const std::map<std::string, std::string>& params,
          const DevServer::PositioningRecord& record) {
    const std::string html = page(query, params, record, false);
    checkPrintable(html, "the status page shows control characters escaped");
    std::map<std::string, std::string> plainParams;
    for (const auto& param : params) {
        plainParams[withoutMarkup(param.first)] = withoutMarkup(param.second);
    }
    DevServer::PositioningRecord plainRecord = record;
    plainRecord.uuid = withoutMarkup(record.uuid);
    plainRecord.error = withoutMarkup(record.error);
    for (DevServer::SeenRadio& radio : plainRecord.radios) {
        radio.id = withoutMarkup(radio.id);
        radio.kind = withoutMarkup(radio.kind);
    }
    check(tags(html) == tags(page(withoutMarkup(query), plainParams, plainRecord, false)),
          "the status page shows request text as text, not markup");
    checkPrintable(page(query, params, record, true), "the status JSON quotes control characters");
}

void locate(const std::string& query) {
    std::map<std::string, std::string> params;
    std::istringstream in(query);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const std::size_t equals = pair.find('=');
        params.emplace(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
    }
    static const DevServer::Locator locator(DevServer::Config::defaults());
    DevServer::PositioningRecord record;
    std::string error;
    if (locator.locate(params, record, error) && record.found) {
        check(std::fabs(record.latitude) <= 90 && std::fabs(record.longitude) <= 180,
              "a position on the globe");
        check(std::isfinite(record.accuracy) && record.accuracy > 0, "a positive accuracy");
    }
    show(query, params, record);
}

void readConfig(const std::string& text) {
    DevServer::Config config = DevServer::Config::defaults();
    std::string error;
    if (!DevServer::Config::parse(text, "fuzz.conf", config, error)) {
        check(error.compare(0, 10, "fuzz.conf:") == 0, "an error names the file and line");
        return;
    }
    for (const DevServer::AccessPoint& point : config.accessPoints) {
        check(point.bssid.size() == 12 && point.range > 0 && std::fabs(point.latitude) <= 90,
              "a valid access point");
    }
    check(config.scanTimeout > 0 && config.sendTimeout > 0, "positive periods");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        locate(text);
    } else {
        readConfig(text);
    }
    return 0;
}
