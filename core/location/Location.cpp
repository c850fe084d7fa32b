// SPDX-License-Identifier: Apache-2.0
#include "location/Location.h"

#include "math/CoordConversion.h"

namespace Location {

// Delegates to the raw constructor, so the world part is (0, 0, -1, -1, -1).
Location::Location() : Location(RawLocation::unknown) {}

Location::Location(const RawLocation& raw)
    : RawLocation(raw), x(0), y(0), speedXY(-1), bearingXY(-1.0f), accuracyXY(-1) {}

void Location::initFromRaw() {
    // Speed and accuracy are converted from metres at the fix's latitude. Negative values mean
    // missing and map to -1.
    CoordConversion::toXY(latitude, longitude, x, y);
    speedXY = -1;
    if (speed >= 0.0f) {
        CoordConversion::vMtovXY(latitude, speed, speedXY);
    }
    accuracyXY = -1;
    if (accuracy >= 0.0f) {
        CoordConversion::MtoXY(latitude, accuracy, accuracyXY);
    }
    bearingXY = bearing >= 0.0f ? bearing : -1.0f;
}

void Location::updateRaw() {
    // The latitude must be restored first because the metre conversions of speed and accuracy
    // below depend on it.
    CoordConversion::toLL(x, y, latitude, longitude);
    speed = -1.0f;
    if (speedXY >= 0) {
        CoordConversion::vXYtovM(latitude, speedXY, speed);
    }
    accuracy = -1.0f;
    if (accuracyXY >= 0) {
        CoordConversion::XYtoM(latitude, accuracyXY, accuracy);
    }
    bearing = bearingXY >= 0.0f ? bearingXY : -1.0f;
    altitude = -1.0f;
}

}  // namespace Location
