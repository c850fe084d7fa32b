// SPDX-License-Identifier: Apache-2.0
// The GPX reader and recorder against GPSBabel (Debian's gpsbabel), an implementation of GPX that
// shares nothing with ours: tracks it makes from NMEA and CSV input are read point for point as its
// own CSV export reads them, and it reads our recordings back to the float.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "location/simulator/GpxReader.h"
#include "location/simulator/GpxRecorder.h"
#include "support/PalTest.h"

namespace {

using Simulator::GpxPoint;
using Simulator::GpxReader;

typedef std::map<std::string, std::string> Row;

// GPSBabel's xcsv format with every digit of the doubles it read, so that a float can be compared
// exactly; its unicsv export rounds coordinates to 6 decimals.
const char kPreciseStyle[] =
    "FIELD_DELIMITER COMMA\n"
    "RECORD_DELIMITER NEWLINE\n"
    "BADCHARS COMMA\n"
    "PROLOGUE Latitude,Longitude,Altitude,Speed,Course\n"
    "OFIELD LAT_DECIMAL, \"\", \"%.17g\"\n"
    "OFIELD LON_DECIMAL, \"\", \"%.17g\"\n"
    "OFIELD ALT_METERS, \"\", \"%.17g\"\n"
    "OFIELD PATH_SPEED, \"\", \"%.17g\"\n"
    "OFIELD PATH_COURSE, \"\", \"%.17g\"\n";

std::string nmeaSentence(const std::string& body) {
    int checksum = 0;
    for (char c : body) {
        checksum ^= static_cast<unsigned char>(c);
    }
    char tail[8];
    std::snprintf(tail, sizeof(tail), "*%02X\r\n", checksum);
    return "$" + body + tail;
}

// A receiver's log: fixes (GGA: position, hdop, altitude) and their motion (RMC: speed in knots,
// course, date), one to the equator and the antimeridian.
std::string nmeaLog() {
    const char* const bodies[] = {
        "GPGGA,100000.25,5231.2005,N,01324.2972,E,1,08,1.2,34.5,M,45.0,M,,",
        "GPRMC,100000.25,A,5231.2005,N,01324.2972,E,12.5,90.0,010326,,,A",
        "GPGGA,100001.50,5231.2061,N,01324.3061,E,1,08,0.9,35.0,M,45.0,M,,",
        "GPRMC,100001.50,A,5231.2061,N,01324.3061,E,13.0,91.5,010326,,,A",
        "GPGGA,100003.00,0000.0001,S,17959.9999,W,1,08,2.0,-10.0,M,45.0,M,,",
        "GPRMC,100003.00,A,0000.0001,S,17959.9999,W,0.0,359.9,010326,,,A",
        "GPGGA,100004.75,8959.9999,N,00000.0000,E,1,05,3.5,2.25,M,45.0,M,,",
        "GPRMC,100004.75,A,8959.9999,N,00000.0000,E,1.0,0.0,010326,,,A",
    };
    std::string log;
    for (const char* body : bodies) {
        log += nmeaSentence(body);
    }
    return log;
}

// GPSBabel's universal CSV, as a script or spreadsheet writes it.
const char kCsvTrack[] =
    "lat,lon,ele,date,time,speed,course,hdop\n"
    "52.5200083,13.4049541,34.5,2026/03/01,10:00:00.250,12.5,90.0,2.0\n"
    "52.5201,13.4051,35.25,2026/03/01,10:00:01.500,13.0,91.5,1.5\n"
    "-33.8688,151.2093,,2026/03/01,10:00:05,,,\n"
    "0.0000001,-179.9999999,-10,2026/03/01,10:00:06,0,0,\n"
    "-89.9999999,179.9999999,8848.86,2026/03/01,10:00:06.001,99.99,359.99,0.5\n";

std::vector<std::string> splitCsvLine(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) {
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
            cell = cell.substr(1, cell.size() - 2);
        }
        cells.push_back(cell);
    }
    if (!line.empty() && line.back() == ',') {
        cells.push_back("");
    }
    return cells;
}

// Rows by the names of the header line's columns.
std::vector<Row> readCsv(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = splitCsvLine(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = splitCsvLine(line);
        Row row;
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) {
            row[header[i]] = cells[i];
        }
        rows.push_back(row);
    }
    return rows;
}

std::string cell(const Row& row, const char* column) {
    const auto found = row.find(column);
    return found == row.end() ? std::string() : found->second;
}

double decimal(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return value;
}

