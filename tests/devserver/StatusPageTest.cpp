// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <fstream>

#include "StatusRunFixture.h"

namespace {

using StatusPageTest = DevServerFixture;

// Three requests carry markup: in the model value, in a uuid, and in the Content-Type of a POST
// that is not multipart. The page must show all three as escaped text, so the searches at the end
// find no raw tag.
TEST_F(StatusPageTest, ListsWhatArrivedWithRequestTextEscaped) {
    ASSERT_TRUE(get("/startup?model=%3Cscript%3Ealert(1)%3C%2Fscript%3E&lang=en-US"));
    ASSERT_TRUE(get("/cellid_location/?uuid=%22%3E%3Cb%3E&wifinetworks=001a2b3c4d5e:-60"));
    ASSERT_TRUE(client->Post("/wifipool/2.x/", "x", "text/html<i>"));

    httplib::Result page = get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(200, page->status);
    EXPECT_EQ("text/html; charset=utf-8", page->get_header_value("Content-Type"));
    const std::string& html = page->body;
    // The model value arrives percent-decoded as a script element and appears inside the startup's
    // query text with its angle brackets escaped.
    EXPECT_NE(std::string::npos, html.find("model=&lt;script&gt;alert(1)&lt;/script&gt;"));
    // The uuid decodes to a quote, '>' and '<b>'. It fills a cell of its own, and the quote
    // becomes an entity too.
    EXPECT_NE(std::string::npos, html.find("<td>&quot;&gt;&lt;b&gt;</td>"));
    EXPECT_NE(std::string::npos, html.find("wifi 001a2b3c4d5e -60 (known)"));
    EXPECT_NE(std::string::npos, html.find("refused 415: not a multipart/form-data body"));
    EXPECT_EQ(std::string::npos, html.find("<script>"));
    EXPECT_EQ(std::string::npos, html.find("<b>"));
    EXPECT_EQ(std::string::npos, html.find("<i>"));
}

class StatusRunTest : public StatusRunFixture {};

TEST_F(StatusRunTest, PageMarksRefusalsLinksUploadsAndShowsTimesAndRadios) {
    playRequests();
    httplib::Result page = get("/");
    ASSERT_TRUE(page);
    const std::string& html = page->body;
    EXPECT_NE(std::string::npos, html.find("<meta http-equiv=\"refresh\" content=\"5\">"));
    EXPECT_NE(std::string::npos, html.find("<tr class=\"refused\"><td>20"))
        << "refused rows carry their time";
    EXPECT_NE(std::string::npos, html.find("refused 400: malformed uuid"));
    EXPECT_NE(std::string::npos, html.find("refused 400: wifinetworks entry"));
    // The bell byte sent as %07 is shown as the four characters \x07. The next check finds no raw
    // byte of it.
    EXPECT_NE(std::string::npos, html.find("model=bell\\x07&lt;b&gt;x")) << "control characters are shown";
    EXPECT_EQ(std::string::npos, html.find('\x07'));
    EXPECT_NE(std::string::npos, html.find("<a href=\"/uploads/upload-000001.xml\">upload-000001.xml</a>"));
    EXPECT_NE(std::string::npos, html.find("<td>wifi</td><td>001a2b3c4d5e</td><td>48.135200</td>"));
    EXPECT_NE(std::string::npos, html.find("<td>cell</td><td>262/1/4021/23011</td>"));

    // The link serves the stored file byte for byte: the document as it was before gzip and
    // scrambling.
    httplib::Result stored = get("/uploads/upload-000001.xml");
    ASSERT_TRUE(stored);
    EXPECT_EQ(200, stored->status);
    EXPECT_EQ(kDocument, stored->body);
    // Nothing else under /uploads is served. The index, a number not stored yet, and an encoded
    // ../ reaching the index all answer 404.
    for (const char* other :
         {"/uploads/index.tsv", "/uploads/upload-000002.xml", "/uploads/..%2Findex.tsv"}) {
        httplib::Result missing = get(other);
        ASSERT_TRUE(missing);
        EXPECT_EQ(404, missing->status) << other;
    }
}

// Python's json module reads the document and prints the values asked for.
std::string readJson(const std::string& json, const std::string& folder, const std::string& expression) {
    // The expression is pasted between the single quotes of the Python program, so it must hold
    // none. print separates several values with spaces and ends with a newline, as the expected
    // strings do.
    const std::string path = folder + "/status.json";
    std::ofstream(path, std::ios::binary) << json;
    const std::string command =
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
        "print(" +
        expression + ")' " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t got = 0;
    while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, got);
    }
    // A nonzero exit, such as Python failing to parse the document, fails the test and shows the
    // command and the JSON. What was read is still returned.
    EXPECT_TRUE(pipe != nullptr && pclose(pipe) == 0) << command << "\n" << json;
    return out;
}

