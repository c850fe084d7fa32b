// SPDX-License-Identifier: Apache-2.0
#include "location/LocationFilterComplex.h"

namespace Location {

namespace {

// Negative accuracy or no precision marks a fix as dropped. The check runs on the input and after
// every member, so a member can drop a fix by returning droppedFix.
bool isDropped(const Location& location) {
    return location.accuracy < 0.0f || location.precision == PrecisionNone;
}

}  // namespace

void LocationFilterComplex::addFilter(const boost::shared_ptr<LocationFilter>& member) {
    filters.push_back(member);
}

Location LocationFilterComplex::droppedFix() {
    Location dropped(RawLocation::unknown);
    dropped.initFromRaw();
    return dropped;
}

Location LocationFilterComplex::filter(const Location& location) {
    if (isDropped(location)) {
        return droppedFix();
    }
    if (location.precision == PrecisionNetwork) {
        return location;
    }
    Location result = location;
    for (size_t i = 0; i < filters.size(); ++i) {
        result = filters[i]->filter(result);
        if (isDropped(result)) {
            return droppedFix();
        }
        // A member can also end the chain early by turning a fix into a network fix. Later members
        // then never see that fix, as with a fix whose course is not yet known.
        if (result.precision == PrecisionNetwork) {
            return result;
        }
    }
    return result;
}

void LocationFilterComplex::reset() {
    for (size_t i = 0; i < filters.size(); ++i) {
        filters[i]->reset();
    }
}

}  // namespace Location
