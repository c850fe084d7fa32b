// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace Simulator {

// The values a track point may carry. The reader refuses a file with a value outside its range,
// so the recorder leaves such a value out rather than spoil the whole recording.
struct GpxRange {
    double low;
    double high;

    // False for NaN.
    bool contains(double value) const { return value >= low && value <= high; }
};

namespace GpxRanges {
const GpxRange kLatitude = {-90.0, 90.0};
const GpxRange kLongitude = {-180.0, 180.0};
const GpxRange kAltitude = {-1.0e6, 1.0e6};  // metres
const GpxRange kHdop = {0.0, 1.0e4};
const GpxRange kSpeed = {0.0, 1.0e4};     // metres per second
const GpxRange kCourse = {0.0, 360.0};    // degrees
const GpxRange kAccuracy = {0.0, 1.0e7};  // metres
const GpxRange kPrecision = {1.0, 2.0};
}  // namespace GpxRanges

}  // namespace Simulator