// Agrees with every digit GPSBabel printed: within half a unit of its last decimal, and of the
// float's own rounding. An empty cell is a value the point does not have.
void expectAgrees(float ours, const std::string& theirs, const std::string& what) {
    if (theirs.empty()) {
        EXPECT_EQ(-1.0f, ours) << what;
        return;
    }
    const size_t point = theirs.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(theirs.size() - point - 1);
    const double tolerance =
        0.5 * std::pow(10.0, -decimals) + std::nextafter(std::fabs(ours), INFINITY) - std::fabs(ours);
    EXPECT_NEAR(ours, decimal(theirs), tolerance) << what << ": gpsbabel " << theirs;
}

void expectExactly(float ours, const std::string& theirs, const std::string& what) {
    const float expected = theirs.empty() ? -1.0f : static_cast<float>(decimal(theirs));
    EXPECT_EQ(expected, ours) << what << ": gpsbabel " << theirs;
}

// "2026/03/01" and "10:00:00.250" in UTC.
long long millisecondsOf(const std::string& date, const std::string& time) {
    if (date.size() != 10 || time.size() < 8) {
        ADD_FAILURE() << "gpsbabel wrote no date or time: \"" << date << "\" \"" << time << "\"";
        return -2;
    }
    struct tm fields = {};
    fields.tm_year = std::atoi(date.substr(0, 4).c_str()) - 1900;
    fields.tm_mon = std::atoi(date.substr(5, 2).c_str()) - 1;
    fields.tm_mday = std::atoi(date.substr(8, 2).c_str());
    fields.tm_hour = std::atoi(time.substr(0, 2).c_str());
    fields.tm_min = std::atoi(time.substr(3, 2).c_str());
    fields.tm_sec = std::atoi(time.substr(6, 2).c_str());
    const long long milliseconds =
        time.size() > 9 ? std::atoll((time.substr(9) + "00").substr(0, 3).c_str()) : 0;
    return static_cast<long long>(timegm(&fields)) * 1000 + milliseconds;
}

class GpsBabelTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        folder = hostPath("/tmp");
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/precise.style") << kPreciseStyle;
    }

    // Runs gpsbabel with the arguments in the test's folder, in UTC; its exit status, with what it
    // printed in output.
    int gpsbabel(const std::string& arguments, std::string& output) {
        const std::string command = "cd '" + folder + "' && TZ=UTC gpsbabel " + arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return -1;
        }
        output.clear();
        char buffer[512];
        size_t count = 0;
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, count);
        }
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // GPSBabel's unicsv export and its every-digit one of a GPX file in the folder, which it must
    // read without a complaint.
    void exportCsv(const std::string& gpx, std::vector<Row>& rounded, std::vector<Row>& precise) {
        std::string output;
        ASSERT_EQ(0, gpsbabel("-t -i gpx -f " + gpx + " -o unicsv -F rounded.csv", output))
            << "gpsbabel must be installed (scripts/install-deps.sh): " << output;
        EXPECT_EQ("", output);
        ASSERT_EQ(0, gpsbabel("-t -i gpx -f " + gpx + " -o xcsv,style=precise.style -F precise.csv", output))
            << output;
        rounded = readCsv(folder + "/rounded.csv");
        precise = readCsv(folder + "/precise.csv");
    }

    std::string folder;
};

void expectSamePoints(const std::vector<GpxPoint>& points, const std::vector<Row>& rounded,
                      const std::vector<Row>& precise) {
    ASSERT_EQ(points.size(), rounded.size());
    ASSERT_EQ(points.size(), precise.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const GpxPoint& point = points[i];
        const std::string at = "point " + std::to_string(i + 1);
        expectAgrees(point.latitude, cell(rounded[i], "Latitude"), at + " latitude");
        expectAgrees(point.longitude, cell(rounded[i], "Longitude"), at + " longitude");
        expectAgrees(point.altitude, cell(rounded[i], "Altitude"), at + " altitude");
        expectAgrees(point.speed, cell(rounded[i], "Speed"), at + " speed");
        expectAgrees(point.course, cell(rounded[i], "Course"), at + " course");
        const std::string hdop = cell(rounded[i], "HDOP");
        expectAgrees(point.accuracy, hdop.empty() ? "10" : std::to_string(5.0 * decimal(hdop)),
                     at + " accuracy");
        EXPECT_EQ(millisecondsOf(cell(rounded[i], "Date"), cell(rounded[i], "Time")), point.timeMs) << at;

        expectExactly(point.latitude, cell(precise[i], "Latitude"), at + " latitude");
        expectExactly(point.longitude, cell(precise[i], "Longitude"), at + " longitude");
        expectExactly(point.altitude, cell(precise[i], "Altitude"), at + " altitude");
        if (point.speed >= 0.0f) {
            expectExactly(point.speed, cell(precise[i], "Speed"), at + " speed");
            expectExactly(point.course, cell(precise[i], "Course"), at + " course");
        }
    }
}

