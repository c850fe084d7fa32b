// SPDX-License-Identifier: Apache-2.0
#include <KD/kdext.h>
#include <gtest/gtest.h>
#include <pal/Simulation.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "location/LocationManager.h"
#include "location/simulator/GpxPlayer.h"
#include "location/simulator/GpxReader.h"
#include "location/simulator/GpxRecorder.h"
#include "support/PalTest.h"
#include "support/ScopedLocale.h"

namespace {

using Simulator::GpxPoint;
using Simulator::GpxReader;

// Tests GpxReader, GpxRecorder and GpxPlayer, and the whole record-and-replay path through
// LocationManager. Reader tests parse in-memory text from bytesOf or track() and either compare
// the points or call expectRefused. expectRefused requires a false return, an emptied point list
// and an error containing a given phrase. Recorder tests write fixes with toGpx() or save() and
// parse the result again to compare floats exactly. Player tests install plain-function event
// callbacks that append to the fixture's vector through the global deliveries pointer. SetUp sets
// that pointer and installs the callbacks, and TearDown uninstalls them before clearing it.
std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Wraps track points in a GPX 1.1 document with one track and one segment. track("") yields a file
// the reader refuses with "no track points".
std::string track(const std::string& points) {
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>" +
           points + "</trkseg></trk></gpx>";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector, which the
// caller asserts against.
std::vector<unsigned char> readHostFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
}

// One track as Python's xml.etree writes it: with the prefixes it was told, with the ones it makes
// up itself (ns0:gpx, ns1:speed), and in UTF-16.
class PythonTrackTest : public ::testing::TestWithParam<const char*> {};

// Each of the three files must give the same four points, exact to the float and the millisecond,
// whatever prefixes or encoding it uses.
TEST_P(PythonTrackTest, ReadsEveryPointToTheFloatAndTheMillisecond) {
    const std::vector<unsigned char> bytes =
        readHostFile(std::string(MAPCORE_LOCATION_DATA "/") + GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam();
    std::vector<GpxPoint> points;
    std::string error;
    ASSERT_TRUE(GpxReader::parse(bytes, points, error)) << error;
    ASSERT_EQ(4u, points.size());
    // A value of -1 marks a value the point does not have, as in the second and fourth points.
    struct Expected {
        float lat, lon, ele, speed, course, accuracy;
        long long timeMs;  // from Python's datetime
    };
    const Expected expected[] = {
        {52.520008f, 13.404954f, 34.5f, 12.5f, 90.0f, 10.0f, 1772359200000ll},
        {52.520100f, 13.405100f, -1.0f, -1.0f, -1.0f, 10.0f, 1772359201250ll},  // hdop 2 -> 10 m
        {52.520200f, 13.405300f, 35.0f, 0.0f, 359.5f, 10.0f, 1772359203500ll},
        {-33.8688f, 151.2093f, -1.0f, -1.0f, -1.0f, 10.0f, 1772359260000ll},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].lat, points[i].latitude) << i;
        EXPECT_EQ(expected[i].lon, points[i].longitude) << i;
        EXPECT_EQ(expected[i].ele, points[i].altitude) << i;
        EXPECT_EQ(expected[i].speed, points[i].speed) << i;
        EXPECT_EQ(expected[i].course, points[i].course) << i;
        EXPECT_EQ(expected[i].accuracy, points[i].accuracy) << i;
        EXPECT_EQ(expected[i].timeMs, points[i].timeMs) << i;
        // Every point read from these files has precision 2.
        EXPECT_EQ(2, points[i].precision) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Writings, PythonTrackTest,
                         ::testing::Values("python-track.gpx", "python-track-ns0.gpx",
                                           "python-track-utf16.gpx"));

// A document the reader must refuse, with a phrase its error message must contain.
struct Refusal {
    std::string text;
    const char* error;
};

// The list starts with one point, so finding it empty afterwards shows that a refusal clears the
// output and does not merely leave it untouched.
void expectRefused(const Refusal& c) {
    std::vector<GpxPoint> points(1);
    std::string error;
    EXPECT_FALSE(GpxReader::parse(bytesOf(c.text), points, error)) << c.text;
    EXPECT_TRUE(points.empty()) << c.error;
    EXPECT_NE(std::string::npos, error.find(c.error)) << c.text << ": " << error;
}

// Expects the parse to succeed and returns whatever points it produced.
std::vector<GpxPoint> readTrack(const std::string& text) {
    std::vector<GpxPoint> points;
    std::string error;
    EXPECT_TRUE(GpxReader::parse(bytesOf(text), points, error)) << error << "\n" << text;
    return points;
}

const char kGpx10[] = "http://www.topografix.com/GPX/1/0";

TEST(GpxReaderTest, ElementsAreKnownByTheirNamespaceWhateverThePrefix) {
    const std::string point = "<g:trkpt lat=\"1.5\" lon=\"2\"><g:ele>7</g:ele><g:speed>3</g:speed></g:trkpt>";
    // The prefix g is bound to the GPX 1.0 namespace, so g:trkpt, g:ele and g:speed are read as
    // GPX elements.
    const std::string gpx10 = std::string("<g:gpx xmlns:g=\"") + kGpx10 + "\"><g:trk><g:trkseg>" + point +
                              "</g:trkseg></g:trk></g:gpx>";
    const std::vector<GpxPoint> prefixed = readTrack(gpx10);
    ASSERT_EQ(1u, prefixed.size());
    EXPECT_EQ(1.5f, prefixed[0].latitude);
    EXPECT_EQ(7.0f, prefixed[0].altitude);
    EXPECT_EQ(3.0f, prefixed[0].speed);

    // A prefix bound again for one element only, a default namespace set on an inner element,
    // and a file that declares no namespace at all.
    const std::vector<GpxPoint> rebound = readTrack(
        "<gpx xmlns='http://www.topografix.com/GPX/1/1' xmlns:g='urn:other'><trk><trkseg>"
        "<g:trkpt lat='1' lon='2'/><g:trkpt xmlns:g='http://www.topografix.com/GPX/1/1' lat='3' lon='4'/>"
        "<g:trkpt lat='5' lon='6'/></trkseg></trk></gpx>");
    // Only the middle point counts, because the outer g prefix means urn:other and only the middle
    // element rebinds it to GPX 1.1.
    ASSERT_EQ(1u, rebound.size());
    EXPECT_EQ(3.0f, rebound[0].latitude);
    EXPECT_EQ(1u, readTrack("<b:gpx xmlns:b='http://www.topografix.com/GPX/1/1'>"
                            "<trk xmlns='http://www.topografix.com/GPX/1/1'><trkseg><trkpt lat='1' lon='2'/>"
                            "</trkseg></trk></b:gpx>")
                      .size());
    // A file that declares no namespace is read as GPX.
    EXPECT_EQ(1u, readTrack("<gpx><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>").size());

    // Each of these is refused with its error phrase.
    const Refusal refused[] = {
        // Elements of another namespace are not GPX elements, whatever their local names.
        {track("<trkpt xmlns='urn:other' lat='1' lon='2'/>"), "no track points"},
        {"<gpx xmlns='urn:other'><trk><trkseg><trkpt lat='1' lon='2'/></trkseg></trk></gpx>",
         "namespace other than GPX 1.0 or 1.1"},
        {track("<x:trkpt lat='1' lon='2'/>"), "undeclared namespace prefix \"x\""},
        {track("<trkpt a:b='1' lat='1' lon='2'/>"),
         "undeclared namespace prefix or malformed name of attribute a:b"},
        {track("<trkpt xmlns:y='' lat='1' lon='2'/>"), "malformed namespace declaration"},
    };
    for (const Refusal& c : refused) {
        expectRefused(c);
    }
}

// GPSBabel and xmllint refuse each of these; a reader that took them would play a track other
// than the one written.
TEST(GpxReaderTest, FilesThatAreNotWellFormedAreRefusedWhole) {
    const std::string good = "<trkpt lat=\"1\" lon=\"2\"/>";
    const std::string named = "<trkpt lat=\"1\" lon=\"2\"><name>";
    // The last two cases pass an explicit length to std::string, so the NUL bytes stay in the text
    // and do not end it.
    const Refusal refused[] = {
        {track(named + "A&nbsp;B</name></trkpt>"), "undefined entity &nbsp;"},
        {track(named + "A & B</name></trkpt>"), "'&' that starts no reference"},
        {track("<trkpt lat=52.5 lon=\"2\"/>"), "attribute value not in quotes"},
        {track(named + "M\xFCnchen</name></trkpt>"), "invalid UTF-8 at offset"},
        {track(good) + "<gpx><trk><trkseg>" + good + "</trkseg></trk></gpx>", "a second root element <gpx>"},
        {"<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY lat \"52.5\">]><gpx><trk><trkseg>" + good +
             "</trkseg></trk></gpx>",
         "DOCTYPE with an internal subset (entity or markup declarations) is not supported"},
        {track(named + "&#0;</name></trkpt>"), "malformed character reference"},
        {std::string("\x00\x00\xFE\xFF\x00\x00\x00<", 8), "UTF-32 text is not supported"},
        {std::string("<gpx>\0</gpx>", 12), "not a text file"},
    };
    for (const Refusal& c : refused) {
        expectRefused(c);
    }
}

TEST(GpxReaderTest, ValuesAreReadAsWrittenAndCheckedBeforeRounding) {
    // Each value is refused although it would round into range. For example, 90.000001 rounds to
    // exactly 90.0f, so the check must be made on the value as written.
    const Refusal refused[] = {
        // Each rounds to a float within range.
        {track("<trkpt lat=\"90.000001\" lon=\"2\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"1\" lon=\"180.000001\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"-90.0000000001\" lon=\"2\"/>"), "latitude or longitude"},
        // What strtod reads but no GPX writer means.
        {track("<trkpt lat=\"0x1Ap0\" lon=\"2\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"1\" lon=\"infinity\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"1\" lon=\".\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"1\" lon=\"2\"><ele><b>3</b></ele></trkpt>"), "bad <ele>"},
        {track("<trkpt lat=\"1\" lon=\"2\"><ele>0x10</ele></trkpt>"), "bad <ele>"},
    };
    for (const Refusal& c : refused) {
        expectRefused(c);
    }

    // Spaces inside a quoted number, comments around a value, a leading plus sign and an exponent
    // are all accepted. A speed in a foreign namespace is read even from CDATA.
    const std::vector<GpxPoint> points = readTrack(
        track("<trkpt lat=\" 90 \" lon=\"-180\"><ele><!-- m -->34.5<!-- above sea --></ele></trkpt>"
              "<trkpt lat=\"+1.25e-3\" lon=\"180\"><extensions><x:p xmlns:x=\"urn:x\"><x:ele>12</x:ele>"
              "<x:speed><![CDATA[4.5]]></x:speed></x:p></extensions></trkpt>"));
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(90.0f, points[0].latitude);
    EXPECT_EQ(-180.0f, points[0].longitude);
    EXPECT_EQ(34.5f, points[0].altitude);
    EXPECT_EQ(0.00125f, points[1].latitude);
    // 180 is read as written; only the recorder turns it into -180.
    EXPECT_EQ(180.0f, points[1].longitude);
    // An <ele> in an extension is the extension's, not the point's elevation.
    EXPECT_EQ(-1.0f, points[1].altitude);
    EXPECT_EQ(4.5f, points[1].speed);
}

TEST(GpxReaderTest, DamagedOrHostileFilesGiveAnErrorAndNoPoints) {
    const std::string good = "<trkpt lat=\"1\" lon=\"2\"><time>2026-01-01T00:00:01Z</time></trkpt>";
    // The quoted "/>" keeps each element open, so the nesting reaches 100000 levels; the reader
    // stops at 64.
    std::string deep = "<gpx>";
    for (int i = 0; i < 100000; ++i) {
        deep += "<a x='/>'>";
    }
    struct Case {
        std::string text;
        const char* error;
    };
    // Errors name the 1-based number of the point at fault. Times must be valid calendar dates,
    // must not go backwards, and must be on either every point or none.
    const Case cases[] = {
        {"", "not well-formed XML"},
        {"just text", "not well-formed XML"},
        {track(good).substr(0, 90), "not well-formed XML"},
        {"<kml><trk><trkseg>" + good + "</trkseg></trk></kml>", "no <gpx> root element"},
        {track(""), "no track points"},
        {track("<trkpt lon=\"2\"/>"), "track point 1: latitude or longitude"},
        {track(good + "<trkpt lat=\"91\" lon=\"2\"><time>2026-01-01T00:00:02Z</time></trkpt>"),
         "track point 2: latitude or longitude"},
        {track("<trkpt lat=\"nan\" lon=\"2\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"1\" lon=\"2abc\"/>"), "latitude or longitude"},
        {track("<trkpt lat=\"1\" lon=\"-inf\"/>"), "latitude or longitude"},
        {track(good + "<trkpt lat=\"1\" lon=\"2\"><time>2026-01-01T00:00:00Z</time></trkpt>"),
         "track point 2: time goes backwards"},
        {track(good + "<trkpt lat=\"1\" lon=\"2\"/>"), "track point 2: <time> on some points only"},
        {track("<trkpt lat=\"1\" lon=\"2\"><time>2026-02-30T00:00:00Z</time></trkpt>"), "bad <time>"},
        {track("<trkpt lat=\"1\" lon=\"2\"><time>yesterday</time></trkpt>"), "bad <time>"},
        {track("<trkpt lat=\"1\" lon=\"2\"><speed>-3</speed></trkpt>"), "bad <speed>"},
        {track("<trkpt lat=\"1\" lon=\"2\"><extensions><x:course "
               "xmlns:x=\"urn:x\">720</x:course></extensions></trkpt>"),
         "bad <course>"},
        {track("<trkpt lat=\"1\" lon=\"2\"><ele>1e30</ele></trkpt>"), "bad <ele>"},
        {track("<trkpt lat=\"1\" lon=\"2\"><extensions><m:precision xmlns:m=\"urn:m\">1.5</m:precision>"
               "</extensions></trkpt>"),
         "bad <precision>"},
        {deep, "elements nested deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        // Starts with one point, for the same reason as expectRefused.
        std::vector<GpxPoint> points(1);
        std::string error;
        EXPECT_FALSE(GpxReader::parse(bytesOf(c.text), points, error)) << c.error;
        EXPECT_TRUE(points.empty()) << c.error;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

// Concatenates `times` copies of `text`; repeat("<a>", 2) gives "<a><a>".
std::string repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Each of these once crashed the reader, read past its buffer or took 16 s; they go through the
// library's one XML loading path now, whose checks come before TinyXML sees the text.
TEST(GpxReaderTest, HostileFilesAreRefusedBeforeTheParserSeesThem) {
    const std::string point = "<trkpt lat=\"1\" lon=\"2\"/>";
    // 40000 empty attributes on the root, far past the 32 the reader allows on one element.
    std::string manyAttributes = "<gpx";
    for (int i = 0; i < 40000; ++i) {
        manyAttributes += " a" + std::to_string(i) + "=\"\"";
    }
    manyAttributes += "><trk><trkseg>" + point + "</trkseg></trk></gpx>";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        // 2.2 MB: end tags before the root took the old nesting count below zero, and TinyXML's
        // recursion through the open elements after them overflowed the stack.
        {repeat("</x>", 200000) + repeat("<a>", 200000), "end tag </x> without a start tag"},
        {manyAttributes, "element <gpx> has more than 32 attributes"},
        // Ends inside a UTF-8 sequence: TinyXML stepped two bytes past the unpadded buffer.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><x a=\"\xF0", "not well-formed XML"},
    };
    for (const auto& c : cases) {
        // The list starts empty here, so only the false return and the error phrase are really
        // checked.
        std::vector<GpxPoint> points;
        std::string error;
        EXPECT_FALSE(GpxReader::parse(bytesOf(c.text), points, error));
        EXPECT_TRUE(points.empty());
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
}

// PalTest supplies the platform layer.
class GpxRecorderTest : public PalTest {};

// Nine significant digits wrote lat="1e-07" near the equator, which xsd:decimal does not allow.
TEST_F(GpxRecorderTest, WritesPlainDecimalsThatReadBackBitForBit) {
    // The values include one near the smallest float, 1e-45, which must be written with 45
    // decimals and no exponent. They also include negative zero, written "-0", and a longitude of
    // 180, written as -180.
    const float fixes[][2] = {
        {1.0e-7f, -1.00000001e-7f}, {-89.99999f, 180.0f},     {0.0f, 179.99998f},
        {1.0e-45f, -0.0f},          {52.520008f, 13.404954f},
    };
    Simulator::GpxRecorder recorder;
    for (const auto& fix : fixes) {
        // Every fix has the same speed, course, accuracy, altitude and precision, so the loop
        // below compares them against constants.
        recorder.recordLocation(fix[0], fix[1], 3.0e-8f, 359.99997f, 3.3333333f, -1.0e-6f, 1);
    }
    const std::string text = recorder.toGpx();
    EXPECT_NE(std::string::npos, text.find("<trkpt lat=\"0.0000001\" lon=\"-0.0000001\">")) << text;
    EXPECT_NE(std::string::npos, text.find("<trkpt lat=\"-89.99999\" lon=\"-180\">")) << text;
    EXPECT_NE(std::string::npos,
              text.find("<trkpt lat=\"0.000000000000000000000000000000000000000000001\" lon=\"-0\">"))
        << text;
    EXPECT_NE(std::string::npos, text.find("<ele>-0.000001</ele>")) << text;
    // No exponent appears anywhere in the output.
    EXPECT_EQ(std::string::npos, text.find("e-")) << text;

    std::vector<GpxPoint> points;
    std::string error;
    ASSERT_TRUE(GpxReader::parse(bytesOf(text), points, error)) << error;
    ASSERT_EQ(5u, points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // Compared against the recorder's stored points, not the inputs, because the recorder
        // stores the 180 longitude as -180.
        const GpxPoint& recorded = recorder.getPoints()[i];
        EXPECT_EQ(recorded.latitude, points[i].latitude) << i;
        EXPECT_EQ(recorded.longitude, points[i].longitude) << i;
        EXPECT_EQ(recorded.altitude, points[i].altitude) << i;
        EXPECT_EQ(3.0e-8f, points[i].speed) << i;
        EXPECT_EQ(359.99997f, points[i].course) << i;
        EXPECT_EQ(3.3333333f, points[i].accuracy) << i;
        EXPECT_EQ(1, points[i].precision) << i;
    }
    // The antimeridian as GPX wants it: -180 <= lon < 180.
    EXPECT_EQ(-180.0f, points[1].longitude);
}

// One fix with a NaN or a glitch beyond any real value once made the whole recording unreadable.
TEST_F(GpxRecorderTest, LeavesOutWhatTheReaderWouldRefuseAndKeepsTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Simulator::GpxRecorder recorder;
    recorder.recordLocation(52.5f, 13.4f, 3.0f, 90.0f, 5.0f, 30.0f, 2);
    // A NaN latitude and the out-of-range longitude of 200 each drop the whole fix; the other
    // three fixes remain.
    recorder.recordLocation(nan, 13.4f, 3.0f, 90.0f, 5.0f, 30.0f, 2);
    recorder.recordLocation(52.5f, 200.0f, 3.0f, 90.0f, 5.0f, 30.0f, 2);
    // These two fixes are kept but lose their unusable values. The NaN values, the course of 400,
    // the negative accuracy, the speed of 2e4 and the altitude of 2e6 all read back as -1 for
    // speed, course and altitude.
    recorder.recordLocation(52.5001f, 13.4f, nan, 400.0f, nan, nan, 0);
    recorder.recordLocation(52.5002f, 13.4f, 2.0e4f, nan, -5.0f, 2.0e6f, 1);
    ASSERT_EQ(3u, recorder.getPoints().size());

    std::vector<GpxPoint> points;
    std::string error;
    ASSERT_TRUE(GpxReader::parse(bytesOf(recorder.toGpx()), points, error)) << error;
    ASSERT_EQ(3u, points.size());
    EXPECT_EQ(3.0f, points[0].speed);
    EXPECT_EQ(30.0f, points[0].altitude);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(-1.0f, points[i].speed) << i;
        EXPECT_EQ(-1.0f, points[i].course) << i;
        EXPECT_EQ(-1.0f, points[i].altitude) << i;
    }
    // The fix recorded with precision 0 reads back as 2, and the one recorded with 1 reads back as
    // 1.
    EXPECT_EQ(2, points[1].precision);
    EXPECT_EQ(1, points[2].precision);
}

class GpxLocaleTest : public PalTest {};

// Under a decimal-comma locale the recorder once wrote lat="48,125" and the reader refused
// its own track.
TEST_F(GpxLocaleTest, RecordedTrackReadsBackUnderADecimalCommaLocale) {
    // The locale stays in force for the rest of the test; the test is skipped where the locale is
    // not installed.
    ScopedLocale german("de_DE.UTF-8");
    if (!german.active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    Simulator::GpxRecorder recorder;
    recorder.recordLocation(48.125f, -11.5f, 3.25f, 90.5f, 4.75f, 520.25f, 2);
    const std::string text = recorder.toGpx();
    // Numbers must be written with a decimal point whatever the locale.
    EXPECT_NE(std::string::npos, text.find("lat=\"48.125\" lon=\"-11.5\"")) << text;

    std::vector<GpxPoint> points;
    std::string error;
    ASSERT_TRUE(GpxReader::parse(bytesOf(text), points, error)) << error;
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ(48.125f, points[0].latitude);
    EXPECT_EQ(-11.5f, points[0].longitude);
    EXPECT_EQ(3.25f, points[0].speed);
    EXPECT_EQ(90.5f, points[0].course);
    EXPECT_EQ(4.75f, points[0].accuracy);
    EXPECT_EQ(520.25f, points[0].altitude);
}

// Fix and status events as the location provider would receive them.
struct Delivery {
    // Read from kdGetTimeUST when the callback runs, so the test can compare delivery times.
    KDust time;
    KDint32 type;
    float latitude;
    // -1 for fix events; for status events, the status the event carries.
    int status;
};

// Set by GpxPlayerTest::SetUp and cleared in TearDown, since the callbacks are plain functions
// with no fixture pointer.
std::vector<Delivery>* deliveries = nullptr;

// The fix travels in data.p[0], and this callback frees it with kdFree. Every fix the player posts
// must carry a timestamp of all ones.
void onLocationEvent(const KDEvent* event) {
    auto* fix = static_cast<KDLocationFixZVR*>(event->data.p[0]);
    EXPECT_EQ(static_cast<KDust>(-1), event->timestamp);
    deliveries->push_back({kdGetTimeUST(), event->type, fix->latitude, -1});
    kdFree(fix);
}

void onStatusEvent(const KDEvent* event) {
    // The status is the event's first data word; the expected values are 1 when the fix is lost
    // and 2 when it is found again.
    deliveries->push_back({kdGetTimeUST(), event->type, 0.0f, static_cast<int>(event->data.words[0])});
}

class GpxPlayerTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        deliveries = &heard;
        kdInstallCallback(&onLocationEvent, KD_EVENT_LOCATION_ZVR, nullptr);
        kdInstallCallback(&onStatusEvent, KD_EVENT_LOCATION_STATUS_ZVR, nullptr);
    }
    // Uninstalls the callbacks before nulling deliveries, so no late event writes through a null
    // pointer.
    void TearDown() override {
        kdInstallCallback(nullptr, KD_EVENT_LOCATION_ZVR, nullptr);
        kdInstallCallback(nullptr, KD_EVENT_LOCATION_STATUS_ZVR, nullptr);
        deliveries = nullptr;
        PalTest::TearDown();
    }

public:
    // Counts calls to the player's Finished callback.
    void onFinished() { ++finishedCalls; }

protected:
    std::vector<Delivery> heard;
    int finishedCalls = 0;
};

TEST_F(GpxPlayerTest, PlaysFixesOnTheTrackTimesAndReportsGapsAsLostFixes) {
    const KDint64 t0 = 1767225600000ll;
    // Times are in milliseconds. The rate of 2 halves every gap, so 1500 ms becomes 750 ms and
    // 11500 ms becomes 5750 ms.
    const std::vector<GpxPoint> points = {
        {1.0f, 0.0f, -1.0f, -1.0f, -1.0f, 5.0f, 2, t0},
        {2.0f, 0.0f, -1.0f, -1.0f, -1.0f, 5.0f, 2, t0 + 1500},
        {3.0f, 0.0f, -1.0f, -1.0f, -1.0f, 5.0f, 2, t0 + 11500},  // after a 10 s gap
    };
    Simulator::GpxPlayer player(points, 2.0f);
    const KDust start = kdGetTimeUST();
    player.start(Simulator::GpxPlayer::Finished::make<GpxPlayerTest, &GpxPlayerTest::onFinished>(this));
    pump();
    EXPECT_TRUE(player.isPlaying());
    // Posted fixes are dispatched at the next pump; steps of 250 ms keep
    // every due time on a step.
    for (int step = 0; step < 40; ++step) {
        advanceMs(250);
    }
    // After 10 s of steps the track is past its last fix, so playing has stopped and Finished was
    // called exactly once.
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(1, finishedCalls);
    // At rate 2: fixes at 0, 0.75 s; lost 1.5 s later; found with the fix at 5.75 s.
    const Delivery expected[] = {
        {0, KD_EVENT_LOCATION_ZVR, 1.0f, -1},          {750, KD_EVENT_LOCATION_ZVR, 2.0f, -1},
        {2250, KD_EVENT_LOCATION_STATUS_ZVR, 0.0f, 1}, {5750, KD_EVENT_LOCATION_STATUS_ZVR, 0.0f, 2},
        {5750, KD_EVENT_LOCATION_ZVR, 3.0f, -1},
    };
    ASSERT_EQ(5u, heard.size());
    for (size_t i = 0; i < 5; ++i) {
        // Delivery times are converted from nanoseconds to milliseconds relative to the start.
        EXPECT_EQ(expected[i].time, (heard[i].time - start) / 1000000) << i;
        EXPECT_EQ(expected[i].type, heard[i].type) << i;
        EXPECT_EQ(expected[i].latitude, heard[i].latitude) << i;
        EXPECT_EQ(expected[i].status, heard[i].status) << i;
    }
}

TEST_F(GpxPlayerTest, StoppedOrEmptyPlayersPostNothingMore) {
    // Five points without times, with timeMs set to -1.
    const std::vector<GpxPoint> points(5, GpxPoint{1.0f, 2.0f, -1.0f, -1.0f, -1.0f, 5.0f, 2, -1});
    Simulator::GpxPlayer player(points);
    player.start();
    pump();
    advanceMs(1000);
    player.stop();
    advanceMs(10000);
    // The fixes posted before stop() are the only ones that arrive; ten seconds after stopping
    // bring nothing new.
    EXPECT_EQ(2u, heard.size());

    Simulator::GpxPlayer empty({});
    empty.start(Simulator::GpxPlayer::Finished::make<GpxPlayerTest, &GpxPlayerTest::onFinished>(this));
    EXPECT_FALSE(empty.isPlaying());
    // A player with no points calls Finished at once from start() and never plays.
    EXPECT_EQ(1, finishedCalls);
    advanceMs(10000);
    EXPECT_EQ(2u, heard.size());
}

// Records what the provider admits while another simulator decides replay.
class Tee : public Simulator::AbstractSimulator {
public:
    explicit Tee(Simulator::AbstractSimulator& inner) : inner(inner) {}
    // The replay decision is left to the wrapped simulator.
    bool isReplaying() override { return inner.isReplaying(); }
    // Always reports recording, independently of the wrapped simulator.
    bool isRecording() override { return true; }
    void recordLocation(float latitude, float longitude, float speed, float bearing, float accuracy,
                        float altitude, int precision) override {
        recorder.recordLocation(latitude, longitude, speed, bearing, accuracy, altitude, precision);
        inner.recordLocation(latitude, longitude, speed, bearing, accuracy, altitude, precision);
    }
    // A reference, so the wrapped simulator must outlive the Tee; in the drive test the player is
    // declared first.
    Simulator::AbstractSimulator& inner;
    Simulator::GpxRecorder recorder;
};

class Positions : public Location::LocationListener {
public:
    // Keeps every location the manager reports, in order.
    void onLocationChanged(Location::LocationManager*, const Location::Location& location) override {
        heard.push_back(location);
    }
    std::vector<Location::Location> heard;
};

class GpxDriveTest : public PalTest {};

TEST_F(GpxDriveTest, RecordedDriveReplaysAsTheSameFixes) {
    Location::LocationManager* manager = Location::LocationManager::getInstance();
    pal::postAppResumed();
    pump();
    Positions recordedDrive;
    manager->addLocationListener(&recordedDrive);
    Simulator::GpxRecorder recorder;
    // The recorder receives the fixes the manager admits during the drive.
    manager->setSimulator(&recorder);
    // 12 fixes, 12 m apart, some without speed or bearing, at uneven intervals.
    const KDust intervalsMs[] = {1000, 1000, 1500, 1000, 2000, 1000, 1000, 1250, 1000, 1000, 1000, 1000};
    for (int i = 0; i < 12; ++i) {
        advanceMs(intervalsMs[i]);
        // Speed is missing on every third fix (0, 3, 6, 9) and bearing on every fourth (0, 4, 8).
        const float speed = i % 3 == 0 ? -1.0f : 11.5f + 0.1f * i;
        const float bearing = i % 4 == 0 ? -1.0f : 44.0f + i;
        pal::injectLocationFix(
            {47.0f + 0.000076f * i, 8.0f + 0.000112f * i, speed, bearing, 6.0f + i, 400.0f + i, 2});
        pump();
    }
    ASSERT_EQ(12u, recorder.getPoints().size());
    ASSERT_TRUE(recorder.save("/data/drive.gpx"));

    std::vector<GpxPoint> points;
    std::string error;
    // The drive is saved and read back through the file, so the replay uses only what the GPX file
    // holds.
    ASSERT_TRUE(GpxReader::readFile("/data/drive.gpx", points, error)) << error;
    Simulator::GpxPlayer player(points);
    Tee tee(player);
    // From here the Tee records what the manager admits while the player supplies the replay.
    manager->setSimulator(&tee);
    manager->removeLocationListener(&recordedDrive);
    Positions replayed;
    manager->addLocationListener(&replayed);
    // The real receiver goes on meanwhile and is ignored.
    player.start();
    pump();
    // Eighty steps of 250 ms give 20 s, longer than the 12750 ms from the first fix to the last at
    // rate 1. The fix at 10,10 is injected once per second.
    for (int step = 0; step < 80; ++step) {
        if (step % 4 == 0) {
            pal::injectLocationFix({10.0f, 10.0f, 1.0f, 1.0f, 5.0f, 0.0f, 2});
        }
        advanceMs(250);
    }
    // Cleared before the Tee and the player go out of scope at the end of the test, since the
    // manager was given their addresses.
    manager->setSimulator(nullptr);
    manager->removeLocationListener(&replayed);

    const std::vector<GpxPoint>& again = tee.recorder.getPoints();
    ASSERT_EQ(recorder.getPoints().size(), again.size());
    for (size_t i = 0; i < again.size(); ++i) {
        const GpxPoint& a = recorder.getPoints()[i];
        const GpxPoint& b = again[i];
        EXPECT_EQ(a.latitude, b.latitude) << i;
        EXPECT_EQ(a.longitude, b.longitude) << i;
        EXPECT_EQ(a.speed, b.speed) << i;
        EXPECT_EQ(a.course, b.course) << i;
        EXPECT_EQ(a.accuracy, b.accuracy) << i;
        EXPECT_EQ(a.altitude, b.altitude) << i;
        // Times are compared from each recording's first point, since the two runs start at
        // different absolute times.
        EXPECT_EQ(a.timeMs - recorder.getPoints()[0].timeMs, b.timeMs - again[0].timeMs) << i;
    }
    // The drive ends more than 83 m from its start, so the replay starts the
    // filters afresh and every filtered position comes out the same.
    ASSERT_EQ(recordedDrive.heard.size(), replayed.heard.size());
    for (size_t i = 0; i < replayed.heard.size(); ++i) {
        EXPECT_EQ(recordedDrive.heard[i].x, replayed.heard[i].x) << i;
        EXPECT_EQ(recordedDrive.heard[i].y, replayed.heard[i].y) << i;
        EXPECT_EQ(recordedDrive.heard[i].speed, replayed.heard[i].speed) << i;
        EXPECT_EQ(recordedDrive.heard[i].bearing, replayed.heard[i].bearing) << i;
        EXPECT_EQ(recordedDrive.heard[i].precision, replayed.heard[i].precision) << i;
        // Replayed locations carry no fix time, so fixTime is -1.
        EXPECT_EQ(-1, replayed.heard[i].fixTime) << i;
    }
}

}  // namespace
