// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include <mapcore/location/simulator/GpxPoint.h>

namespace Simulator {

// Reads the track points of a GPX 1.1 (or 1.0) file, in UTF-8, UTF-16 or a single-byte
// encoding: every <trkpt> of every <trk>/<trkseg> in document order, elements known by their
// namespace (GPX 1.1, GPX 1.0, or none in a file that declares none) whatever prefix the writer
// chose. A point has lat/lon and, as its own children, <ele>, <time> and <hdop>; speed, course,
// accuracy and precision are read where the file carries them (as GPX 1.0 children, or anywhere
// inside the point's <extensions> in any namespace). Without an accuracy a point takes 5 m per
// unit of <hdop>, else 10 m.
//
// The file is untrusted: XML that is not well-formed (an undefined entity, a stray '&', malformed
// UTF-8, a second root ...) or not namespace-well-formed, a DOCTYPE declaring entities, a number
// that is not decimal or out of range (checked before rounding to a float), a time going
// backwards, a time on some points only, or a nesting or size beyond reason rejects the whole
// file with a message naming the first problem, so that a damaged track plays nothing rather
// than a part. Any thread.
class GpxReader {
public:
    static const size_t kMaxBytes = 32u * 1024u * 1024u;
    static const size_t kMaxPoints = 200000;

    // True with the points, or false with an error and no points.
    static bool parse(const std::vector<unsigned char>& bytes, std::vector<GpxPoint>& points,
                      std::string& error);
    // Reads a file through the platform's file system ("/data/drive.gpx").
    static bool readFile(const char* path, std::vector<GpxPoint>& points, std::string& error);
};

}  // namespace Simulator
