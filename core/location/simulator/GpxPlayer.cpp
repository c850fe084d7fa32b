// SPDX-License-Identifier: Apache-2.0
#include "location/simulator/GpxPlayer.h"

#include <KD/kdext.h>

namespace Simulator {

namespace {

// Without times on both points, gapAfter spaces fixes by this track interval.
const KDint64 kDefaultIntervalMs = 1000;
// A track gap longer than this is played as a lost fix. playPoint caps its timer here, and onTimer
// then waits out the rest of the gap.
const KDint64 kFixLostAfterMs = 3000;

void postStatus(KDint status) {
    KDEvent* event = kdCreateEvent();
    event->type = KD_EVENT_LOCATION_STATUS_ZVR;
    event->timestamp = kdGetTimeUST();
    event->data.words[0] = status;
    kdPostEvent(event);
}

void postFix(const GpxPoint& point) {
    auto* fix = static_cast<KDLocationFixZVR*>(kdMalloc(sizeof(KDLocationFixZVR)));
    if (fix == nullptr) {
        return;
    }
    fix->latitude = point.latitude;
    fix->longitude = point.longitude;
    fix->speed = point.speed;
    fix->bearing = point.course;
    fix->accuracy = point.accuracy;
    fix->altitude = point.altitude;
    fix->precision = point.precision;
    KDEvent* event = kdCreateEvent();
    event->type = KD_EVENT_LOCATION_ZVR;
    // The mark of a simulated fix.
    event->timestamp = static_cast<KDust>(-1);
    event->data.p[0] = fix;
    kdPostEvent(event);
}

}  // namespace

// A rate of zero or less falls back to 1, because scheduleAfter divides by it.
GpxPlayer::GpxPlayer(const std::vector<GpxPoint>& points, float rate)
    : points(points),
      rate(rate > 0.0f ? rate : 1.0f),
      timer(callback<void (*)()>::make<GpxPlayer, &GpxPlayer::onTimer>(this)),
      next(0),
      started(false),
      fixLost(false) {}

// Stopping first keeps a pending timer from an earlier run from firing into this one. An empty
// track calls onFinished at once and never sets started.
void GpxPlayer::start(Finished finished) {
    stop();
    onFinished = finished;
    next = 0;
    fixLost = false;
    if (points.empty()) {
        onFinished();
        return;
    }
    started = true;
    playPoint();
}

void GpxPlayer::stop() {
    timer.cancel();
    started = false;
}

// index must have a successor. Callers pass next - 1 only after playPoint has scheduled, which
// happens only while next < points.size().
KDint64 GpxPlayer::gapAfter(size_t index) const {
    if (points[index].timeMs < 0 || points[index + 1].timeMs < 0) {
        return kDefaultIntervalMs;
    }
    // Points that were not read from a file may go back in time; they follow at once.
    const KDint64 gap = points[index + 1].timeMs - points[index].timeMs;
    return gap > 0 ? gap : 0;
}

// Points at 0 and 10000 ms: playPoint posts the first and waits 3000. Here the gap of 10000 posts
// lost and waits 7000. The next call finds fixLost set, skips this branch, and playPoint posts
// found, then the second fix.
void GpxPlayer::onTimer() {
    if (next > 0 && !fixLost && gapAfter(next - 1) > kFixLostAfterMs) {
        fixLost = true;
        postStatus(1);
        scheduleAfter(gapAfter(next - 1) - kFixLostAfterMs);
        return;
    }
    playPoint();
}

void GpxPlayer::playPoint() {
    if (fixLost) {
        fixLost = false;
        postStatus(2);
    }
    // next is advanced before the end check, so getPlayedCount includes this fix.
    postFix(points[next++]);
    if (next == points.size()) {
        started = false;
        onFinished();
        return;
    }
    const KDint64 gap = gapAfter(next - 1);
    scheduleAfter(gap > kFixLostAfterMs ? kFixLostAfterMs : gap);
}

void GpxPlayer::scheduleAfter(KDint64 trackMs) {
    // Milliseconds become nanoseconds over the rate: 1000 ms of track at rate 2 is 5e8 ns.
    const double clockNs = static_cast<double>(trackMs) * 1.0e6 / rate;
    timer.start(Util::Timer::OneShot, static_cast<long long>(clockNs));
}

}  // namespace Simulator
