// SPDX-License-Identifier: Apache-2.0
#include <pal/Simulation.h>

#include <memory>
#include <vector>

#include "sensor/Compass.h"
#include "support/PalTest.h"

namespace {

// Tests Sensor::Compass against the simulated platform sensor. Readings collects each azimuth
// passed to the callback it hands out. The fixture's inject feeds one value into the simulation
// and pumps it so the report is delivered. The tests check that a second start replaces the
// callback without adding a listener, and that a queued reading never reaches a destroyed compass.
struct Readings {
    void record(int azimuth) { values.push_back(azimuth); }
    callback<void (*)(int)> reporter() { return callback<void (*)(int)>::make<Readings, &Readings::record>(this); }
    std::vector<int> values;
};

class CompassTest : public PalTest {
protected:
    void inject(int azimuth) {
        pal::injectCompass(azimuth);
        pump();
    }
};

}  // namespace

TEST_F(CompassTest, ReportsEveryAzimuthToTheLatestCallbackUntilCancelled) {
    Readings first;
    Readings second;
    Sensor::Compass compass;
    compass.start(first.reporter());
    inject(90);
    inject(91);
    compass.start(second.reporter());
    EXPECT_EQ(1, pal::compassListeners());
    inject(180);
    compass.cancel();
    // A second cancel, with nothing left to unregister, must leave the state as the first one did.
    compass.cancel();
    inject(270);

    EXPECT_EQ((std::vector<int>{90, 91}), first.values);
    EXPECT_EQ((std::vector<int>{180}), second.values);
    EXPECT_FALSE(compass.isStarted());
    EXPECT_EQ(0, pal::compassListeners());
}

TEST_F(CompassTest, DestroyedCompassGetsNoReportStillQueued) {
    Readings readings;
    std::unique_ptr<Sensor::Compass> compass(new Sensor::Compass());
    compass->start(readings.reporter());
    // Injected without pumping, so the report is still queued when the compass is destroyed below.
    pal::injectCompass(45);
    compass.reset();
    pump();
    EXPECT_TRUE(readings.values.empty());
    EXPECT_EQ(0, pal::compassListeners());
}
