// SPDX-License-Identifier: Apache-2.0
#include "location/simulator/GpxRecorder.h"

#include "io/FileManager.h"
#include "location/simulator/impl/GpxRanges.h"
#include "location/simulator/impl/GpxTime.h"
#include "util/NumberText.h"

namespace Simulator {

namespace {

const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"mapcore\" xmlns=\"http://www.topografix.com/GPX/1/1\""
    " xmlns:mapcore=\"urn:mapcore:gpx:1\">\n"
    "  <trk>\n"
    "    <trkseg>\n";
const char kFooter[] =
    "    </trkseg>\n"
    "  </trk>\n"
    "</gpx>\n";

// Plain decimals, as GPX's xsd:decimal wants them, with just the digits that read back as the
// same float, so that a recorded drive replays bit for bit.
std::string valueText(float value) {
    return Util::NumberText::shortestDecimal(value);
}

// GPX allows -180 <= lon < 180: the antimeridian is written as -180.
float gpxLongitude(float longitude) {
    return longitude == 180.0f ? -180.0f : longitude;
}

void appendValue(std::string& out, const char* name, float value, const GpxRange& range) {
    if (range.contains(value)) {
        out +=
            std::string("          <mapcore:") + name + ">" + valueText(value) + "</mapcore:" + name + ">\n";
    }
}

// A value the reader would refuse (NaN, or a receiver's glitch beyond any real speed) is left
// out, as the receiver had not reported it.
void appendPoint(std::string& out, const GpxPoint& point) {
    out += "      <trkpt lat=\"" + valueText(point.latitude) + "\" lon=\"" + valueText(point.longitude) +
           "\">\n";
    if (point.altitude != -1.0f && GpxRanges::kAltitude.contains(point.altitude)) {
        out += "        <ele>" + valueText(point.altitude) + "</ele>\n";
    }
    out += "        <time>" + GpxTime::format(point.timeMs) + "</time>\n";
    out += "        <extensions>\n";
    appendValue(out, "speed", point.speed, GpxRanges::kSpeed);
    appendValue(out, "course", point.course, GpxRanges::kCourse);
    appendValue(out, "accuracy", point.accuracy, GpxRanges::kAccuracy);
    appendValue(out, "precision", static_cast<float>(point.precision), GpxRanges::kPrecision);
    out += "        </extensions>\n";
    out += "      </trkpt>\n";
}

}  // namespace

GpxRecorder::GpxRecorder()
    : startWallMs(static_cast<KDint64>(kdTime(nullptr)) * 1000), startUst(kdGetTimeUST()) {}

void GpxRecorder::recordLocation(float latitude, float longitude, float speed, float bearing, float accuracy,
                                 float altitude, int precision) {
    const KDint64 elapsedMs = static_cast<KDint64>((kdGetTimeUST() - startUst) / 1000000);
    // A fix without a usable position has nothing to replay.
    if (!GpxRanges::kLatitude.contains(latitude) || !GpxRanges::kLongitude.contains(longitude)) {
        return;
    }
    const GpxPoint point = {latitude,  gpxLongitude(longitude), altitude, speed, bearing, accuracy,
                            precision, startWallMs + elapsedMs};
    points.push_back(point);
}

std::string GpxRecorder::toGpx() const {
    std::string out = kHeader;
    for (size_t i = 0; i < points.size(); ++i) {
        appendPoint(out, points[i]);
    }
    out += kFooter;
    return out;
}

bool GpxRecorder::save(const char* path) const {
    boost::shared_ptr<IO::OutputStream> stream = IO::FileManager::openOutput(path);
    if (!stream) {
        return false;
    }
    const std::string text = toGpx();
    return stream->write(text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
}

}  // namespace Simulator
