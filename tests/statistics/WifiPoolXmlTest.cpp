// SPDX-License-Identifier: Apache-2.0
// The exact text of the upload document's elements.
#include <boost/make_shared.hpp>
#include <functional>
#include <string>
#include <vector>

#include "statistics/wifipool/BssidTag.h"
#include "statistics/wifipool/BssidsTag.h"
#include "statistics/wifipool/CellInfoTag.h"
#include "statistics/wifipool/CellInfosTag.h"
#include "statistics/wifipool/ChunkTag.h"
#include "statistics/wifipool/DownloadedTag.h"
#include "statistics/wifipool/GpsDataTag.h"
#include "statistics/wifipool/RequestInfoTag.h"
#include "statistics/wifipool/UploadedTag.h"
#include "statistics/wifipool/WifiPoolTag.h"
#include "support/PalTest.h"
#include "support/ScopedLocale.h"

namespace {

using namespace Statistics;

// Every element is written through the same appendContent call on a shared pointer.
typedef boost::shared_ptr<NetworkCollectorNode> Node;

std::string text(const Node& node) {
    std::string out;
    node->appendContent(out);
    return out;
}

// The same request is used throughout. Its startTime of 5000 makes a chunk time of 1500 come out
// as -3500.
boost::shared_ptr<RequestInfo> request(const std::string& path, Location::LocationPrecision precision) {
    boost::shared_ptr<RequestInfo> info = boost::make_shared<RequestInfo>();
    info->path = path;
    info->precision = precision;
    info->location.latitude = 55.7558f;
    info->location.longitude = 37.6173f;
    info->uploadSize = 321;
    info->startTime = 5000;
    return info;
}

// name serves as the test's suffix and its printed form; make builds a fresh tree each time, so
// each test writes its own tree.
struct XmlCase {
    const char* name;
    std::function<Node()> make;
    const char* expected;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const XmlCase& xmlCase, std::ostream* os) {
    *os << xmlCase.name;
}

// Without a satellite fix a request has no coordinates. Satellite coordinates get four decimals,
// while gps values get six.
const XmlCase kCases[] = {
    {"DefaultRoot", [] { return Node(new WifiPoolTag()); },
     "<wifipool uuid=\"\" app_version=\"\" app_platform=\"\" clid=\"0\" manufacter=\"\" "
     "model=\"\"></wifipool>"},
    {"EmptyBssids", [] { return Node(new BssidsTag()); }, "<bssids ></bssids>"},
    {"RequestWithoutSatelliteFix",
     [] { return Node(new RequestInfoTag(request("/tiles/1", Location::PrecisionNetwork))); },
     "<r type=\"/tiles/1\"></r>"},
    {"RequestWithSatelliteFix",
     [] { return Node(new RequestInfoTag(request("/tiles/1", Location::PrecisionSatellite))); },
     "<r type=\"/tiles/1\" lat=\"55.7558\"  lon=\"37.6173\"></r>"},
    {"Uploaded", [] { return Node(new UploadedTag(request("/", Location::PrecisionNone))); },
     "<u size=\"321\"></u>"},
    {"DownloadedTimeIsSinceSending",
     [] {
         // Download time is the chunk's time minus the request's start: 1500 − 5000 = −3500.
         return Node(new DownloadedTag(request("/", Location::PrecisionNone),
                                       boost::make_shared<ChunkInfo>(77, 1500)));
     },
     "<d size=\"77\" time=\"-3500\"></d>"},
    {"GpsWithSixDecimals",
     [] {
         // A speed of -1 is still written once it is set. Left unset, speed and course are omitted
         // entirely, as the next case shows.
         boost::shared_ptr<GpsDataTag> gps = boost::make_shared<GpsDataTag>(55.5f, -37.25f);
         gps->setSpeed(-1);
         gps->setCourse(90.125f);
         return Node(gps);
     },
     "<gps lat=\"55.500000\" lon=\"-37.250000\" speed=\"-1.000000\" course=\"90.125000\"></gps>"},
    {"GpsWithoutOptionalValues", [] { return Node(new GpsDataTag(1, 2)); },
     "<gps lat=\"1.000000\" lon=\"2.000000\"></gps>"},
    {"Cell",
     [] {
         // The largest 32-bit cell id must come out unsigned, not as -1.
         Node cells(new CellInfosTag("UNKNOWN", "NONE"));
         cells->addChild(Node(new CellInfoTag(4294967295u, 7, "01", "250", -71)));
         return cells;
     },
     "<cellinfos network_type=\"UNKNOWN\" radio_type=\"NONE\"><cellinfo cellid=\"4294967295\" lac=\"7\" "
     "operatorid=\"01\" countrycode=\"250\" sigstr=\"-71\" age=\"0\"></cellinfo></cellinfos>"},
    {"BssidNameInBase64", [] { return Node(new BssidTag("home", "001A2B3C4D5E", 0, -40)); },
     "<bssid name=\"aG9tZQ==\" channel=\"0\" sigstr=\"-40\" age=\"0\">001A2B3C4D5E</bssid>"},
    {"ValuesAreEscaped",
     [] {
         // Quotes, angle brackets and ampersands become entities, and non-ASCII letters become
         // hexadecimal character references. The bssid name is base64 and needs no escaping, but
         // its content "A&B" is escaped.
         boost::shared_ptr<WifiPoolTag> root = boost::make_shared<WifiPoolTag>();
         root->setModel("Phone \"X\" <5> & co");
         root->setManufacter("Ünï");
         root->addChild(Node(new RequestInfoTag(request("/a?b&c<d>", Location::PrecisionNone))));
         root->addChild(Node(new BssidTag("<&>", "A&B", 0, 1)));
         return Node(root);
     },
     "<wifipool uuid=\"\" app_version=\"\" app_platform=\"\" clid=\"0\" manufacter=\"&#xDC;n&#xEF;\" "
     "model=\"Phone &quot;X&quot; &lt;5&gt; &amp; co\"><r type=\"/a?b&amp;c&lt;d&gt;\"></r>"
     "<bssid name=\"PCY+\" channel=\"0\" sigstr=\"1\" age=\"0\">A&amp;B</bssid></wifipool>"},
};

class WifiPoolXmlTest : public ::testing::TestWithParam<XmlCase> {};

TEST_P(WifiPoolXmlTest, WritesExactText) {
    EXPECT_EQ(GetParam().expected, text(GetParam().make()));
}

// Under a locale whose decimal separator is a comma, the numbers must still use points. The test
// is skipped where that locale is not installed.
TEST_P(WifiPoolXmlTest, WritesTheSameTextUnderADecimalCommaLocale) {
    ScopedLocale german("de_DE.UTF-8");
    if (!german.active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    EXPECT_EQ(GetParam().expected, text(GetParam().make()));
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Elements, WifiPoolXmlTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<XmlCase>& info) {
                             return std::string(info.param.name);
                         });

// Uses the platform fixture for its virtual clock.
class ChunkTagTest : public PalTest {};

// 3723 s is 1 h 2 min 3 s, so the time field reads 010203 after the date 01012026.
TEST_F(ChunkTagTest, TimeIsWallClockOfCreationInUtc) {
    // The virtual clock starts at 1 January 2026, 00:00:00 UTC.
    advance(3723ull * 1000000000ull);
    boost::shared_ptr<ChunkTag> chunk = boost::make_shared<ChunkTag>();
    chunk->setType("normal");
    chunk->setConnection("wifi");
    EXPECT_EQ("<chunk type=\"normal\" time=\"01012026:010203\" connection=\"wifi\"></chunk>", text(chunk));
}

}  // namespace
