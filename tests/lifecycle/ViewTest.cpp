// SPDX-License-Identifier: Apache-2.0
// A view driven through the platform layer as an application sees it: shown
// by the application, resumed by the platform's view event, fed with
// simulated input, drawing into the real GLES context.
#include <GLES/gl.h>
#include <KD/kdext.h>
#include <pal/Simulation.h>
#include <pal/SimulationInput.h>

#include <boost/scoped_ptr.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "BaseView.h"
#include "TestApp.h"
#include "redraw/UpdateGenerator.h"
#include "redraw/ViewRedrawManager.h"

namespace {

// Drives a RecordingView through the platform layer and checks the order of its callbacks. TestApp
// shows and hides the view, pal posts platform events that pump() dispatches, and advance() moves
// simulated time so redraw timers fire. RecordingView appends one text entry per callback to its
// journal, so each test compares the journal against the expected sequence. showResumedAndIdle
// brings a view to the state after its first frame with the timer stopped and the journal emptied.
// Afterwards expectations see only what the test itself caused. kTick is one sixtieth of a second
// in KDust nanoseconds, and the view reports it as "update 16" because the milliseconds are
// truncated.
const KDust kTick = 16666666;
// One second in the same nanosecond units as kTick; the tests use it for waits long enough that
// any running timer would fire.
const KDust kSecond = 1000000000ull;

// Each entry is one callback as text, such as "pressed 5,6" or "update 16", kept in call order.
typedef std::vector<std::string> Journal;

// Formats a callback name and a position, so at("moved", 7, 8) gives "moved 7,8".
std::string at(const std::string& what, int x, int y) {
    return what + " " + std::to_string(x) + "," + std::to_string(y);
}

// Reads a T at a byte offset of the event payload through memcpy, so the payload bytes need no
// particular alignment.
template <typename T>
T valueAt(const KDEventData* data, size_t offset) {
    T value;
    std::memcpy(&value, data->bytes + offset, sizeof(value));
    return value;
}

// Writes down every call; draw() clears the frame to `colour`.
class RecordingView : public BaseView {
public:
    // Records the call, then forwards to BaseView::update so the base class's own handling still
    // runs.
    void update(int elapsedMs) override {
        journal.push_back("update " + std::to_string(elapsedMs));
        BaseView::update(elapsedMs);
    }
    // Clears the whole colour buffer to `colour` with alpha 1, so a test can read back a pixel and
    // see that the frame reached the GLES context.
    void draw() override {
        journal.push_back("draw");
        glClearColor(colour[0], colour[1], colour[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void onViewEvent106() override { journal.push_back("event106"); }
    void onViewEvent104() override { journal.push_back("event104"); }
    void onPointerPressed(int x, int y) override { journal.push_back(at("pressed", x, y)); }
    void onPointerReleased(int x, int y) override { journal.push_back(at("released", x, y)); }
    void onPointerMoved(int x, int y) override { journal.push_back(at("moved", x, y)); }
    // Forwards to BaseView::onKey after journaling. The tests show that the base can turn a key
    // into further journaled calls, such as press, gesture and release, or a second key code.
    void onKey(int key, int x, int y) override {
        journal.push_back(at("key " + std::to_string(key), x, y));
        BaseView::onKey(key, x, y);
    }
    // The subtype sits at offset 0. Rotation, fling and tap add two 16-bit values at offsets 4 and
    // 6, and rotation also adds a float at 8. A left fling therefore journals as "gesture 3
    // -900,0".
    void onGesture(const KDEventData* data) override {
        KDint32 subType = valueAt<KDint32>(data, 0);
        std::string text = "gesture " + std::to_string(subType);
        if (subType == kGestureRotation || subType == kGestureFling || subType == kGestureTap) {
            text += " " + std::to_string(valueAt<KDint16>(data, 4)) + "," +
                    std::to_string(valueAt<KDint16>(data, 6));
        }
        if (subType == kGestureRotation) {
            text += " " + std::to_string(valueAt<float>(data, 8));
        }
        journal.push_back(text);
    }
    void onSizeChanged() override {
        journal.push_back("size " + std::to_string(getWidth()) + "x" + std::to_string(getHeight()));
    }

    Journal journal;
    // RGB used by draw(); the tests set it before the first frame.
    float colour[3] = {0.0f, 0.0f, 0.0f};
};

// Global because onKeyAction is a plain function callback; the test that uses it clears it first.
Journal gKeyActions;

// userptr is the pointer passed to kdInstallCallback, here the view. An event that carries it is
// journaled as "105".
void onKeyAction(const KDEvent* event) {
    gKeyActions.push_back(event->userptr != nullptr ? "105" : "105 without view");
}

class ViewTest : public LifecycleTest {
protected:
    // Hides only while the resource manager still exists, because hideView deletes the managers
    // and some tests hide the view themselves. The view is deleted before PalTest::TearDown.
    void TearDown() override {
        if (view && view->getResourceManager() != nullptr) {
            TestApp::get()->hideView(view.get());
        }
        view.reset();
        PalTest::TearDown();
    }

    // Replaces any earlier view. Until a resume event arrives, showView leaves the new view paused
    // with both managers created.
    void show() {
        view.reset(new RecordingView());
        TestApp::get()->showView(view.get());
    }

    // Shown, resumed, first frame drawn and the timer stopped again.
    void showResumedAndIdle() {
        show();
        // The resume event is dispatched by pump(). The first tick draws a frame and the second
        // lets the redraw timer stop, as the size-and-draw test shows tick by tick.
        pal::postViewResumed();
        pump();
        advance(2 * kTick);
        ASSERT_FALSE(view->getRedrawManager()->getIsTimerStarted());
        // Clearing here leaves the size report and first frame out of every later expectation.
        view->journal.clear();
    }

    // Pumps after each key so the view handles one key before the next is posted.
    void deliverKey(KDint32 index, KDint32 value) {
        pal::postKey(view.get(), index, value);
        pump();
    }

    // Owns the view; TearDown deletes it after hiding.
    boost::scoped_ptr<RecordingView> view;
};

TEST_F(ViewTest, ShowingCreatesTheManagersAndHidingDeletesThem) {
    show();
    EXPECT_NE(view->getRedrawManager(), nullptr);
    EXPECT_NE(view->getResourceManager(), nullptr);
    EXPECT_TRUE(view->getIsViewPaused());

    TestApp::get()->hideView(view.get());
    EXPECT_EQ(view->getResourceManager(), nullptr);
    EXPECT_EQ(view->getRedrawManager(), nullptr);
    // An assertion with this text is expected once the managers are gone.
    expectAssertion("redrawManager != nullptr");

    // Its callbacks stay installed: input still reaches the view though there is no manager to
    // wake, and an orientation change has no manager to schedule a frame with.
    const int redraws = pal::redrawCount();
    // A press takes the last moved-to position (5,6). The release reports the position of the move
    // before it (7,8). The orientation event adds no journal entry.
    pal::postPointerMove(view.get(), 5, 6);
    pal::postPointerSelect(view.get(), true);
    pal::postPointerMove(view.get(), 7, 8);
    pal::postPointerSelect(view.get(), false);
    pal::postViewEvent(view.get(), KD_EVENT_ORIENTATION);
    pump();
    advance(kSecond);
    EXPECT_EQ(view->journal, (Journal{"pressed 5,6", "moved 7,8", "released 7,8"}));
    // With no redraw manager left, a second of time produces no redraw.
    EXPECT_EQ(pal::redrawCount(), redraws);
}

TEST_F(ViewTest, ResumedViewReadsItsSizeDrawsOneFrameIntoTheContextAndThenCostsNoWakeUps) {
    show();
    // Red 1 and blue 0.5 should read back as 255, 0 and about 128. Half of 255 is 127.5, so either
    // rounding passes EXPECT_NEAR.
    view->colour[0] = 1.0f;
    view->colour[2] = 0.5f;
    pal::postViewResumed();
    pump();
    // The size is read and logged on resume, before any frame is drawn.
    EXPECT_TRUE(hasLogLine("Size: 480x800"));
    EXPECT_EQ(view->journal, (Journal{"size 480x800"}));

    advance(kTick);
    EXPECT_EQ(view->journal, (Journal{"size 480x800", "update 16", "draw"}));
    EXPECT_EQ(pal::redrawCount(), 1);
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(pal::readFrame(rgba, width, height));
    ASSERT_EQ(rgba.size(), 480u * 800u * 4u);
    // Byte offset of the middle pixel. For 480x800 this is (400 * 480 + 240) * 4 = 768960.
    size_t centre = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
    EXPECT_EQ(rgba[centre], 255);
    EXPECT_EQ(rgba[centre + 1], 0);
    EXPECT_NEAR(rgba[centre + 2], 128, 1);

    advance(kTick);
    EXPECT_FALSE(view->getRedrawManager()->getIsTimerStarted());
    std::uint64_t fires = pal::timerFireCount();
    // Five minutes of idle time fire no timer and draw nothing, so an idle view wakes nothing.
    advance(5 * 60 * kSecond);
    EXPECT_EQ(pal::timerFireCount(), fires);
    EXPECT_EQ(pal::redrawCount(), 1);
}

TEST_F(ViewTest, SizeChangeIsReportedOnceAndAnUnchangedSizeIsNot) {
    showResumedAndIdle();
    clearLog();

    // Asks for an update while the size is unchanged, which gives an update without a draw and
    // without a "Size:" log line.
    view->getRedrawManager()->scheduleUpdate();
    advance(kTick);
    EXPECT_EQ(view->journal, (Journal{"update 16"}));
    EXPECT_EQ(countLogLines("Size:"), 0);

    pal::setContextSize(320, 240);
    view->getRedrawManager()->scheduleUpdate();
    // Within these two ticks the changed context produces one update, then the size report, then
    // the draw.
    advance(2 * kTick);

    EXPECT_EQ(view->journal, (Journal{"update 16", "update 16", "size 320x240", "draw"}));
    EXPECT_TRUE(hasLogLine("Size: 320x240"));
}

TEST_F(ViewTest, PointerIsPressedMovedAndReleasedOnlyInThatOrder) {
    show();
    // A release with no press, a second press and the move after the release all produce no entry.
    // The KD_INPUT_POINTER_Y report counts as a move to 11,22, and the 0x4004 index produces no
    // entry.
    pal::postPointerSelect(view.get(), false);
    pal::postPointerMove(view.get(), 10, 20);
    pal::postPointerSelect(view.get(), true);
    pal::postPointerSelect(view.get(), true);
    pal::postPointer(view.get(), KD_INPUT_POINTER_Y, 0, 11, 22);
    pal::postPointerSelect(view.get(), false);
    pal::postPointerMove(view.get(), 30, 40);
    pal::postPointer(view.get(), 0x4004, 1, 50, 60);
    pump();

    EXPECT_EQ(view->journal, (Journal{"pressed 10,20", "moved 11,22", "released 11,22"}));
}

TEST_F(ViewTest, FlingKeyPressesFlingsAndReleasesBeforeTheCallbackReturns) {
    show();
    pal::postPointerMove(view.get(), 100, 200);
    pump();

    KDEvent event{};
    event.type = KD_EVENT_INPUT;
    event.userptr = view.get();
    event.data.input.index = BaseView::kKeyFlingLeft;
    event.data.input.value.i = 1;
    // inputCallback is called directly instead of through pump(), so everything the key causes
    // must already be journaled when it returns. The key code appears as 8198 and the fling values
    // as -900,0.
    BaseView::inputCallback(&event);

    EXPECT_EQ(view->journal,
              (Journal{"key 8198 100,200", "pressed 100,200", "gesture 3 -900,0", "released 100,200"}));
}

TEST_F(ViewTest, KeyEmulationTableAndUnsupportedKeyReported) {
    show();
    // The view is the userptr, so a key-action event for it journals "105".
    kdInstallCallback(&onKeyAction, KD_EVENT_VIEW_KEY_ACTION_ZVR, view.get());
    gKeyActions.clear();
    pal::postPointerMove(view.get(), 7, 8);
    pump();

    deliverKey(BaseView::kKeyFlingRight, 1);
    deliverKey(BaseView::kKeyAlternate1, 1);
    deliverKey(BaseView::kKeyAlternate2, 1);
    deliverKey(BaseView::kKeyTap, 1);
    // A value of 0 for an unknown index produces no journal entry at all.
    deliverKey(0x1234, 0);
    deliverKey(BaseView::kKeyUnsupported, 1);
    expectAssertion("key.index != kKeyUnsupported");

    EXPECT_EQ(view->journal,
              (Journal{"key 8199 7,8", "pressed 7,8", "gesture 3 900,0", "released 7,8", "key 8201 7,8",
                       "key 40961 7,8", "key 8202 7,8", "key 40962 7,8", "key 4101 7,8", "pressed 7,8",
                       "gesture 5 7,8", "released 7,8", "key 4105 7,8"}));
    // Across all six keys only one key-action event arrives.
    EXPECT_EQ(gKeyActions, (Journal{"105"}));
    // Uninstalls the callback so no later test reaches onKeyAction.
    kdInstallCallback(nullptr, KD_EVENT_VIEW_KEY_ACTION_ZVR, view.get());
}

TEST_F(ViewTest, GesturesWithoutMovementAreNotReportedAndEmulatedRotationIsPressRotateRelease) {
    show();
    float one = 1.0f;
    float scale = 1.5f;
    KDint32 zero = 0;
    float angles[2] = {0.0f, 0.0f};
    float turned[2] = {0.0f, 0.25f};
    // Only four of these ten gestures produce an entry: subtype 1 with 1.5, the fling 0,3, subtype
    // 4 and subtype 8 with the 0.25 turn. Subtype 1 with 1.0, the 0,0 fling, subtype 8 with no
    // turn and subtypes 9 and 10 produce none.
    pal::postGesture(view.get(), 1, &one, sizeof(one));
    pal::postGesture(view.get(), 1, &scale, sizeof(scale));
    pal::postGesture(view.get(), 2, &zero, sizeof(zero));
    pal::postFling(view.get(), 0, 0);
    pal::postFling(view.get(), 0, 3);
    pal::postGesture(view.get(), 4, nullptr, 0);
    pal::postGesture(view.get(), 8, angles, sizeof(angles));
    pal::postGesture(view.get(), 8, turned, sizeof(turned));
    pal::postGesture(view.get(), 9, &zero, sizeof(zero));
    pal::postGesture(view.get(), 10, &scale, sizeof(scale));
    pump();

    EXPECT_EQ(view->journal, (Journal{"gesture 1", "gesture 3 0,3", "gesture 4", "gesture 8 0,0 0.250000"}));

    view->journal.clear();
    // Runs synchronously, as a press, a rotation at the same point with the given angle, and a
    // release.
    view->emulateRotation(12, 34, 0.5f);
    EXPECT_EQ(view->journal, (Journal{"pressed 12,34", "gesture 8 12,34 0.500000", "released 12,34"}));
}

TEST_F(ViewTest, ViewEventsReachTheViewAndOrientationSchedulesAnUpdate) {
    showResumedAndIdle();
    pal::postViewEvent(view.get(), KD_EVENT_VIEW_ACTIVITY_ZVR);
    pal::postViewEvent(view.get(), KD_EVENT_VIEW_STATE_ZVR);
    pal::postViewEvent(view.get(), KD_EVENT_ORIENTATION);
    pump();
    advance(kTick);

    // The activity event reaches onViewEvent104 and the state event reaches onViewEvent106. The
    // orientation event schedules the update seen on the next tick.
    EXPECT_EQ(view->journal, (Journal{"event104", "event106", "update 16"}));

    KDEvent unknown{};
    unknown.type = KD_EVENT_INPUT;
    // An event of a type handleEvent does not accept asserts and is otherwise ignored, and so is a
    // null event.
    view->handleEvent(&unknown);
    expectAssertion("isMainEventType(event->type)");
    view->handleEvent(nullptr);
    expectAssertion("event != nullptr");
}

TEST_F(ViewTest, AnyInputLiftsTheIdleThrottle) {
    showResumedAndIdle();
    advance(12 * kSecond);
    // The generator is created after 12 s of idle time. After seven ticks only one update has
    // come, with 116 ms elapsed, which is seven ticks of 16.67 ms truncated.
    Redraw::UpdateGenerator generator(*view->getRedrawManager());
    advance(7 * kTick);
    EXPECT_EQ(view->journal, (Journal{"update 116"}));

    pal::postPointerMove(view.get(), 1, 1);
    pump();
    // A single pointer move brings back one update per tick.
    advance(kTick);

    EXPECT_EQ(view->journal, (Journal{"update 116", "update 16"}));
}

TEST_F(ViewTest, PausedViewStopsItsTimerAndResumesWithAFreshFrame) {
    showResumedAndIdle();
    Redraw::UpdateGenerator generator(*view->getRedrawManager());

    // While paused the timer stays off even though a generator exists, and a second passes with no
    // callbacks.
    pal::postViewPaused();
    pump();
    EXPECT_TRUE(view->getIsViewPaused());
    EXPECT_FALSE(view->getRedrawManager()->getIsTimerStarted());
    advance(kSecond);
    EXPECT_TRUE(view->journal.empty());

    pal::postViewResumed();
    pump();
    advance(kTick);
    // The first frame after resuming reports 16 ms elapsed, not the second spent paused.
    EXPECT_EQ(view->journal, (Journal{"update 16", "draw"}));
}

TEST_F(ViewTest, HiddenViewDropsItsQueuedRedrawAndIsResumedAgainWhenShownAgain) {
    showResumedAndIdle();
    // The redraw is requested and the view hidden before any tick, so the hidden view never draws
    // it.
    view->redraw();
    TestApp::get()->hideView(view.get());
    pump();
    EXPECT_TRUE(view->journal.empty());

    // The platform view is still running, so showing again resumes the view without a new resume
    // event.
    TestApp::get()->showView(view.get());
    advance(kTick);
    EXPECT_EQ(view->journal, (Journal{"update 16", "draw"}));
}

TEST_F(ViewTest, ViewShownWhileThePlatformViewRunsResumesAtOnceAndOnlyOnce) {
    pal::postViewResumed();
    pump();
    show();
    // When the platform view is already resumed, show() resumes the view immediately, and the
    // first tick reads the size and draws.
    EXPECT_FALSE(view->getIsViewPaused());
    advance(kTick);
    EXPECT_EQ(view->journal, (Journal{"size 480x800", "update 16", "draw"}));

    // The resume event arriving late resumes nothing a second time.
    pal::postViewResumed();
    pump();
    advance(10 * kTick);
    EXPECT_EQ(view->journal, (Journal{"size 480x800", "update 16", "draw"}));
    // The late resume event adds no callbacks, no redraw and no running timer.
    EXPECT_EQ(pal::redrawCount(), 1);
    EXPECT_FALSE(view->getRedrawManager()->getIsTimerStarted());

    // Shown while the platform view is paused, it waits for the event.
    pal::postViewPaused();
    pump();
    TestApp::get()->hideView(view.get());
    // Shown again while the platform view is paused, the view stays paused for a second and draws
    // nothing.
    TestApp::get()->showView(view.get());
    advance(kSecond);
    EXPECT_TRUE(view->getIsViewPaused());
    EXPECT_EQ(pal::redrawCount(), 1);
}

TEST_F(ViewTest, DeletedViewReceivesNoMoreEvents) {
    showResumedAndIdle();
    TestApp::get()->hideView(view.get());
    // Kept as a proxy pointer so events can still be addressed to the view after it is deleted.
    KDViewProxyZVR* proxy = view.get();
    view.reset();

    pal::postPointerMove(proxy, 1, 1);
    pal::postKey(proxy, BaseView::kKeyTap, 1);
    pal::postViewEvent(proxy, KD_EVENT_VIEW_ACTIVITY_ZVR);
    kdGFXRequestRedraw(proxy);
    int redraws = pal::redrawCount();
    pump();

    // Neither the posted events nor the redraw request reach the deleted view or produce a redraw.
    EXPECT_EQ(pal::redrawCount(), redraws);
}

}  // namespace
