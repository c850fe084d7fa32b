// SPDX-License-Identifier: Apache-2.0
#include "devserver/StatusPage.h"

#include "devserver/Text.h"
#include "util/DateTime.h"
#include "util/XmlEscape.h"

namespace DevServer {

namespace {

// Request text shown safely: control characters visible, markup inert.
std::string shown(const std::string& text) {
    // Control bytes become visible "\xNN" text before XML escaping, so a request field shows every
    // byte it holds and cannot add markup to the page.
    return Util::XmlEscape::escape(Text::printable(text));
}

std::string cell(const std::string& text) {
    // Every cell built here goes through shown. Only uploadOutcome writes its own <td>, because it
    // needs a link inside.
    return "<td>" + shown(text) + "</td>";
}

std::string row(bool refused, const std::string& cells) {
    // The "refused" class is what the page's style paints red. Callers pass true for any record
    // not answered with 200.
    return std::string(refused ? "<tr class=\"refused\">" : "<tr>") + cells + "</tr>\n";
}

// The heading counts every record of the kind, while rows() lists at most kRecent. For example, 73
// startups give "Startup requests (73)" over 50 rows. The table is left open here for rows() or
// radios() to close.
std::string table(const char* id, const char* title, std::size_t total, const char* columns) {
    return "<h2>" + std::string(title) + " (" + std::to_string(total) + ")</h2>\n<table id=\"" + id +
           "\">\n<tr>" + columns + "</tr>\n";
}

// A 200 shows just "200". Anything else shows the status and the reason, e.g. "refused 400: no
// "data" part in the multipart body".
std::string outcome(int status, const std::string& reason) {
    return status == 200 ? "200" : "refused " + std::to_string(status) + ": " + reason;
}

// Parameters are joined as "name=value" pairs separated by single spaces. An empty sent uuid shows
// as "(none)" so a request without one differs from an empty cell.
std::string startupRow(const StartupRecord& record) {
    std::string params;
    for (const auto& param : record.params) {
        params += (params.empty() ? "" : " ") + param.first + "=" + param.second;
    }
    return row(record.status != 200, cell(StatusPage::timeText(record.time)) +
                                         cell(outcome(record.status, record.reason)) +
                                         cell(record.sentUuid.empty() ? "(none)" : record.sentUuid) +
                                         cell(record.answeredUuid) + cell(params));
}

// Each radio shows its kind, id and signal, and whether the config knew it.
std::string positioningRow(const PositioningRecord& record) {
    std::string radios;
    for (const SeenRadio& radio : record.radios) {
        radios += (radios.empty() ? "" : ", ") + radio.kind + " " + radio.id + " " +
                  std::to_string(radio.signal) + (radio.known ? " (known)" : " (unknown)");
    }
    // There are three cases, checked in order: a found position, a refused request, and an
    // answered query without a position, which shows its error code. For example, 52.5, 13.4 with
    // accuracy 25.3 gives "52.500000, 13.400000 +-25 m".
    const std::string answer =
        record.found ? Text::formatFixed(record.latitude, 6) + ", " + Text::formatFixed(record.longitude, 6) +
                           " +-" + Text::formatFixed(record.accuracy, 0) + " m"
        : record.status != 200 ? outcome(record.status, record.error)
                               : "error " + std::to_string(record.errorCode) + ": " + record.error;
    return row(record.status != 200,
               cell(StatusPage::timeText(record.time)) + cell(record.uuid) + cell(radios) + cell(answer));
}

// The outcomes are checked in this order: refused, repeat (dropped), accepted but not stored on
// disk, and stored with a link to its uploadPath.
std::string uploadOutcome(const UploadRecord& record) {
    if (!record.accepted) {
        return cell(outcome(record.status, record.reason));
    }
    if (record.repeat) {
        return cell("repeat of " + record.uploadId + ", dropped");
    }
    if (record.storedFile.empty()) {
        return cell("kept in memory");
    }
    // The file name lands inside an href attribute and in the link text, so both pass through
    // shown.
    return "<td>stored <a href=\"" + shown(StatusPage::uploadPath(record)) + "\">" +
           shown(record.storedFile) + "</a></td>";
}

std::string uploadRow(const UploadRecord& record) {
    std::string types;
    // The chunk types follow the count in parentheses, so 3 chunks give a cell like "3 (a, b, c)".
    // Without types only the count shows.
    for (const std::string& type : record.chunkTypes) {
        types += (types.empty() ? "" : ", ") + type;
    }
    return row(!record.accepted,
               cell(StatusPage::timeText(record.time)) + uploadOutcome(record) +
                   cell(std::to_string(record.bytes)) + cell(record.uuid) + cell(record.model) +
                   cell(std::to_string(record.chunks) + (types.empty() ? "" : " (" + types + ")")) +
                   cell(std::to_string(record.accessPoints)));
}

// This is shared by the three record kinds; render is a plain function pointer, so startupRow and
// the others pass as they are. It emits at most kRecent rows, newest first, and closes the table
// that table() opened.
template <typename Record>
std::string rows(const std::vector<Record>& records, std::string (*render)(const Record&)) {
    std::string out;
    for (const Record* record : StatusPage::recent(records)) {
        out += render(*record);
    }
    return out + "</table>\n";
}

// Config coordinates are shown to six decimals and the range in whole metres.
std::string place(double latitude, double longitude, double range) {
    return cell(Text::formatFixed(latitude, 6)) + cell(Text::formatFixed(longitude, 6)) +
           cell(Text::formatFixed(range, 0) + " m");
}

// Wi-Fi access points come first, then cells; the heading counts both lists together. These rows
// are never marked refused.
std::string radios(const Config& config) {
    std::string out = table("radios", "Known radios", config.accessPoints.size() + config.cells.size(),
                            "<th>kind</th><th>id</th><th>latitude</th><th>longitude</th><th>range</th>");
    for (const AccessPoint& point : config.accessPoints) {
        out += row(false,
                   cell("wifi") + cell(point.bssid) + place(point.latitude, point.longitude, point.range));
    }
    for (const Cell& radio : config.cells) {
        // A cell's id is its four numbers joined by '/', e.g. 262/1/1234/5678.
        const std::string id = std::to_string(radio.mcc) + "/" + std::to_string(radio.mnc) + "/" +
                               std::to_string(radio.lac) + "/" + std::to_string(radio.cid);
        out += row(false, cell("cell") + cell(id) + place(radio.latitude, radio.longitude, radio.range));
    }
    return out + "</table>\n";
}

}  // namespace

std::string StatusPage::uploadPath(const UploadRecord& record) {
    return "/uploads/" + record.storedFile;
}

std::string StatusPage::timeText(long long seconds) {
    return Util::formatDateTime(seconds, Util::DATE_TIME_ISO8601, false);
}

// The page runs in a fixed order: a header that reloads itself, then startups, positionings,
// uploads, the repeat count and the known radios. The caller supplies now, so the shown time is
// whatever the caller's clock says.
std::string StatusPage::render(const Journal& journal, const Config& config, const std::string& baseUrl,
                               long long now) {
    // The refresh meta tag makes the browser reload every kRefreshSeconds. Only baseUrl is escaped
    // here; the other inserted values are numbers or fixed text.
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"" +
        std::to_string(kRefreshSeconds) +
        "\"><title>mapcore devserver</title>\n"
        "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
        "td,th{border:1px solid #999;padding:2px 6px;text-align:left;vertical-align:top}"
        "td:first-child{white-space:nowrap}"
        "tr.refused td{background:#fdd;color:#900}</style>"
        "</head><body>\n<h1>mapcore devserver at " +
        shown(baseUrl) + "</h1>\n<p>As of <time id=\"now\">" + timeText(now) +
        "</time> (UTC), reloading every " + std::to_string(kRefreshSeconds) + " s. The most recent " +
        std::to_string(kRecent) +
        " of each kind, newest first; refused requests in red. The same as JSON: "
        "<a href=\"/status.json\">/status.json</a>.</p>\n";
    page += table("startups", "Startup requests", journal.startups.size(),
                  "<th>time</th><th>answer</th><th>uuid sent</th><th>uuid answered</th><th>parameters</th>");
    page += rows(journal.startups, &startupRow);
    page += table("positionings", "Positioning queries", journal.positionings.size(),
                  "<th>time</th><th>uuid</th><th>radios</th><th>answer</th>");
    page += rows(journal.positionings, &positioningRow);
    page += table("uploads", "Uploads", journal.uploads.size(),
                  "<th>time</th><th>outcome</th><th>bytes</th><th>uuid</th><th>model</th><th>chunks</th>"
                  "<th>access points</th>");
    page += rows(journal.uploads, &uploadRow);
    // Dropped repeats are counted separately from the upload rows. That is because the journal
    // keeps a counter for them.
    page += "<p id=\"repeats\">Repeated uploads dropped: " + std::to_string(journal.repeatsDropped) + "</p>\n";
    page += radios(config);
    return page + "</body></html>\n";
}

}  // namespace DevServer
