// SPDX-License-Identifier: Apache-2.0
// Views hidden, shown and switched from inside their own callbacks: the
// redraw manager that called is gone when the callback returns, and neither
// it nor the view may be touched as if it still ran (ASan finds the rest).
#include <KD/kdext.h>
#include <pal/Simulation.h>
#include <pal/SimulationInput.h>

#include <boost/scoped_ptr.hpp>
#include <string>
#include <vector>

#include "BaseView.h"
#include "TestApp.h"
#include "redraw/UpdateGenerator.h"
#include "redraw/ViewRedrawManager.h"

namespace {

// In KDust units: kSecond is 1000000000, and kTick is about a sixtieth of it.
const KDust kTick = 16666666;
const KDust kSecond = 1000000000ull;

typedef std::vector<std::string> Journal;

// Hides itself (and shows `next`, if set) from the callback named in
// `hideIn`; every call is written down.
class HidingView : public BaseView {
public:
    explicit HidingView(Journal* journal, const std::string& name) : journal(journal), name(name) {}

    // Returns without calling BaseView::update after hiding, because the view must not go on as if
    // it still ran.
    void update(int elapsedMs) override {
        note("update");
        if (hideIn == "update") {
            switchAway();
            return;
        }
        BaseView::update(elapsedMs);
    }
    // As in update, the base redraw is skipped once the view has hidden itself.
    void redraw() override {
        note("redraw");
        if (hideIn == "redraw") {
            switchAway();
            return;
        }
        BaseView::redraw();
    }
    void onSizeChanged() override {
        note("size");
        if (hideIn == "size") {
            switchAway();
        }
    }
    void draw() override {
        note("draw");
        if (hideIn == "draw") {
            switchAway();
        }
    }
    void onViewEvent106() override {}
    void onViewEvent104() override {
        note("event104");
        if (hideIn == "event104") {
            switchAway();
        }
    }
    void onPointerPressed(int, int) override {
        note("pressed");
        if (hideIn == "pressed") {
            switchAway();
        }
    }
    void onPointerReleased(int, int) override { note("released"); }
    void onPointerMoved(int, int) override {}
    void onKey(int key, int x, int y) override {
        note("key");
        if (hideIn == "key") {
            switchAway();
            return;
        }
        BaseView::onKey(key, x, y);
    }
    void onGesture(const KDEventData*) override { note("gesture"); }
    // Base shutdown runs first; hiding again from here is expected to be refused by an assertion.
    void shutdown() override {
        BaseView::shutdown();
        if (hideIn == "shutdown") {
            note("shutdown");
            TestApp::get()->hideView(this);
        }
    }

    std::string hideIn;
    HidingView* next = nullptr;
    // Set: the view is deleted through it right after it hid itself.
    boost::scoped_ptr<HidingView>* owner = nullptr;

private:
    void note(const std::string& what) { journal->push_back(name + " " + what); }
    // hideIn is cleared first so the switch runs once; when owner is set, the view is deleted by
    // owner->reset(), which comes last because nothing may touch this object afterwards.
    void switchAway() {
        hideIn.clear();
        TestApp::get()->hideView(this);
        note("hidden");
        if (next != nullptr) {
            TestApp::get()->showView(next);
        }
        if (owner != nullptr) {
            journal->push_back(name + " deleted");
            owner->reset();
        }
    }

    Journal* journal;
    std::string name;
};

class ViewReentryTest : public LifecycleTest {
protected:
    void SetUp() override {
        LifecycleTest::SetUp();
        first.reset(new HidingView(&journal, "first"));
        second.reset(new HidingView(&journal, "second"));
    }

    void TearDown() override {
        // A view with a resource manager is still shown, so it is hidden before deletion; a null
        // check covers views the test already deleted.
        for (HidingView* view : {first.get(), second.get()}) {
            if (view != nullptr && view->getResourceManager() != nullptr) {
                TestApp::get()->hideView(view);
            }
        }
        first.reset();
        second.reset();
        PalTest::TearDown();
    }

    // Shown and resumed; its first frame is drawn and the timer idles.
    void showIdle(HidingView* view) {
        // Two ticks after the resume are enough for the first frame to be drawn, then the journal
        // is cleared so tests see only their own calls.
        TestApp::get()->showView(view);
        pal::postViewResumed();
        pump();
        advance(2 * kTick);
        journal.clear();
    }

