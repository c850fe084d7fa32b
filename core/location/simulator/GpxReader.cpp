// SPDX-License-Identifier: Apache-2.0
#include "location/simulator/GpxReader.h"

#include <tinyxml.h>

#include <cstdio>

#include "io/BoundedReader.h"
#include "io/FileManager.h"
#include "location/simulator/impl/GpxRanges.h"
#include "location/simulator/impl/GpxTime.h"
#include "util/NumberText.h"
#include "util/XmlLoader.h"
#include "util/XmlNamespaces.h"

namespace Simulator {

namespace {

// An <hdop> of 2 gives an accuracy of 10 m.
const float kMetresPerHdop = 5.0f;
const float kDefaultAccuracy = 10.0f;

// GPX nests about 8 deep and a point with all its values makes some 16 nodes.
Util::XmlLimits gpxLimits() {
    // The last limit lets kMaxPoints full points fit: 200000 × 16 = 3,200,000.
    return Util::XmlLimits{GpxReader::kMaxBytes, 64, 32, GpxReader::kMaxPoints * 16};
}

const char kGpx10[] = "http://www.topografix.com/GPX/1/0";
const char kGpx11[] = "http://www.topografix.com/GPX/1/1";

// The expanded names of the GPX elements read, in the namespace of the file's root: GPX 1.1,
// GPX 1.0, or none for files that declare no namespace.
struct GpxNames {
    // Every name is expanded once here, so lookups compare whole strings and the file's prefixes
    // play no part.
    explicit GpxNames(const std::string& ns)
        : trk(name(ns, "trk")),
          trkseg(name(ns, "trkseg")),
          trkpt(name(ns, "trkpt")),
          ele(name(ns, "ele")),
          time(name(ns, "time")),
          hdop(name(ns, "hdop")),
          extensions(name(ns, "extensions")),
          ns(ns) {}

    static std::string name(const std::string& ns, const char* local) {
        return Util::XmlNamespaces::expandedName(ns, local);
    }