struct Made {
    const char* input;    // gpsbabel's name of the input format
    const char* version;  // of GPX
    size_t points;
};

class GpsBabelTrackTest : public GpsBabelTest, public ::testing::WithParamInterface<Made> {};

TEST_P(GpsBabelTrackTest, ReadsEveryPointAsGpsBabelsOwnExportDoes) {
    const Made made = GetParam();
    const std::string input = std::string("input.") + made.input;
    std::ofstream(folder + "/" + input, std::ios::binary)
        << (std::string(made.input) == "nmea" ? nmeaLog() : std::string(kCsvTrack));
    std::string output;
    ASSERT_EQ(0, gpsbabel(std::string("-t -i ") + made.input + " -f " + input +
                              " -o gpx,gpxver=" + made.version + " -F made.gpx",
                          output))
        << "gpsbabel must be installed (scripts/install-deps.sh): " << output;

    std::vector<GpxPoint> points;
    std::string error;
    ASSERT_TRUE(GpxReader::readFile("/tmp/made.gpx", points, error)) << error;
    EXPECT_EQ(made.points, points.size());
    std::vector<Row> rounded;
    std::vector<Row> precise;
    exportCsv("made.gpx", rounded, precise);
    expectSamePoints(points, rounded, precise);
}

INSTANTIATE_TEST_SUITE_P(NmeaAndCsvAsGpx10And11, GpsBabelTrackTest,
                         ::testing::Values(Made{"nmea", "1.0", 4}, Made{"nmea", "1.1", 4},
                                           Made{"unicsv", "1.0", 5}, Made{"unicsv", "1.1", 5}),
                         [](const ::testing::TestParamInfo<Made>& info) {
                             return std::string(info.param.input) +
                                    (info.param.version[2] == '0' ? "Gpx10" : "Gpx11");
                         });

// Values where the old writer's nine significant digits came out with an exponent (within about
// 11 m of the equator and the prime meridian), the antimeridian, the poles, and floats of every
// length.
TEST_F(GpsBabelTest, ReadsOurRecordingBackToTheFloat) {
    const float fixes[][3] = {
        {1.00000001e-7f, -1.00000001e-7f, -1.0f}, {-3.4e-5f, 9.87654e-6f, 0.0f},
        {52.520008f, 13.404954f, 34.5f},          {-89.99999f, 180.0f, -0.125f},
        {90.0f, -179.99998f, 8848.86f},           {0.0f, 0.0f, 1.0e-7f},
        {47.123456789f, 8.987654321f, 400.0001f},
    };
    Simulator::GpxRecorder recorder;
    for (const auto& fix : fixes) {
        advanceMs(1001);
        recorder.recordLocation(fix[0], fix[1], 12.25f, 271.5f, 4.0f, fix[2], 2);
    }
    ASSERT_TRUE(recorder.save("/tmp/recorded.gpx"));

    std::vector<Row> rounded;
    std::vector<Row> precise;
    exportCsv("recorded.gpx", rounded, precise);
    ASSERT_EQ(recorder.getPoints().size(), rounded.size());
    ASSERT_EQ(recorder.getPoints().size(), precise.size());
    for (size_t i = 0; i < rounded.size(); ++i) {
        const GpxPoint& point = recorder.getPoints()[i];
        const std::string at = "point " + std::to_string(i + 1);
        expectAgrees(point.latitude, cell(rounded[i], "Latitude"), at + " latitude");
        expectAgrees(point.longitude, cell(rounded[i], "Longitude"), at + " longitude");
        EXPECT_EQ(millisecondsOf(cell(rounded[i], "Date"), cell(rounded[i], "Time")), point.timeMs) << at;
        expectExactly(point.latitude, cell(precise[i], "Latitude"), at + " latitude");
        expectExactly(point.longitude, cell(precise[i], "Longitude"), at + " longitude");
        expectExactly(point.altitude, cell(precise[i], "Altitude"), at + " altitude");
    }
    EXPECT_EQ(-180.0f, recorder.getPoints()[3].longitude);
}

}  // namespace
