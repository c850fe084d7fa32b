// SPDX-License-Identifier: Apache-2.0
#include "location/LocationProvider.h"

#include "location/LocationManager.h"
#include "util/Logger.h"

namespace Location {

// Starts disabled with precision none, so the first enable is a status change the manager hears
// of.
LocationProvider::LocationProvider(const char* name, LocationManager* manager)
    : name(name), manager(manager), status(StatusDisabled), precision(PrecisionNone) {}

// Enabled and available both count: a satellite provider without a fix yet may still report, and
// only a disabled provider is refused.
bool LocationProvider::isReporting() const {
    return status == StatusEnabled || status == StatusAvailable;
}

void LocationProvider::setStatus(ProviderStatus newStatus) {
    const ProviderStatus oldStatus = status;
    // Stored before the manager is told, so a handler that reads getStatus or getPrecision during
    // the callback already sees the new value.
    status = newStatus;
    // Only a real change reaches the manager; setting the same status again, as every fix does,
    // calls nothing.
    if (oldStatus != newStatus) {
        manager->onProviderStatusChanged(this, oldStatus, newStatus);
    }
}

// The manager hears of the change: otherwise its overall precision could only
// follow a lost satellite fix and would never show satellite level.
void LocationProvider::changePrecision(LocationPrecision newPrecision) {
    if (!isReporting()) {
        Logger::log(
            Logger::Error,
            "LocationProvider::changePrecision: %s: Precision change reported in an incorrect state (%d)",
            name.c_str(), static_cast<int>(status));
        return;
    }
    const LocationPrecision oldPrecision = precision;
    precision = newPrecision;
    if (oldPrecision != newPrecision) {
        manager->onProviderPrecisionChanged(this, oldPrecision, newPrecision);
    }
}

void LocationProvider::reportNewLocation(const Location& location) {
    if (!isReporting()) {
        Logger::log(Logger::Error,
                    "LocationProvider::reportNewLocation: %s: Location reported in an incorrect state (%d)",
                    name.c_str(), static_cast<int>(status));
        return;
    }
    // Kept before the manager is told, so getLastLocation answers with this record during the
    // manager's callbacks.
    lastLocation = location;
    manager->onProviderLocationChanged(this, location);
}

}  // namespace Location