    Journal journal;
    boost::scoped_ptr<HidingView> first;
    boost::scoped_ptr<HidingView> second;
};

TEST_F(ViewReentryTest, HidingFromUpdateEndsTheTickAndTheScheduledRedrawIsNotCalled) {
    showIdle(first.get());
    // Both update and redraw are pending; hiding from update must end the tick so redraw is never
    // called and no timer is left.
    first->getRedrawManager()->scheduleUpdate();
    first->getRedrawManager()->scheduleRedraw();
    first->hideIn = "update";

    advance(kTick);
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first update", "first hidden"}));
    EXPECT_EQ(first->getResourceManager(), nullptr);
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

TEST_F(ViewReentryTest, HidingFromOnSizeChangedReachedThroughUpdateEndsTheTick) {
    showIdle(first.get());
    // The context size changes, so the update reaches onSizeChanged, which does the hiding.
    pal::setContextSize(320, 240);
    first->getRedrawManager()->scheduleUpdate();
    first->hideIn = "size";

    advance(kTick);
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first update", "first size", "first hidden"}));
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

TEST_F(ViewReentryTest, HidingFromAnOverriddenRedrawEndsTheTick) {
    showIdle(first.get());
    first->getRedrawManager()->scheduleRedraw();
    first->hideIn = "redraw";

    advance(kTick);
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first redraw", "first hidden"}));
    // Only one redraw reaches the platform.
    EXPECT_EQ(pal::redrawCount(), 1);
}

TEST_F(ViewReentryTest, ScreenSwitchFromUpdateRunsTheNextViewOnItsOwnRedrawManager) {
    showIdle(first.get());
    // second is shown from inside first's update; the next tick runs second on its own manager
    // through size, update, redraw and draw, resumed.
    first->next = second.get();
    first->hideIn = "update";
    first->getRedrawManager()->scheduleUpdate();

    advance(kTick);
    advance(kTick);

    EXPECT_EQ(journal, (Journal{"first update", "first hidden", "second size", "second update",
                                "second redraw", "second draw"}));
    EXPECT_EQ(TestApp::get()->getCurrentView(), second.get());
    EXPECT_FALSE(second->getIsViewPaused());
}

TEST_F(ViewReentryTest, HidingFromOnSizeChangedWhileTheViewResumesLeavesItPausedAndHidden) {
    // Shown without being resumed: the resume itself calls onSizeChanged, which hides the view
    // before it leaves the paused state.
    TestApp::get()->showView(first.get());
    first->hideIn = "size";

    pal::postViewResumed();
    pump();
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first size", "first hidden"}));
    EXPECT_TRUE(first->getIsViewPaused());
    EXPECT_EQ(first->getResourceManager(), nullptr);
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

TEST_F(ViewReentryTest, HidingFromOnSizeChangedWhileShownIntoARunningViewLeavesItHidden) {
    // The view is already resumed, so showView itself calls onSizeChanged.
    pal::postViewResumed();
    pump();
    first->hideIn = "size";

    TestApp::get()->showView(first.get());
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first size", "first hidden"}));
    EXPECT_TRUE(first->getIsViewPaused());
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

TEST_F(ViewReentryTest, ViewHiddenFromItsUpdateIsShownAgainAndDrawsAgain) {
    showIdle(first.get());
    first->hideIn = "update";
    first->getRedrawManager()->scheduleUpdate();
    advance(kTick);
    journal.clear();

    // A view hidden from its update can be shown again and runs a full update, redraw and draw.
    TestApp::get()->showView(first.get());
    advance(kTick);

    EXPECT_EQ(journal, (Journal{"first update", "first redraw", "first draw"}));
}

TEST_F(ViewReentryTest, HidingFromAPointerPressOfAnEmulatedFlingStillEndsTheGesture) {
    showIdle(first.get());
    first->hideIn = "pressed";

    // The fling key is emulated as a pointer press, gesture and release; hiding on the press still
    // lets the gesture and release arrive.
    pal::postKey(first.get(), BaseView::kKeyFlingLeft, 1);
    pump();
    advance(kSecond);

    EXPECT_EQ(journal,
              (Journal{"first key", "first pressed", "first hidden", "first gesture", "first released"}));
}

TEST_F(ViewReentryTest, HidingFromDrawLeavesNoRedrawHandlerBehind) {
    showIdle(first.get());
    first->hideIn = "draw";
    first->getRedrawManager()->scheduleRedraw();
    advance(kTick);
    const int redraws = pal::redrawCount();

    // After hiding from draw, a platform redraw request for the view must not produce another
    // redraw.
    kdGFXRequestRedraw(first.get());
    pump();
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first redraw", "first draw", "first hidden"}));
    EXPECT_EQ(redraws, pal::redrawCount());
}

// The application may delete the view too, once hidden, from inside any of
// its callbacks; what the view would have done afterwards is dropped.
TEST_F(ViewReentryTest, ViewDeletedInsideItsCallbacksIsNotTouchedAfterwards) {
    const char* const callbacks[] = {"update", "size", "redraw", "draw", "pressed", "key", "event104"};
    for (const char* callback : callbacks) {
        SCOPED_TRACE(callback);
        // Each pass uses a new view, whose owner is set so switchAway deletes it.
        first.reset(new HidingView(&journal, "first"));
        showIdle(first.get());
        first->owner = &first;
        first->hideIn = callback;
        if (std::string(callback) == "size") {
            pal::setContextSize(320 + static_cast<int>(journal.size()), 240);
        }
        HidingView* view = first.get();
        // Update, redraw, a fling key and a view event are all pending, so the named callback is
        // reached whichever runs first; after deletion none of the rest may touch the view.
        first->getRedrawManager()->scheduleUpdate();
        first->getRedrawManager()->scheduleRedraw();
        pal::postKey(view, BaseView::kKeyFlingRight, 1);
        pal::postViewEvent(view, KD_EVENT_VIEW_ACTIVITY_ZVR);
        pump();
        advance(kSecond);

        // The view was deleted, deletion is the last journal entry, and no timer is left.
        EXPECT_EQ(first.get(), nullptr);
        EXPECT_EQ(journal.back(), "first deleted");
        EXPECT_EQ(pal::activeTimerCount(), 0);
    }
}

TEST_F(ViewReentryTest, ViewDeletedFromOnSizeChangedWhileItResumesIsNotTouchedAfterwards) {
    TestApp::get()->showView(first.get());
    first->owner = &first;
    first->hideIn = "size";

    pal::postViewResumed();
    pump();
    advance(kSecond);

    EXPECT_EQ(journal, (Journal{"first size", "first hidden", "first deleted"}));
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

// A screen switch at the end of an animation: the view is hidden from its
// update while the animation's generator still exists, and the generator
// goes afterwards.
TEST_F(ViewReentryTest, GeneratorOfAnAnimationMayOutliveTheViewHiddenFromItsUpdate) {
    showIdle(first.get());
    // The generator is built on first's redraw manager and destroyed only after first has hidden
    // itself and second is current.
    boost::scoped_ptr<Redraw::UpdateGenerator> animation(
        new Redraw::UpdateGenerator(*first->getRedrawManager()));
    first->next = second.get();
    first->hideIn = "update";

    advance(kTick);
    animation.reset();
    advance(kSecond);

    EXPECT_EQ(journal.front(), "first update");
    EXPECT_EQ(journal[1], "first hidden");
    EXPECT_EQ(TestApp::get()->getCurrentView(), second.get());
    EXPECT_EQ(pal::activeTimerCount(), 0);
}

TEST_F(ViewReentryTest, HidingAViewAgainFromItsOwnShutdownIsAnAssertionAndShutsItDownOnce) {
    showIdle(first.get());
    first->hideIn = "shutdown";

    // hideView calls shutdown, which hides again; the assertion fires, shutdown is noted once and
    // the resource manager is released.
    TestApp::get()->hideView(first.get());

    expectAssertion("!beingHidden && \"a view is not hidden again from inside its own shutdown()\"");
    EXPECT_EQ(journal, (Journal{"first shutdown"}));
    EXPECT_EQ(first->getResourceManager(), nullptr);
}

}  // namespace
