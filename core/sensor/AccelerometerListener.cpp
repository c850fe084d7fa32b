// SPDX-License-Identifier: Apache-2.0
#include "sensor/AccelerometerListener.h"

#include "sensor/Accelerometer.h"

namespace Sensors {

// On destruction, removes the listener from the accelerometer singleton if the singleton exists
// and the listener is still registered. The isRegistered check keeps this from tripping
// removeAccelerometerListener's assertion.
AccelerometerListener::~AccelerometerListener() {
    Accelerometer* accelerometer = Accelerometer::getExistingInstance();
    if (accelerometer != nullptr && accelerometer->isRegistered(this)) {
        accelerometer->removeAccelerometerListener(this);
    }
}

}  // namespace Sensors
