// SPDX-License-Identifier: Apache-2.0
#include "sensor/Accelerometer.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "util/Logger.h"

namespace Sensors {

// Wraps the platform accelerometer as a process-wide singleton. The constructor acquires the
// native sensor and installs onAccelerate as the event callback, and adding the first listener or
// removing the last one switches the sensor on or off. Each platform event goes through
// onAccelerate, which turns the native record into a shared Acceleration, passes it to dispatch(),
// and then returns the record to the platform. The destructor removes the callback before
// dismissing the sensor, so no event reaches a destroyed object.
Accelerometer::Accelerometer() : nativeAccelerometer(kdAcquireAccelerometerZVR(this)) {
    KD_ASSERT(nativeAccelerometer);
    kdInstallCallback(&Accelerometer::onAccelerate, KD_EVENT_ACCELEROMETER_ZVR, this);
}

Accelerometer::~Accelerometer() {
    // Also discards the samples still queued for us; the platform takes their
    // records back when the accelerometer is dismissed.
    kdInstallCallback(nullptr, KD_EVENT_ACCELEROMETER_ZVR, this);
    kdDismissAccelerometerZVR(nativeAccelerometer);
    nativeAccelerometer = nullptr;
    listeners.clear();
}

void Accelerometer::addAccelerometerListener(AccelerometerListener* listener) {
    KD_ASSERT(find(listeners.begin(), listeners.end(), listener) == listeners.end());
    // In release builds a duplicate is ignored rather than added twice.
    if (isRegistered(listener)) {
        return;
    }
    // The sensor is enabled only on the step from zero listeners to one.
    if (listeners.empty()) {
        kdEnableAccelerometerZVR(nativeAccelerometer);
    }
    listeners.push_back(listener);
}

void Accelerometer::removeAccelerometerListener(AccelerometerListener* listener) {
    if (!listeners.empty()) {
        std::vector<AccelerometerListener*>::iterator it = std::find(listeners.begin(), listeners.end(), listener);
        KD_ASSERT(it != listeners.end());
        if (it != listeners.end()) {
            listeners.erase(it);
        }
    }
    // This runs even when nothing was removed. Removing an unknown listener from [A] asserts,
    // keeps A, and leaves the sensor on.
    if (listeners.empty()) {
        kdDisableAccelerometerZVR(nativeAccelerometer);
    }
}

bool Accelerometer::isRegistered(const AccelerometerListener* listener) const {
    return std::find(listeners.begin(), listeners.end(), listener) != listeners.end();
}

void Accelerometer::setUpdateInterval(float interval) {
    kdSetAccelerometerUpdateIntervalZVR(nativeAccelerometer, interval);
}

void Accelerometer::onAccelerate(const KDEvent* event) {
    // userptr is the object passed as this to kdInstallCallback in the constructor.
    Accelerometer* self = static_cast<Accelerometer*>(event->userptr);
    KDAccelerationZVR* record = static_cast<KDAccelerationZVR*>(event->data.p[0]);
    if (record == nullptr) {
        Logger::log(Logger::Error, "Accelerometer: sample without data ignored");
        return;
    }
    self->dispatch(boost::make_shared<Acceleration>(record->x, record->y, record->z,
                                                    static_cast<long long>(event->timestamp)));
    // The record is returned only after dispatch, because the Acceleration copied its values and
    // listeners never see the record.
    kdAccelerationDismissDataZVR(record);
}

// Listeners may come and go inside the calls: one added waits for the next
// sample, one removed or destroyed is not called any more.
void Accelerometer::dispatch(const boost::shared_ptr<Acceleration>& acceleration) {
    // Iterating a copy keeps the loop valid when a listener erases entries. The isRegistered check
    // then skips anyone removed during earlier calls.
    const std::vector<AccelerometerListener*> snapshot = listeners;
    for (AccelerometerListener* listener : snapshot) {
        if (isRegistered(listener)) {
            listener->onAccelerationChanged(this, acceleration);
        }
    }
}

}  // namespace Sensors