    const std::string trk, trkseg, trkpt, ele, time, hdop, extensions;
    const std::string ns;
};

// The same four characters valueText trims with find_first_not_of.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The character data of a value element, blanks around it dropped and comments and processing
// instructions left out (<ele><!-- m -->34.5</ele> is 34.5); false when it holds an element.
bool valueText(const TiXmlElement* element, std::string& text) {
    // Text from every text child is joined before trimming, so a comment splitting a number
    // ("3<!---->4") yields "34".
    text.clear();
    for (const TiXmlNode* node = element->FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->ToElement() != nullptr) {
            return false;
        }
        if (node->ToText() != nullptr) {
            text += node->ValueStr();
        }
    }
    const std::size_t begin = text.find_first_not_of(" \t\n\r");
    if (begin == std::string::npos) {
        text.clear();
        return true;
    }
    // The backward scan cannot pass begin, which holds a non-blank. "  34.5\n" gives begin 2 and
    // end 6, so the result is "34.5".
    std::size_t end = text.size();
    while (isBlank(text[end - 1])) {
        --end;
    }
    text = text.substr(begin, end - begin);
    return true;
}

// A decimal number within the range, checked before it is rounded to a float, so that
// lat="90.000001" is refused although it rounds to 90.
bool readNumber(const std::string& text, const GpxRange& range, float& value) {
    // The text is parsed twice: as a double for the range check, then as the float that is stored.
    double exact = 0.0;
    return Util::NumberText::readDecimal(text, exact) && range.contains(exact) &&
           Util::NumberText::readDecimal(text, value);
}

bool readAttribute(const TiXmlElement* element, const char* name, const GpxRange& range, float& value) {
    const char* text = element->Attribute(name);
    return text != nullptr && readNumber(text, range, value);
}

// The first element inside parent, at any depth, with that local name in any namespace.
const TiXmlElement* findDescendant(const TiXmlElement* parent, const std::string& local) {
    // Depth-first in document order: a child's own subtree is searched before its next sibling.
    // Recursion goes as deep as the elements nest.
    for (const TiXmlElement* child = parent->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (Util::XmlNamespaces::localName(child->ValueStr()) == local) {
            return child;
        }
        const TiXmlElement* found = findDescendant(child, local);
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// Appends each accepted point to the caller's vector and writes the first problem into the
// caller's error string. Both references must outlive the reader.
class PointReader {
public:
    PointReader(const GpxNames& names, std::vector<GpxPoint>& points, std::string& error)
        : names(names), points(points), error(error) {}

    bool read(const TiXmlElement* trkpt) {
        // Optional values start at -1 (absent), the precision at 2 and the time at -1 (no <time>).
        GpxPoint point = {0.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f, 2, -1};
        if (!readAttribute(trkpt, "lat", GpxRanges::kLatitude, point.latitude) ||
            !readAttribute(trkpt, "lon", GpxRanges::kLongitude, point.longitude)) {
            return fail("latitude or longitude missing or out of range");
        }
        // hdop and precision are read as floats with -1 meaning absent, and only decide the
        // point's accuracy and precision below.
        float hdop = -1.0f;
        float precision = -1.0f;
        if (!readValue(trkpt->FirstChildElement(names.ele), "ele", GpxRanges::kAltitude, point.altitude) ||
            !readValue(trkpt->FirstChildElement(names.hdop), "hdop", GpxRanges::kHdop, hdop) ||
            !readValue(findExtra(trkpt, "speed"), "speed", GpxRanges::kSpeed, point.speed) ||
            !readValue(findExtra(trkpt, "course"), "course", GpxRanges::kCourse, point.course) ||
            !readValue(findExtra(trkpt, "accuracy"), "accuracy", GpxRanges::kAccuracy, point.accuracy) ||
            !readValue(findExtra(trkpt, "precision"), "precision", GpxRanges::kPrecision, precision)) {
            return false;
        }
        // Only 1 and 2 are kept. Any other value present and non-negative is refused, and an
        // absent one leaves the default 2.
        if (precision == 1.0f || precision == 2.0f) {
            point.precision = static_cast<int>(precision);
        } else if (precision >= 0.0f) {
            return fail("bad <precision>");
        }
        // 360 and 0 are the same course; folding keeps courses in [0, 360).
        if (point.course == 360.0f) {
            point.course = 0.0f;
        }
        // An accuracy read from the file takes precedence over hdop. With <hdop>3</hdop> and no
        // accuracy the point gets 15 m.
        if (point.accuracy < 0.0f) {
            point.accuracy = hdop >= 0.0f ? hdop * kMetresPerHdop : kDefaultAccuracy;
        }
        // The time is checked against the last accepted point before the point is added.
        return readTime(trkpt, point) && add(point);
    }

private:
    // A value GPX itself has no place for in a 1.1 point: a child of the point in the GPX
    // namespace (speed and course of GPX 1.0), else the first element of that local name anywhere
    // inside the point's <extensions>, whatever the extension's namespace.
    const TiXmlElement* findExtra(const TiXmlElement* trkpt, const char* local) const {
        // A child in the file's own namespace wins over anything inside <extensions>. Every
        // <extensions> child is searched in turn.
        const TiXmlElement* own = trkpt->FirstChildElement(GpxNames::name(names.ns, local));
        if (own != nullptr) {
            return own;
        }
        for (const TiXmlElement* extensions = trkpt->FirstChildElement(names.extensions);
             extensions != nullptr; extensions = extensions->NextSiblingElement(names.extensions)) {
            const TiXmlElement* found = findDescendant(extensions, local);
            if (found != nullptr) {
                return found;
            }
        }
        return nullptr;
    }

    // A missing element is not an error and leaves value untouched, so the point's -1 default
    // stands.
    bool readValue(const TiXmlElement* element, const char* name, const GpxRange& range, float& value) {
        if (element == nullptr) {
            return true;
        }
        std::string text;
        if (!valueText(element, text) || !readNumber(text, range, value)) {
            value = -1.0f;
            return fail(std::string("bad <") + name + ">");
        }
        return true;
    }

    bool readTime(const TiXmlElement* trkpt, GpxPoint& point) {
        const TiXmlElement* time = trkpt->FirstChildElement(names.time);
        if (time != nullptr) {
            std::string text;
            if (!valueText(time, text) || !GpxTime::parse(text, point.timeMs)) {
                return fail("bad <time>");
            }
        }
        // Times must be on all points or on none: comparing the "has no time" flags of this point
        // and the last refuses a mix.
        if (!points.empty() && (points.back().timeMs < 0) != (point.timeMs < 0)) {
            return fail("<time> on some points only");
        }
        // Equal times pass, since only a strictly earlier time fails. Such points play with no gap
        // between them.
        if (!points.empty() && point.timeMs < points.back().timeMs) {
            return fail("time goes backwards");
        }
        return true;
    }

    bool add(const GpxPoint& point) {
        if (points.size() >= GpxReader::kMaxPoints) {
            return fail("too many points");
        }
        points.push_back(point);
        return true;
    }

    // The failing point is never added, so points.size() + 1 is its 1-based number across all
    // segments.
    bool fail(const std::string& reason) {
        char where[48];
        std::snprintf(where, sizeof(where), "track point %zu: ", points.size() + 1);
        error = where + reason;
        return false;
    }

    const GpxNames& names;
    std::vector<GpxPoint>& points;
    std::string& error;
};

// Only trk, trkseg and trkpt in the root's namespace are walked. Other elements, such as waypoints
// and routes, are skipped.
bool readPoints(const TiXmlElement* gpx, const GpxNames& names, std::vector<GpxPoint>& points,
                std::string& error) {
    PointReader reader(names, points, error);
    for (const TiXmlElement* trk = gpx->FirstChildElement(names.trk); trk != nullptr;
         trk = trk->NextSiblingElement(names.trk)) {
        for (const TiXmlElement* seg = trk->FirstChildElement(names.trkseg); seg != nullptr;
             seg = seg->NextSiblingElement(names.trkseg)) {
            for (const TiXmlElement* pt = seg->FirstChildElement(names.trkpt); pt != nullptr;
                 pt = pt->NextSiblingElement(names.trkpt)) {
                if (!reader.read(pt)) {
                    return false;
                }
            }
        }
    }
    // A well-formed file without a single track point still fails.
    if (points.empty()) {
        error = "no track points";
        return false;
    }
    return true;
}

// The namespace of a GPX root: GPX 1.1, GPX 1.0 or none. False with an error for any other root.
bool gpxNamespace(const TiXmlElement* root, std::string& ns, std::string& error) {
    // The local-name test accepts any namespace so that a foreign <gpx> root gets its own message
    // below rather than "no root".
    if (root == nullptr || Util::XmlNamespaces::localName(root->ValueStr()) != "gpx") {
        error = "no <gpx> root element";
        return false;
    }
    // The empty namespace is tried last; it matches only a root with no namespace at all.
    for (const char* known : {kGpx11, kGpx10, ""}) {
        if (root->ValueStr() == GpxNames::name(known, "gpx")) {
            ns = known;
            return true;
        }
    }
    error = "<gpx> root element in a namespace other than GPX 1.0 or 1.1: " + root->ValueStr();
    return false;
}

}  // namespace

bool GpxReader::parse(const std::vector<unsigned char>& bytes, std::vector<GpxPoint>& points,
                      std::string& error) {
    points.clear();
    // The size is checked before any parsing, so an oversized buffer is refused without being
    // read.
    if (bytes.size() > kMaxBytes) {
        error = "file too large";
        return false;
    }
    TiXmlDocument doc;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    std::string ns;
    // Names are expanded after parsing and before the root test, since both gpxNamespace and
    // GpxNames compare expanded names.
    if (!Util::XmlLoader::parse(text, bytes.size(), gpxLimits(), doc, error) ||
        !Util::XmlNamespaces::expandNames(doc, error) || !gpxNamespace(doc.RootElement(), ns, error)) {
        return false;
    }
    // readPoints may have appended points before failing; clearing them keeps "false with no
    // points".
    if (!readPoints(doc.RootElement(), GpxNames(ns), points, error)) {
        points.clear();
        return false;
    }
    return true;
}

// Cleared here too, because the open and size failures return before parse would clear it.
bool GpxReader::readFile(const char* path, std::vector<GpxPoint>& points, std::string& error) {
    points.clear();
    boost::shared_ptr<IO::InputStream> stream = IO::FileManager::doOpenInput(path);
    if (!stream) {
        error = std::string("cannot open ") + path;
        return false;
    }
    std::vector<char> text;
    // The read stops at kMaxBytes, so a huge file is never held in memory whole.
    if (IO::BoundedReader::readAll(*stream, kMaxBytes, text) == IO::BoundedReader::TooLong) {
        error = "file too large";
        return false;
    }
    // Copied into the unsigned byte vector parse takes, which checks the size once more.
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    return parse(bytes, points, error);
}

}  // namespace Simulator