TEST_F(StatusRunTest, JsonHoldsTheSameRecordsAndReadsAsJsonElsewhere) {
    playRequests();
    // Bytes that are no UTF-8 and a quote must not break the document.
    ASSERT_TRUE(get("/startup?model=%FF%22%5C"));
    httplib::Result json = get("/status.json");
    ASSERT_TRUE(json);
    EXPECT_EQ("application/json", json->get_header_value("Content-Type"));
    // Four startups (three played plus the one above), three positioning queries, two uploads, and
    // the two wifi ids queried.
    EXPECT_EQ(
        "4 3 2 2\n",
        readJson(
            json->body, dataFolder,
            "d[\"startups\"][\"total\"], len(d[\"positionings\"][\"recent\"]), d[\"uploads\"][\"total\"], "
            "len([r for r in d[\"radios\"] if r[\"kind\"] == \"wifi\"])"));
    // The recent lists run newest first: [0] is the startup above, [1] the one refused for its
    // uuid, [2] the one with the bell model.
    EXPECT_EQ(
        "400 malformed uuid\n",
        readJson(json->body, dataFolder,
                 "d[\"startups\"][\"recent\"][1][\"status\"], d[\"startups\"][\"recent\"][1][\"reason\"]"));
    // The byte FF becomes U+FFFD while the quote and backslash survive as data. Unlike the page,
    // the JSON keeps the bell and the markup unescaped.
    EXPECT_EQ("'\\ufffd\"\\\\' 'bell\\x07<b>x'\n",
              readJson(json->body, dataFolder,
                       "ascii(d[\"startups\"][\"recent\"][0][\"params\"][\"model\"]), "
                       "ascii(d[\"startups\"][\"recent\"][2][\"params\"][\"model\"])"));
    // Uploads also run newest first: the refused 415 POST is [0] and the stored upload is [1].
    EXPECT_EQ("/uploads/upload-000001.xml 415\n",
              readJson(json->body, dataFolder,
                       "d[\"uploads\"][\"recent\"][1][\"url\"], d[\"uploads\"][\"recent\"][0][\"status\"]"));
}

}  // namespace

namespace {

using ServerLifecycleTest = DevServerFixture;

// A start while running fails. After stop the port reads 0, and the next start may bind another
// port, so the client is rebuilt. The journal outlives the restart and holds both startups.
TEST_F(ServerLifecycleTest, StartsAgainAfterStopWithItsJournal) {
    ASSERT_TRUE(get("/startup"));
    EXPECT_FALSE(server->start());
    server->stop();
    EXPECT_EQ(0, server->port());
    ASSERT_TRUE(server->start());
    EXPECT_EQ("http://127.0.0.1:" + std::to_string(server->port()) + "/", server->baseUrl());
    client.reset(new httplib::Client("127.0.0.1", server->port()));
    ASSERT_TRUE(get("/startup"));
    EXPECT_EQ(2u, server->journal().startups.size());
}

}  // namespace
