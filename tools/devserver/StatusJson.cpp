// SPDX-License-Identifier: Apache-2.0
#include "devserver/StatusJson.h"

#include "devserver/StatusPage.h"
#include "devserver/Text.h"

namespace DevServer {

namespace {

// Pairs a quoted key with json, which must already be valid JSON text. The helpers below differ
// only in how they render the value.
std::string field(const char* name, const std::string& json) {
    return Text::quoteJson(name) + ":" + json;
}

std::string text(const char* name, const std::string& value) {
    return field(name, Text::quoteJson(value));
}

// Fixed decimals via Text::formatFixed: 6 for coordinates and 1 for accuracy and range.
std::string number(const char* name, double value, int decimals) {
    return field(name, Text::formatFixed(value, decimals));
}

std::string integer(const char* name, long long value) {
    return field(name, std::to_string(value));
}

std::string boolean(const char* name, bool value) {
    return field(name, value ? "true" : "false");
}

// The first field opens the brace and each later one is preceded by a comma, so {"a":1, "b":2}
// becomes {"a":1,"b":2}. An empty list gives "{}".
std::string object(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& item : fields) {
        out += (out.empty() ? "{" : ",") + item;
    }
    return out.empty() ? "{}" : out + "}";
}

// Joins items the same way as object, with brackets; an empty list gives "[]".
std::string array(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "[" : ",") + item;
    }
    return out.empty() ? "[]" : out + "]";
}

std::string texts(const std::vector<std::string>& values) {
    std::vector<std::string> items;
    for (const std::string& value : values) {
        items.push_back(Text::quoteJson(value));
    }
    return array(items);
}

// The fields every record has.
std::vector<std::string> common(long long time, int status, const std::string& reason) {
    // A reason is written only for non-200 statuses, so successful records carry just time and
    // status here.
    std::vector<std::string> fields = {text("time", StatusPage::timeText(time)), integer("status", status)};
    if (status != 200) {
        fields.push_back(text("reason", reason));
    }
    return fields;
}

std::string startup(const StartupRecord& record) {
    std::vector<std::string> fields = common(record.time, record.status, record.reason);
    std::vector<std::string> params;
    for (const auto& param : record.params) {
        params.push_back(text(param.first.c_str(), param.second));
    }
    fields.push_back(text("uuid_sent", record.sentUuid));
    fields.push_back(text("uuid_answered", record.answeredUuid));
    fields.push_back(field("params", object(params)));
    return object(fields);
}

std::string positioning(const PositioningRecord& record) {
    // The error text serves as the reason for non-200 answers. On a 200 answer it appears either
    // as coordinates, when found, or as error_code and error, when not found, never as both.
    std::vector<std::string> fields = common(record.time, record.status, record.error);
    std::vector<std::string> radios;
    for (const SeenRadio& radio : record.radios) {
        radios.push_back(object({text("kind", radio.kind), text("id", radio.id),
                                 integer("signal", radio.signal), boolean("known", radio.known)}));
    }
    fields.push_back(text("uuid", record.uuid));
    fields.push_back(field("radios", array(radios)));
    fields.push_back(boolean("found", record.found));
    if (record.found) {
        fields.push_back(number("latitude", record.latitude, 6));
        fields.push_back(number("longitude", record.longitude, 6));
        fields.push_back(number("accuracy", record.accuracy, 1));
    } else if (record.status == 200) {
        fields.push_back(integer("error_code", record.errorCode));
        fields.push_back(text("error", record.error));
    }
    return object(fields);
}

std::string upload(const UploadRecord& record) {
    // Bytes are always written. upload_id, repeat and the accepted details appear only when set,
    // which keeps refused uploads short.
    std::vector<std::string> fields = common(record.time, record.status, record.reason);
    fields.push_back(integer("bytes", static_cast<long long>(record.bytes)));
    if (!record.uploadId.empty()) {
        fields.push_back(text("upload_id", record.uploadId));
    }
    if (record.repeat) {
        fields.push_back(boolean("repeat", true));
    }
    if (record.accepted) {
        fields.push_back(text("uuid", record.uuid));
        fields.push_back(text("model", record.model));
        fields.push_back(integer("chunks", record.chunks));
        fields.push_back(field("chunk_types", texts(record.chunkTypes)));
        fields.push_back(integer("access_points", record.accessPoints));
    }
    if (!record.storedFile.empty()) {
        fields.push_back(text("file", record.storedFile));
        // The url points at the stored copy, served under /uploads/.
        fields.push_back(text("url", StatusPage::uploadPath(record)));
    }
    return object(fields);
}

// total counts every record, while recent holds only those StatusPage::recent selects, reached
// through pointers into records.
template <typename Record>
std::string section(const std::vector<Record>& records, std::string (*render)(const Record&)) {
    std::vector<std::string> items;
    for (const Record* record : StatusPage::recent(records)) {
        items.push_back(render(*record));
    }
    return object({integer("total", static_cast<long long>(records.size())), field("recent", array(items))});
}

// Describes a radio from the config, not one seen in a request.
std::string radio(const char* kind, const std::string& id, double latitude, double longitude, double range) {
    return object({text("kind", kind), text("id", id), number("latitude", latitude, 6),
                   number("longitude", longitude, 6), number("range", range, 1)});
}

std::string radios(const Config& config) {
    std::vector<std::string> items;
    for (const AccessPoint& point : config.accessPoints) {
        items.push_back(radio("wifi", point.bssid, point.latitude, point.longitude, point.range));
    }
    for (const Cell& cell : config.cells) {
        // A cell's id joins its four numbers with slashes, for example mcc 262, mnc 1, lac 1234
        // and cid 5678 give "262/1/1234/5678".
        const std::string id = std::to_string(cell.mcc) + "/" + std::to_string(cell.mnc) + "/" +
                               std::to_string(cell.lac) + "/" + std::to_string(cell.cid);
        items.push_back(radio("cell", id, cell.latitude, cell.longitude, cell.range));
    }
    return array(items);
}

}  // namespace

// A single top-level object ending in a newline. It uses the same time text and upload paths as
// the status page.
std::string StatusJson::render(const Journal& journal, const Config& config, const std::string& baseUrl,
                               long long now) {
    return object({text("server", baseUrl), text("time", StatusPage::timeText(now)),
                   integer("refresh_seconds", StatusPage::kRefreshSeconds),
                   field("startups", section(journal.startups, &startup)),
                   field("positionings", section(journal.positionings, &positioning)),
                   field("uploads", section(journal.uploads, &upload)),
                   integer("repeats_dropped", static_cast<long long>(journal.repeatsDropped)),
                   field("radios", radios(config))}) +
           "\n";
}

}  // namespace DevServer
