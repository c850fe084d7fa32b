// SPDX-License-Identifier: Apache-2.0
#include "sensor/proximity/ProximityGesture.h"

#include <KD/kd.h>

#include <cstdlib>
#include <iterator>

namespace Sensor {

// Builds proximity gestures from '*'/'-' strings or ready period lists, and scores observed
// covering rhythms against them. compile() turns a string into run lengths times slice. compare()
// pairs the gesture's periods with the newest observed ones, scores each by its deviation relative
// to tolerance, and requires a long pause before the match. isCollisionPossible() combines
// compare() with a prefix overlap test to tell whether two gestures could be confused.
ProximityGesture::ProximityGesture(const std::string& name, const std::string& aTimeline)
    : name(name), timeline(compile(aTimeline)), endsCovered(!aTimeline.empty() && aTimeline.back() == coveredChar) {
    KD_ASSERT(aTimeline.size() > 0);
    KD_ASSERT(aTimeline.empty() || isValidTimeline(aTimeline));
}

ProximityGesture::ProximityGesture(const std::string& name, const std::list<int>& timeline, bool endsCovered)
    : name(name), timeline(timeline), endsCovered(endsCovered) {
    KD_ASSERT(timeline.size() > 0);
}

bool ProximityGesture::isValidTimeline(const std::string& timeline) {
    if (timeline.empty()) {
        return false;
    }
    for (char character : timeline) {
        if (character != coveredChar && character != uncoveredChar) {
            return false;
        }
    }
    return true;
}

// Empty for an invalid string, so that the gesture matches nothing.
std::list<int> ProximityGesture::compile(const std::string& timeline) {
    std::list<int> periods;
    if (!isValidTimeline(timeline)) {
        return periods;
    }
    // Each run of equal characters becomes one period: "**--*" gives runs 2, 2, 1, so the timeline
    // is [300, 300, 150].
    char current = timeline[0];
    int run = 0;
    for (char character : timeline) {
        if (character != current) {
            periods.push_back(run * slice);
            current = character;
            run = 0;
        }
        ++run;
    }
    periods.push_back(run * slice);
    return periods;
}

bool ProximityGesture::isValid() const {
    if (timeline.empty()) {
        return false;
    }
    for (int period : timeline) {
        if (period <= 0) {
            return false;
        }
    }
    return true;
}

float ProximityGesture::compare(const std::list<int>& observed, bool lastCovered) const {
    // A gesture longer than the observation, or one ending in the other state, cannot match.
    if (!isValid() || endsCovered != lastCovered || timeline.size() > observed.size()) {
        return -1.0f;
    }
    std::list<int>::const_iterator paired = observed.begin();
    // The oldest extra periods are skipped: with 5 observed and 3 in the timeline, pairing starts
    // at the third observed period.
    std::advance(paired, observed.size() - timeline.size());
    const std::list<int>::const_iterator firstPaired = paired;
    float sum = 0.0f;
    for (int period : timeline) {
        const float deviation = static_cast<float>(std::abs(static_cast<long long>(*paired) - period));
        // With a period of 300 and an observed 400, the deviation is 100 and the score is 1 -
        // 100/150 ≈ 0.33. An observed 450 scores 0 and rejects the match.
        const float score = 1.0f - deviation / (period * tolerance);
        if (score <= 0.0f) {
            return -1.0f;
        }
        sum += score;
        ++paired;
    }
    // The period just before the match must exceed 10 × 150 = 1500 ms. When no earlier period was
    // observed, the pause counts as given.
    if (firstPaired != observed.begin() && *std::prev(firstPaired) <= pauseFactor * slice) {
        return 0.0f;
    }
    return sum / static_cast<float>(timeline.size());
}

float ProximityGesture::compare(const boost::shared_ptr<ProximityGesture>& other, bool anyLength) const {
    if (!other || (!anyLength && other->getLength() != getLength())) {
        return -1.0f;
    }
    // The other's timeline stands in for an observation, so its own last state must equal this
    // gesture's endsCovered.
    return compare(other->timeline, other->endsCovered);
}

bool ProximityGesture::isCollisionPossible(const boost::shared_ptr<ProximityGesture>& other) const {
    if (!other || !isValid() || !other->isValid()) {
        return false;
    }
    // True when the other's newest periods match this whole gesture, with either nothing before
    // them or a period longer than the pause.
    if (compare(other, true) > 0.0f) {
        return true;
    }
    // The prefix test only applies when the other is shorter.
    if (getLength() <= other->getLength()) {
        return false;
    }
    // Is the other a possible beginning of this one? Only if every pair of
    // periods, each widened by its gesture's tolerance, overlaps.
    std::list<int>::const_iterator mine = timeline.begin();
    for (int theirs : other->timeline) {
        const float a = static_cast<float>(*mine);
        const float b = static_cast<float>(theirs);
        // The widened ranges must overlap. 300 against 450 gives [150, 450] and [225, 675], which
        // overlap. 300 against 900 gives 450 ≤ 450, which only touches, so it fails.
        if (a * (1.0f + tolerance) <= b * (1.0f - tolerance) || a * (1.0f - tolerance) >= b * (1.0f + tolerance)) {
            return false;
        }
        ++mine;
    }
    return true;
}

}  // namespace Sensor
