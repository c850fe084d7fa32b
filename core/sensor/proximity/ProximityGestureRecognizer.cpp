// SPDX-License-Identifier: Apache-2.0
#include "sensor/proximity/ProximityGestureRecognizer.h"

#include <KD/kdext.h>

#include <boost/make_shared.hpp>
#include <climits>

#include "util/Logger.h"

namespace Sensor {

namespace {

// kdGetTimeUST values are treated as nanoseconds here; dividing a difference by this gives whole
// milliseconds, truncated toward zero.
const long long kNanosecondsPerMillisecond = 1000000;

}  // namespace

// A period shorter than 50 ms counts as flicker, and at most 10 periods are kept. lastEventTime
// starts at construction, so the first period is measured from there. listener 0 is what
// isRunning() reads as stopped.
ProximityGestureRecognizer::ProximityGestureRecognizer()
    : minPeriod(50),
      maxPeriods(10),
      lastPeriodCovered(false),
      lastEventTime(static_cast<long long>(kdGetTimeUST())),
      listener(0) {}

// Stopping here unregisters the platform callback, whose user pointer is this object.
ProximityGestureRecognizer::~ProximityGestureRecognizer() {
    if (isRunning()) {
        stop();
    }
}

// The timeline is checked before a gesture is built, so the log line can show the rejected text.
bool ProximityGestureRecognizer::addGesture(const std::string& name, const std::string& timeline) {
    if (!ProximityGesture::isValidTimeline(timeline)) {
        Logger::log(Logger::Error,
                    "ProximityGestureRecognizer: gesture \"%s\" is not added - invalid timeline \"%s\"",
                    name.c_str(), timeline.c_str());
        return false;
    }
    return addGesture(boost::make_shared<ProximityGesture>(name, timeline));
}

// Checks run in this order: null or invalid, too long, collision. Only a gesture passing all three
// is appended, and a null gesture is logged with an empty name.
bool ProximityGestureRecognizer::addGesture(const boost::shared_ptr<ProximityGesture>& gesture) {
    if (!gesture || !gesture->isValid()) {
        Logger::log(Logger::Error, "ProximityGestureRecognizer: gesture \"%s\" is not added - invalid timeline",
                    gesture ? gesture->getName().c_str() : "");
        return false;
    }
    // Only the last maxPeriods periods are kept: a longer gesture could never
    // be recognized.
    if (gesture->getLength() > maxPeriods) {
        Logger::log(Logger::Error,
                    "ProximityGestureRecognizer: gesture \"%s\" is not added - more than %u periods",
                    gesture->getName().c_str(), maxPeriods);
        return false;
    }
    // The new gesture is compared with every registered one, in both directions.
    boost::shared_ptr<ProximityGesture> collision = findCollision(gesture);
    if (collision) {
        Logger::log(Logger::Warning,
                    "ProximityGestureRecognizer: warning - gesture \"%s\" is not added - collision with \"%s\"",
                    gesture->getName().c_str(), collision->getName().c_str());
        return false;
    }
    // Appended at the end: registration order decides ties in testGestures.
    gestures.push_back(gesture);
    Logger::log(Logger::Info, "ProximityGestureRecognizer: gesture \"%s\" added", gesture->getName().c_str());
    return true;
}

boost::shared_ptr<ProximityGesture> ProximityGestureRecognizer::findCollision(
    const boost::shared_ptr<ProximityGesture>& gesture) const {
    if (gesture) {
        for (const boost::shared_ptr<ProximityGesture>& registered : gestures) {
            if (gesture->isCollisionPossible(registered) || registered->isCollisionPossible(gesture)) {
                return registered;
            }
        }
    }
    return boost::shared_ptr<ProximityGesture>();
}

// The callback is called from testGestures on each recognition, on the thread that delivers sensor
// events.
void ProximityGestureRecognizer::setCallback(const callback<void (*)(const std::string&)>& newOnGesture) {
    onGesture = newOnGesture;
}

void ProximityGestureRecognizer::start() {
    if (isRunning()) {
        Logger::log(Logger::Error,
                    "ProximityGestureRecognizer: failure to start: the service is already running.");
        return;
    }
    if (gestures.empty()) {
        Logger::log(Logger::Error,
                    "ProximityGestureRecognizer: failure to start: you should add the gestures first.");
        return;
    }
    Logger::log(Logger::Info, "ProximityGestureRecognizer: Setting up proximity sensor callback");
    // The handler is installed before listening starts, so an event arriving at once already finds
    // it.
    kdInstallCallback(&ProximityGestureRecognizer::proximityCallback, KD_EVENT_PROXIMITY_ZVR, this);
    listener = kdStartListeningProximityEventsZVR(this);
    // On refusal the handler is removed again and listener stays 0, so the recognizer remains
    // stopped and start() may be retried.
    if (listener == 0) {
        Logger::log(Logger::Error, "ProximityGestureRecognizer: the platform refused the proximity sensor");
        kdInstallCallback(nullptr, KD_EVENT_PROXIMITY_ZVR, this);
    }
}

void ProximityGestureRecognizer::stop() {
    if (!isRunning()) {
        Logger::log(Logger::Error, "ProximityGestureRecognizer: failure to stop: the service is not running.");
        return;
    }
    Logger::log(Logger::Info, "ProximityGestureRecognizer: Unsetting proximity sensor callback");
    // Listening stops before the handler is removed. Resetting listener makes isRunning() false,
    // and clearing periods keeps a later start from matching stale periods.
    kdStopListeningProximityEventsZVR(listener);
    kdInstallCallback(nullptr, KD_EVENT_PROXIMITY_ZVR, this);
    listener = 0;
    periods.clear();
}

void ProximityGestureRecognizer::onSensorEvent(bool value) {
    // The platform reports the state the sensor has just entered, so the
    // period that ended was covered exactly when it is now uncovered.
    lastPeriodCovered = !value;
    const long long now = static_cast<long long>(kdGetTimeUST());
    // For example, a change 320.7 ms after the last one gives elapsed 320.
    const long long elapsed = (now - lastEventTime) / kNanosecondsPerMillisecond;
    if (elapsed < minPeriod) {
        // Flicker: the blip and the change before it cancel out, and the
        // period before them goes on.
        if (!periods.empty()) {
            // The blip's change and the one before it cancel out. Moving lastEventTime back by the
            // popped period makes the next elapsed span it too. Example: periods [300] with the
            // last change at T, a blip at T+20 ms pops 300 and sets lastEventTime to T-300 ms. The
            // next change at T+520 ms is then recorded as one 820 ms period.
            lastEventTime -= periods.back() * kNanosecondsPerMillisecond;
            periods.pop_back();
        }
        return;
    }
    lastEventTime = now;
    // A month without a change is as long a pause as any.
    periods.push_back(elapsed > INT_MAX ? INT_MAX : static_cast<int>(elapsed));
    // The oldest period is dropped, so at most maxPeriods are compared; addGesture refuses
    // gestures longer than that.
    if (periods.size() > maxPeriods) {
        periods.pop_front();
    }
    testGestures();
}

void ProximityGestureRecognizer::proximityCallback(const KDEvent* event) {
    // userptr is the pointer passed with this object when listening started; words[0] nonzero
    // means the sensor is now covered.
    ProximityGestureRecognizer* self = static_cast<ProximityGestureRecognizer*>(event->userptr);
    if (self != nullptr) {
        self->onSensorEvent(event->data.words[0] != 0);
    }
}

// On a tie the earlier gesture stays; a better score wins over a longer
// gesture only while the best so far does not match at all.
void ProximityGestureRecognizer::testGestures() {
    if (gestures.empty()) {
        return;
    }
    std::list<boost::shared_ptr<ProximityGesture> >::const_iterator it = gestures.begin();
    // The first gesture is the starting best, and each later one must beat it. Example: if best
    // has length 3 and score 0.5, a length-2 gesture scoring 0.9 does not replace it, because best
    // already matches and the candidate is shorter.
    boost::shared_ptr<ProximityGesture> best = *it;
    float bestScore = best->compare(periods, lastPeriodCovered);
    for (++it; it != gestures.end(); ++it) {
        const float score = (*it)->compare(periods, lastPeriodCovered);
        if (score > bestScore && (bestScore < 0.0f || best->getLength() <= (*it)->getLength())) {
            best = *it;
            bestScore = score;
        }
    }
    // Only a strictly positive score is reported; 0 is not.
    if (bestScore > 0.0f) {
        // Cleared first: the callback may stop or even destroy the recognizer.
        periods.clear();
        // best is a local shared_ptr, so the gesture stays alive for the whole call even if the
        // recognizer is destroyed inside it.
        onGesture(best->getName());
    }
}

}  // namespace Sensor
