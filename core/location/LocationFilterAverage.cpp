// SPDX-License-Identifier: Apache-2.0
#include "location/LocationFilterAverage.h"

#include <boost/make_shared.hpp>

#include "location/LocationFilterAverageCourse.h"
#include "location/LocationFilterAveragePosition.h"
#include "location/LocationFilterGenerateCourse.h"
#include "location/LocationFilterGenerateSpeed.h"
#include "location/LocationFilterMinDistance.h"
#include "location/impl/Motion.h"
#include "math/CoordConversion.h"

namespace Location {

namespace {

// The same threshold marks a jump both for restarting the chain and for the outlier test; isJump
// compares with >=, so exactly 83 m already counts.
const float kResetDistanceMetres = 83.0f;

}  // namespace

// The order matters: speed and course are generated from averaged positions, and a fix whose
// course is still unknown leaves as a network fix before it reaches the course average, which
// expects a bearing.
LocationFilterAverage::LocationFilterAverage() : hasLast(false), hasHeld(false) {
    addFilter(boost::make_shared<LocationFilterMinDistance>());
    addFilter(boost::make_shared<LocationFilterAveragePosition>());
    addFilter(boost::make_shared<LocationFilterGenerateSpeed>());
    addFilter(boost::make_shared<LocationFilterGenerateCourse>());
    addFilter(boost::make_shared<LocationFilterAverageCourse>());
}

Location LocationFilterAverage::filter(const Location& location) {
    if (location.accuracy >= 0.0f && location.precision == PrecisionSatellite) {
        if (isOutlier(location)) {
            hasHeld = true;
            held = location;
            return droppedFix();
        }
        const bool gap = hasLast && Motion::secondsBetween(last, location) > kMaxGapSeconds;
        if (gap || (hasLast && isJump(last, location))) {
            // The reset runs before the chain sees the fix, so this fix becomes the first one in
            // every window.
            LocationFilterComplex::reset();
        }
        hasLast = true;
        last = location;
        hasHeld = false;
    }
    return LocationFilterComplex::filter(location);
}

bool LocationFilterAverage::isJump(const Location& from, const Location& location) const {
    return CoordConversion::getDistance(from.x, from.y, location.x, location.y) >= kResetDistanceMetres;
}

bool LocationFilterAverage::isOutlier(const Location& location) const {
    if (!hasLast || !isJump(last, location) || Motion::secondsBetween(last, location) > kMaxGapSeconds ||
        Motion::motionExplains(last, location)) {
        return false;
    }
    // Example: last fix at A; a fix B 150 m away a second later at walking pace is held and
    // dropped. A following fix 10 m from B is no outlier, and filter then resets the chain because
    // that fix is still a jump from A.
    return !(hasHeld && !isJump(held, location));
}

void LocationFilterAverage::reset() {
    LocationFilterComplex::reset();
    hasLast = false;
    hasHeld = false;
}

}  // namespace Location
