// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "io/InputStream.h"
#include "io/OutputStream.h"
#include "util/Serializable.h"

// A settings object as an application would write one: version 3 added the points.
class TestSettings : public Util::Serializable {
public:
    static const char* const kName;

    // The format version defaults to 3, the newest one this class knows, so points are written
    // unless a lower version is passed. reset() runs here so a new object holds zoom 1, title
    // "default" and no points before any load.
    explicit TestSettings(bool compressed = false, int version = 3)
        : Serializable(kName, "MCST", version, compressed) {
        reset();
    }

    void reset() override {
        zoom = 1;
        title = "default";
        points.clear();
    }

    // The base header comes first, then zoom, title and, from format version 3 on, the points.
    // Each step that can fail returns false at once, and fields read before the failure keep their
    // new values.
    bool read(boost::shared_ptr<IO::InputStream> stream) override {
        if (!Serializable::read(stream)) {
            return false;
        }
        zoom = stream->readInt();
        if (!stream->readString(title)) {
            return false;
        }
        // A file of an older format ends after the title, so points keep whatever they held before
        // the read.
        if (getReadFormatVersion() < 3) {
            return true;
        }
        const int count = stream->readInt();
        // Each float takes four bytes, so a count above available()/4 cannot be backed by the data
        // left. For example, 10 bytes left allow at most 2 points, and a count of 3 is refused
        // before the loop. A negative count is refused too, so a corrupt length field never drives
        // the loop.
        if (count < 0 || count > stream->available() / 4) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            points.push_back(stream->readFloat());
        }
        return true;
    }

    void write(boost::shared_ptr<IO::OutputStream> stream) const override {
        Serializable::write(stream);
        stream->writeInt(zoom);
        stream->writeString(title);
        // This mirrors read(): below version 3 the output ends after the title, so writer and
        // reader stay in step.
        if (formatVersion < 3) {
            return;
        }
        stream->writeInt(static_cast<int>(points.size()));
        for (float point : points) {
            stream->writeFloat(point);
        }
    }

    int zoom;
    std::string title;
    std::vector<float> points;
};
