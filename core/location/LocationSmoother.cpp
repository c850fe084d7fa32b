// SPDX-License-Identifier: Apache-2.0
#include "location/LocationSmoother.h"

#include "location/impl/Motion.h"
#include "math/CoordConversion.h"

namespace Location {

namespace {

bool isDropped(const Location& location) {
    // The same test the satellite provider applies to the smoother's result before reporting it.
    return location.accuracy < 0.0f || location.precision == PrecisionNone;
}

}  // namespace

LocationSmoother::LocationSmoother() : selected(Chain) {
    reset();
}

void LocationSmoother::select(Kind kind) {
    if (kind == selected) {
        return;
    }
    selected = kind;
    // The target is the newly selected filter's last kept output, which exists because both
    // filters run on every fix.
    const Location& next = kind == Chain ? lastChain : lastKalman;
    // Without a shown position or a kept target there is nothing to glide between, so the new
    // output is shown directly.
    if (isDropped(lastShown) || isDropped(next)) {
        return;
    }
    // Offset as old minus new, so adding it to the new filter's output gives back the shown
    // position.
    glideLatitude = lastShown.latitude - next.latitude;
    glideLongitude = Motion::longitudeDifference(next.longitude, lastShown.longitude);
    glideLeft = kSwitchFixes;
}

Location LocationSmoother::filter(const Location& location) {
    const Location fromChain = chain.filter(location);
    const Location fromKalman = kalman.filter(location);
    if (!isDropped(fromChain)) {
        lastChain = fromChain;
    }
    if (!isDropped(fromKalman)) {
        lastKalman = fromKalman;
    }
    Location result = selected == Chain ? fromChain : fromKalman;
    // A dropped result leaves lastShown and the glide count as they were.
    if (isDropped(result)) {
        return result;
    }
    glide(result);
    lastShown = result;
    return result;
}

// Moves the result by a shrinking share of the offset there was at the switch:
// four fifths on the first fix after it, nothing on the fifth.
void LocationSmoother::glide(Location& result) {
    if (glideLeft == 0) {
        return;
    }
    --glideLeft;
    // Example: glideLeft 5 becomes 4, share 4/5; on the fifth fix it becomes 0, share 0, and the
    // output is the filter's own.
    const float share = static_cast<float>(glideLeft) / static_cast<float>(kSwitchFixes);
    result.latitude = Motion::clampLatitude(result.latitude + share * glideLatitude);
    result.longitude = Motion::longitudeDifference(0.0f, result.longitude + share * glideLongitude);
    // Recomputes x and y so they match the moved position.
    CoordConversion::toXY(result.latitude, result.longitude, result.x, result.y);
}

void LocationSmoother::reset() {
    chain.reset();
    kalman.reset();
    // Dropped markers make select skip the glide until the filters have given a position.
    lastChain = LocationFilterComplex::droppedFix();
    lastKalman = LocationFilterComplex::droppedFix();
    lastShown = LocationFilterComplex::droppedFix();
    glideLatitude = 0.0f;
    glideLongitude = 0.0f;
    glideLeft = 0;
}

}  // namespace Location
