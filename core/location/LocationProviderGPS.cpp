// SPDX-License-Identifier: Apache-2.0
#include "location/LocationProviderGPS.h"

#include "location/AbstractSimulator.h"
#include "util/Logger.h"

namespace Location {

LocationProviderGPS* LocationProviderGPS::theLocationProviderGPS = nullptr;

LocationProviderGPS::LocationProviderGPS(LocationManager* manager)
    : LocationProvider("GPS", manager),
      simulator(nullptr),
      fixTimeout(callback<void (*)()>::make<LocationProviderGPS, &LocationProviderGPS::onFixTimeout>(this)) {
    KD_ASSERT(theLocationProviderGPS == __null);
    // The callbacks are installed with a null user pointer, so the static wrappers reach this
    // object only through this pointer.
    theLocationProviderGPS = this;
    kdInstallCallback(&LocationProviderGPS::onLocationEventWrapper, KD_EVENT_LOCATION_ZVR, nullptr);
    kdInstallCallback(&LocationProviderGPS::onStatusEventWrapper, KD_EVENT_LOCATION_STATUS_ZVR, nullptr);
}

// Leaves quietly: the manager that owns it is going away too.
LocationProviderGPS::~LocationProviderGPS() {
    if (getStatus() != StatusDisabled) {
        // A status other than disabled means enable ran and the platform's updates are still
        // running.
        kdLocationStopZVR();
    }
    kdInstallCallback(nullptr, KD_EVENT_LOCATION_STATUS_ZVR, nullptr);
    kdInstallCallback(nullptr, KD_EVENT_LOCATION_ZVR, nullptr);
    KD_ASSERT(theLocationProviderGPS == this);
    if (theLocationProviderGPS == this) {
        theLocationProviderGPS = nullptr;
    }
}

void LocationProviderGPS::enable() {
    // Goes first so the status is available at once and the countdown runs; with no fix within
    // kFixLostAfterMs the status drops to enabled and the manager starts network positioning.
    fixAvailable();
    kdLocationStartZVR();
}

void LocationProviderGPS::disable() {
    fixTimeout.cancel();
    kdLocationStopZVR();
    setStatus(StatusDisabled);
}

void LocationProviderGPS::fixAvailable() {
    // Milliseconds to the timer's nanoseconds: 5000 ms times 1,000,000 is 5,000,000,000 ns, which
    // fits in a long long.
    fixTimeout.start(Util::Timer::OneShot, kFixLostAfterMs * 1000000ll);
    setStatus(StatusAvailable);
}

void LocationProviderGPS::onFixTimeout() {
    // Only from available: a countdown that fires after disable leaves the status disabled.
    if (getStatus() == StatusAvailable) {
        setStatus(StatusEnabled);
    }
}

void LocationProviderGPS::onLocationEventWrapper(const KDEvent* e) {
    if (theLocationProviderGPS != nullptr) {
        theLocationProviderGPS->onLocationEvent(e);
    } else if (e->type == KD_EVENT_LOCATION_ZVR) {
        // With no provider the payload is still freed, as onLocationEvent would have done.
        kdFree(e->data.p[0]);
    }
}

void LocationProviderGPS::onStatusEventWrapper(const KDEvent* e) {
    if (theLocationProviderGPS != nullptr) {
        theLocationProviderGPS->onStatusEvent(e);
    }
}

void LocationProviderGPS::onStatusEvent(const KDEvent* e) {
    KD_ASSERT(e->type == 102);
    // After disable, status events are ignored so they cannot raise the status again.
    if (getStatus() == StatusDisabled) {
        return;
    }
    switch (e->data.words[0]) {
        case 0:
        case 1:
            // Statuses 0 and 1 cancel the countdown and drop to enabled, which makes a resumed
            // manager start network positioning.
            fixTimeout.cancel();
            setStatus(StatusEnabled);
            break;
        case 2:
            fixAvailable();
            break;
        default:
            // The platform's to give, not ours to be wrong about.
            Logger::log(Logger::Warning, "LocationProviderGPS: unknown satellite status %d ignored",
                        static_cast<int>(e->data.words[0]));
            break;
    }
}

void LocationProviderGPS::onLocationEvent(const KDEvent* e) {
    KD_ASSERT(e->type == 101);
    auto* payload = static_cast<KDLocationFixZVR*>(e->data.p[0]);
    if (payload == nullptr) {
        return;
    }
    const KDLocationFixZVR fix = *payload;
    // Copied, then freed before the disabled check, so a fix that arrives after disable is still
    // freed.
    kdFree(payload);
    if (getStatus() == StatusDisabled) {
        return;
    }
    // A -1 event time stamp marks the fix as simulated; such records also leave with fixTime -1.
    const bool simulated = e->timestamp == static_cast<KDust>(-1);
    RawLocation raw = {fix.latitude,
                       fix.longitude,
                       fix.speed,
                       fix.bearing,
                       fix.accuracy,
                       fix.altitude,
                       static_cast<LocationPrecision>(fix.precision),
                       0,
                       kdGetTimeUST()};
    // Fixes without a usable position, accuracy or precision go silently.
    if (!raw.sanitize()) {
        return;
    }
    // Runs before fixAvailable, so a refused fix does not keep the status available.
    if (!admit(raw, simulated)) {
        return;
    }
    fixAvailable();
    Location location(raw);
    location.initFromRaw();
    Location result = smoother.filter(location);
    // A fix the smoother dropped is not reported, though fixAvailable has already kept the status
    // available.
    if (result.accuracy < 0.0f || result.precision == PrecisionNone || !result.hasUsablePosition()) {
        return;
    }
    if (simulated) {
        result.fixTime = -1;
    }
    // The receiver's precision, not the record's: the chain marks a fix it
    // has no course for yet as network level, yet the receiver has its fix.
    if (raw.precision != getPrecision()) {
        changePrecision(raw.precision);
    }
    reportNewLocation(result);
}

bool LocationProviderGPS::admit(const RawLocation& fix, bool simulated) {
    if (simulator == nullptr) {
        // Without a simulator only real fixes pass.
        return !simulated;
    }
    // While replaying, real fixes are refused so only replayed ones reach the smoother; while
    // recording, each admitted fix is recorded as sanitized, before smoothing.
    if (!simulated && simulator->isReplaying()) {
        return false;
    }
    if (simulator->isRecording()) {
        simulator->recordLocation(fix.latitude, fix.longitude, fix.speed, fix.bearing, fix.accuracy,
                                  fix.altitude, fix.precision);
    }
    return true;
}

}  // namespace Location
