// SPDX-License-Identifier: Apache-2.0
#include <boost/make_shared.hpp>
#include <list>
#include <string>

#include "sensor/proximity/ProximityGesture.h"
#include "support/PalTest.h"

namespace {

using Sensor::ProximityGesture;
// Tests ProximityGesture on its own. A timeline string of '*' (covered) and '-' (uncovered)
// compiles into run lengths of 150 ms per character, plus whether the timeline ends covered.
// compare scores a list of observed periods, or another gesture's timeline, against it. The
// gesture helper uses the timeline as the name too. Further tests cover which gesture pairs may
// collide and how invalid timelines assert, report themselves invalid and match nothing.
typedef std::list<int> Periods;

boost::shared_ptr<ProximityGesture> gesture(const std::string& timeline) {
    return boost::make_shared<ProximityGesture>(timeline, timeline);
}

class ProximityGestureTest : public PalTest {};

}  // namespace

TEST_F(ProximityGestureTest, TimelineStringsCompileToPeriodsOf150MsPerCharacter) {
    struct Case {
        const char* timeline;
        Periods periods;
        bool endsCovered;
    };
    // Each run of equal characters becomes one period. For example, "***--" gives 3 × 150 = 450
    // covered, then 2 × 150 = 300 uncovered, and ends uncovered.
    const Case cases[] = {
        {"**--**", {300, 300, 300}, true},
        {"*", {150}, true},
        {"-*-", {150, 150, 150}, false},
        {"***--", {450, 300}, false},
    };
    for (const Case& c : cases) {
        ProximityGesture compiled("g", c.timeline);
        EXPECT_EQ(c.periods, compiled.getTimeline()) << c.timeline;
        EXPECT_EQ(c.endsCovered, compiled.getEndsCovered()) << c.timeline;
        EXPECT_EQ(c.periods.size(), compiled.getLength()) << c.timeline;
    }
}

TEST_F(ProximityGestureTest, ScoresTheLatestPeriodsWithinToleranceAfterAPause) {
    const boost::shared_ptr<ProximityGesture> pattern = gesture("**--**");
    // The first period acts as the pause. The remaining 310, 290 and 300 are each near 300, so the
    // score is just under 1.
    EXPECT_NEAR(0.9556f, pattern->compare(Periods{1600, 310, 290, 300}, true), 0.0005f);
    // Without an earlier period there is nothing to be a pause.
    EXPECT_NEAR(0.9556f, pattern->compare(Periods{310, 290, 300}, true), 0.0005f);
    // Pauses of 1000 and 1500 ms are not long enough. These score 0, unlike the -1 given when the
    // shape itself does not match.
    EXPECT_EQ(0.0f, pattern->compare(Periods{1000, 310, 290, 300}, true));
    EXPECT_EQ(0.0f, pattern->compare(Periods{1500, 310, 290, 300}, true));
    // The observed end state must match the gesture's: "**--**" ends covered, so false is refused.
    EXPECT_EQ(-1.0f, pattern->compare(Periods{1600, 310, 290, 300}, false));
    // 450 and 150 fall outside the tolerance around 300, and two periods are fewer than the
    // gesture's three.
    EXPECT_EQ(-1.0f, pattern->compare(Periods{1600, 450, 300, 300}, true));
    EXPECT_EQ(-1.0f, pattern->compare(Periods{1600, 300, 150, 300}, true));
    EXPECT_EQ(-1.0f, pattern->compare(Periods{300, 300}, true));
    // The leading uncovered run of this timeline serves as the pause before the same shape, so
    // exact periods score 1.
    const boost::shared_ptr<ProximityGesture> afterPause = gesture("-----------**--**");
    EXPECT_EQ(-1.0f, pattern->compare(afterPause, false));
    EXPECT_EQ(1.0f, pattern->compare(afterPause, true));
}

TEST_F(ProximityGestureTest, CollisionWhenOneEndsLikeOrCouldBeginTheOther) {
    // A longer gesture that ends like a shorter one collides with it, but not the other way round,
    // and a gesture collides with itself.
    EXPECT_TRUE(gesture("*-*-*")->isCollisionPossible(gesture("*-*")));
    EXPECT_FALSE(gesture("*-*")->isCollisionPossible(gesture("*-*-*")));
    EXPECT_TRUE(gesture("*-*")->isCollisionPossible(gesture("*-*")));
    EXPECT_FALSE(gesture("**--**")->isCollisionPossible(gesture("*-*")));
    EXPECT_FALSE(gesture("*-*")->isCollisionPossible(gesture("******")));
    EXPECT_FALSE(gesture("******")->isCollisionPossible(gesture("*-*")));
    // Overlap of the widened periods decides: 150 and 300 still overlap.
    EXPECT_TRUE(gesture("**-*-*")->isCollisionPossible(gesture("*-")));
    EXPECT_FALSE(gesture("****-*-*")->isCollisionPossible(gesture("*-")));
}

TEST_F(ProximityGestureTest, InvalidTimelinesAreAssertedAndMatchNothing) {
    // Empty, a foreign character and a leading space are all rejected by isValidTimeline.
    const std::string invalid[] = {"", "*x-", " *"};
    for (const std::string& timeline : invalid) {
        EXPECT_FALSE(ProximityGesture::isValidTimeline(timeline));
        ProximityGesture broken("broken", timeline);
        EXPECT_FALSE(broken.isValid());
        EXPECT_EQ(-1.0f, broken.compare(Periods{150, 150}, false));
        EXPECT_FALSE(broken.isCollisionPossible(gesture("*")));
    }
    // The validity assertion lets an empty string pass, so the empty timeline trips only the size
    // assertion. The two non-empty strings trip the validity assertion.
    expectAssertion("aTimeline.size() > 0");
    expectAssertion("aTimeline.empty() || isValidTimeline(aTimeline)");
    expectAssertion("aTimeline.empty() || isValidTimeline(aTimeline)");

    // Built directly from periods, an empty list asserts and compares as -1. A zero-length period
    // makes the gesture invalid.
    ProximityGesture empty("empty", Periods(), true);
    expectAssertion("timeline.size() > 0");
    EXPECT_EQ(-1.0f, empty.compare(Periods{150}, true));
    EXPECT_FALSE(ProximityGesture("zero", Periods{0, 150}, true).isValid());
}
