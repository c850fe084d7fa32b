// SPDX-License-Identifier: Apache-2.0
#include <tinyxml.h>

#include <map>
#include <set>

#include "DevServerFixture.h"
#include "startup/StartupData.h"
#include "startup/impl/DefaultStartupListener.h"
#include "support/PalTest.h"

namespace {

// Fields taken from a startup XML answer. scanner points into document, so it is valid only while
// this Answer's document lives unchanged.
struct Answer {
    std::string uuid;
    std::map<std::string, std::string> hosts;
    const TiXmlElement* scanner = nullptr;
    TiXmlDocument document;
};

// The ASSERT macros in this void helper return only from the helper, leaving answer partly filled,
// while the calling test carries on.
void readAnswer(const std::string& body, Answer& answer) {
    answer.document.Parse(body.c_str());
    ASSERT_FALSE(answer.document.Error()) << body;
    const TiXmlElement* startup = answer.document.FirstChildElement("startup");
    ASSERT_NE(nullptr, startup);
    ASSERT_NE(nullptr, startup->FirstChildElement("uuid"));
    answer.uuid = startup->FirstChildElement("uuid")->GetText();
    for (const TiXmlElement* host = startup->FirstChildElement("query_hosts")->FirstChildElement("host");
         host != nullptr; host = host->NextSiblingElement("host")) {
        // Hosts are keyed by their type attribute, so a repeated type keeps the last one.
        answer.hosts[host->Attribute("type")] = host->GetText();
    }
    answer.scanner = startup->FirstChildElement("features")->FirstChildElement("network_scanner");
}

// Sets a uuid prefix, an extra tiles host and both timeouts, so the answer can be checked for each
// of them.
class PrefixedStartupTest : public DevServerFixture {
protected:
    DevServer::Config configure(DevServer::Config config) override {
        config = DevServerFixture::configure(config);
        config.uuidPrefix = "dev-";
        config.hosts["tiles"] = "http://tiles.invalid/";
        config.scanTimeout = 3;
        config.sendTimeout = 6;
        return config;
    }
};

// With a prefix, new clients get the prefix plus a counter that starts at 1. An empty uuid gets
// dev-1, sending dev-1 back keeps it, and a request with no uuid parameter gets dev-2. The
// default, startup and cellid hosts all point back at the server itself.
TEST_F(PrefixedStartupTest, GivesNewClientsAUuidAndKeepsAKnownOne) {
    httplib::Result first = get("/startup?uuid=&lang=de-DE&model=Pixel%20%3C7%3E&utf=1");
    ASSERT_TRUE(first);
    ASSERT_EQ(200, first->status);
    Answer answer;
    readAnswer(first->body, answer);
    EXPECT_EQ("dev-1", answer.uuid);
    EXPECT_EQ(server->baseUrl(), answer.hosts["default"]);
    EXPECT_EQ(server->baseUrl(), answer.hosts["startup"]);
    EXPECT_EQ(server->baseUrl(), answer.hosts["cellid"]);
    EXPECT_EQ("http://tiles.invalid/", answer.hosts["tiles"]);
    ASSERT_NE(nullptr, answer.scanner);
    // Attributes are compared as strings, the form they take in the XML.
    EXPECT_STREQ("1", answer.scanner->Attribute("enabled"));
    EXPECT_STREQ("3", answer.scanner->Attribute("scan_timeout"));
    EXPECT_STREQ("6", answer.scanner->Attribute("send_timeout"));

    httplib::Result second = get("/startup?uuid=dev-1&lang=de-DE&utf=1");
    ASSERT_TRUE(second);
    Answer secondAnswer;
    readAnswer(second->body, secondAnswer);
    EXPECT_EQ("dev-1", secondAnswer.uuid);
    httplib::Result other = get("/startup?lang=en-US");
    ASSERT_TRUE(other);
    Answer otherAnswer;
    readAnswer(other->body, otherAnswer);
    EXPECT_EQ("dev-2", otherAnswer.uuid);

    // The journal keeps what was sent and what was answered for all three startups. The parameters
    // are URL-decoded: %20 and %3C %3E become a space and angle brackets.
    const DevServer::Journal journal = server->journal();
    ASSERT_EQ(3u, journal.startups.size());
    EXPECT_EQ("", journal.startups[0].sentUuid);
    EXPECT_EQ("dev-1", journal.startups[0].answeredUuid);
    EXPECT_EQ("Pixel <7>", journal.startups[0].params.at("model"));
    EXPECT_EQ("dev-1", journal.startups[1].sentUuid);
    EXPECT_EQ("dev-1", journal.startups[1].answeredUuid);
    EXPECT_EQ("dev-2", journal.startups[2].answeredUuid);
}

// A uuid that is sent back is echoed into XML. The decoded "a</uuid>&b" must still read back as
// text, which works only if it is escaped. A decoded newline is refused with 400 and logged with
// its reason.
TEST_F(PrefixedStartupTest, EscapesTheUuidItEchoesAndRefusesAMalformedOne) {
    httplib::Result echoed = get("/startup?uuid=a%3C%2Fuuid%3E%26b");
    ASSERT_TRUE(echoed);
    Answer answer;
    readAnswer(echoed->body, answer);
    EXPECT_EQ("a</uuid>&b", answer.uuid);

    httplib::Result control = get("/startup?uuid=a%0Ab");
    ASSERT_TRUE(control);
    EXPECT_EQ(400, control->status);
    EXPECT_TRUE(logged("refused GET /startup from 127.0.0.1: malformed uuid (HTTP 400)"));
    expectServing();
}

using RandomUuidTest = DevServerFixture;

// A random (version 4) UUID in lower case: xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx. Checked by
// hand: g++ 12 warns inside <regex> under the sanitizers, and CI builds with warnings as errors.
bool isRandomUuid(const std::string& text) {
    // Template for the check: x is any lower-case hex digit, v is the variant digit 8, 9, a or b,
    // and the dashes and the version digit 4 must match exactly. Upper-case hex fails the check.
    const std::string shape = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
    if (text.size() != shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        const bool fits = shape[i] == 'x'   ? hex
                          : shape[i] == 'v' ? (c == '8' || c == '9' || c == 'a' || c == 'b')
                                            : c == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

// With no prefix set, each of five new clients gets a version 4 UUID, and the set holding them
// must reach size 5, so all five differ.
TEST_F(RandomUuidTest, GivesEveryNewClientADifferentRandomUuid) {
    std::set<std::string> uuids;
    for (int i = 0; i < 5; ++i) {
        httplib::Result result = get("/startup");
        ASSERT_TRUE(result);
        Answer answer;
        readAnswer(result->body, answer);
        EXPECT_TRUE(isRandomUuid(answer.uuid)) << answer.uuid;
        uuids.insert(answer.uuid);
    }
    EXPECT_EQ(5u, uuids.size());
}

// The library's own reading of the answer takes the uuid and every host.
class StartupAnswerReadByLibraryTest : public PalTest {};

// The library's DefaultStartupListener reads the server's answer, so the test checks the XML shape
// the library expects. The server is started here by hand because this fixture is a PalTest, not a
// DevServerFixture.
TEST_F(StartupAnswerReadByLibraryTest, DefaultListenerStoresUuidAndHosts) {
    DevServer::Config config = DevServer::Config::defaults();
    config.quiet = true;
    config.uuidPrefix = "lib-";
    DevServer::Server server(config, "");
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());
    httplib::Result result = client.Get("/startup?lang=en-US&utf=1");
    ASSERT_TRUE(result);

    TiXmlDocument document;
    document.Parse(result->body.c_str());
    Startup::StartupData data;
    // The listener fills data in place from the parsed document.
    Startup::DefaultStartupListener(&data).parseStartup(document);
    EXPECT_EQ("lib-1", data.uuid);
    EXPECT_EQ(server.baseUrl(), data.getHost(Startup::StartupData::HOST_CELLID));
    EXPECT_EQ(server.baseUrl(), data.getHost(Startup::StartupData::HOST_STARTUP));
    EXPECT_EQ(server.baseUrl(), data.getHost(Startup::StartupData::HOST_DEFAULT));
}

}  // namespace
