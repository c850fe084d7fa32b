// SPDX-License-Identifier: Apache-2.0
#include "location/LocationFilterAverageCourse.h"

#include "location/impl/BearingMath.h"

namespace Location {

namespace {

const size_t kWindowSize = 3;

}  // namespace

// A fix without a course is flagged by the assert and returned unchanged, and it is kept out of
// the window.
Location LocationFilterAverageCourse::filter(const Location& location) {
    KD_ASSERT(location.bearing != -1);
    if (location.bearing == -1 || location.bearingXY == -1) {
        return location;
    }
    window.push_back(location);
    while (window.size() > kWindowSize) {
        window.pop_front();
    }
    // The mean runs over bearingXY, which the course generator sets to its remembered course.
    // Example: for 350 and 10 the sines cancel and the cosines sum to about 1.97, so the sums
    // point to 0.
    float sinSum = 0.0f;
    float cosSum = 0.0f;
    for (size_t i = 0; i < window.size(); ++i) {
        const float radians = BearingMath::degreesToRadians(window[i].bearingXY);
        sinSum += kdSinf(radians);
        cosSum += kdCosf(radians);
    }
    Location result = location;
    result.bearing = BearingMath::bearingFromSums(sinSum, cosSum);
    result.bearingXY = result.bearing;
    return result;
}

void LocationFilterAverageCourse::reset() {
    window.clear();
}

}  // namespace Location
