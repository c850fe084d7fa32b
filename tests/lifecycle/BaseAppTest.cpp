// SPDX-License-Identifier: Apache-2.0
#include <pal/Simulation.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BaseApp.h"
#include "BaseView.h"
#include "TestApp.h"
#include "lifecycle/PauseResumeHandler.h"

namespace {

// Counts what BaseApp asks of it; the view's own machinery is not started.
class CountingView : public BaseView {
public:
    // Counts each call and returns initResult, so a test can make BaseApp's showView meet a view
    // whose init fails.
    bool init() override {
        ++inits;
        return initResult;
    }
    // Counted so the tests can check that hideView shuts down only the view being hidden, and only
    // once.
    void shutdown() override { ++shutdowns; }
    void draw() override {}
    void onViewEvent106() override {}
    void onViewEvent104() override {}
    void onPointerPressed(int, int) override {}
    void onPointerReleased(int, int) override {}
    void onPointerMoved(int, int) override {}
    void onGesture(const KDEventData*) override {}
    void onSizeChanged() override {}

    int inits = 0;
    int shutdowns = 0;
    // Defaults to true; ViewThatFailsToInitEndsTheApplication sets it to false to reach the "Could
    // not init view" exit.
    bool initResult = true;
};

// Builds the exact line BaseApp is expected to log for showView of this pointer: the pointer is
// cut to unsigned and printed as uppercase hex, so a view at 0x1A2B gives "BaseApp::showView
// 0x1A2B"; snprintf keeps the text within the 64-byte buffer.
std::string showLine(const void* view) {
    char text[64];
    std::snprintf(text, sizeof(text), "BaseApp::showView 0x%X",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(view)));
    return text;
}

// Returns the position of the first exact match, or lines.size() when the line is absent, so a
// missing line sorts after every line that was found.
size_t logIndex(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

class BaseAppTest : public LifecycleTest {};

// The flag is set in the constructor because LifecycleTest::beforePalStart copies it into
// TestApp::failInit when the platform layer starts.
class BaseAppFailingInitTest : public LifecycleTest {
protected:
    BaseAppFailingInitTest() { failInitOnStart = true; }
};

}  // namespace

TEST_F(BaseAppTest, StartCreatesAndInitialisesTheAppAndLogsTheLoadTime) {
    ASSERT_NE(nullptr, TestApp::get());
    std::vector<std::string> lines = logLines();
    size_t started = logIndex(lines, "kdInitZVR");
    size_t initialised = logIndex(lines, "BaseApp::init");
    size_t loaded = logIndex(lines, "Time to load: 0 ms");
    // The absent case must be ruled out first: otherwise every missing index equals lines.size()
    // and the ordering checks below would not hold.
    ASSERT_LT(loaded, lines.size());
    EXPECT_LT(started, initialised);
    EXPECT_LT(initialised, loaded);
    EXPECT_FALSE(pal::exitRequested());
}

TEST_F(BaseAppTest, AppIsPausedUntilTheFirstResumeAndASecondPauseReportsNoChange) {
    TestApp* app = TestApp::get();
    // Both the app and the handler start out paused, before any resume event has arrived.
    EXPECT_TRUE(app->getIsPaused());
    EXPECT_TRUE(Lifecycle::PauseResumeHandler::getInstance()->getIsAppPaused());
    pal::postAppResumed();
    pump();
    EXPECT_FALSE(app->getIsPaused());
    EXPECT_FALSE(Lifecycle::PauseResumeHandler::getInstance()->getIsAppPaused());

    // The second pause finds the app already paused, so BaseApp::onPaused reports no change;
    // TestApp records true then false.
    pal::postAppPaused();
    pal::postAppPaused();
    pump();
    EXPECT_EQ(std::vector<bool>{true}, app->resumedResults);
    EXPECT_EQ((std::vector<bool>{true, false}), app->pausedResults);
    EXPECT_TRUE(app->getIsPaused());
}

TEST_F(BaseAppTest, ShutdownUnregistersWhileTheHandlerLivesAndDeletesTheApp) {
    int destroyedBefore = TestApp::destroyedCount;
    clearLog();
    // TestApp::shutdown samples the handler's registration count before and after
    // BaseApp::shutdown while the process is being shut down.
    shutdownPal();
    EXPECT_EQ(destroyedBefore + 1, TestApp::destroyedCount);
    EXPECT_TRUE(hasLogLine("kdShutdownZVR"));
    // The handler still existed while the app shut down, and lost its entry.
    ASSERT_GT(TestApp::handlerListenersBeforeShutdown, 0u);
    EXPECT_EQ(TestApp::handlerListenersBeforeShutdown - 1, TestApp::handlerListenersAfterShutdown);
    // After shutdown the app lookup yields null and raises the "app != nullptr" assertion, and the
    // handler instance is gone too.
    EXPECT_EQ(nullptr, BaseApp::get());
    expectAssertion("app != nullptr");
    EXPECT_EQ(nullptr, Lifecycle::PauseResumeHandler::getInstance());
}

TEST_F(BaseAppTest, HidingTheMiddleOfThreeViewsKeepsTheOthersInOrder) {
    BaseApp* app = TestApp::get();
    CountingView first, middle, last;
    // The current view stays the earliest shown view that is still running; later views queue
    // behind it.
    app->showView(&first);
    app->showView(&middle);
    app->showView(&last);
    EXPECT_EQ(&first, app->getCurrentView());
    EXPECT_TRUE(hasLogLine(showLine(&middle)));
    // Each showView writes one "Time to show" line.
    EXPECT_EQ(3, countLogLines("BaseApp::showView: Time to show: "));

    // Hiding the middle view shuts it down once and leaves the first current; hiding the first
    // then makes the last current, so the remaining order is kept.
    app->hideView(&middle);
    EXPECT_EQ(1, middle.shutdowns);
    EXPECT_EQ(&first, app->getCurrentView());
    app->hideView(&first);
    EXPECT_EQ(&last, app->getCurrentView());
    EXPECT_EQ(2, countLogLines("BaseApp::hideView 0x"));
    EXPECT_EQ(0, last.shutdowns);
    EXPECT_EQ(1, last.inits);
}

TEST_F(BaseAppTest, ShowingARunningViewOrHidingAStrangerAssertsAndChangesNothing) {
    BaseApp* app = TestApp::get();
    CountingView view, stranger;
    app->showView(&view);
    // Showing a running view again asserts "!running" and does not call init a second time.
    app->showView(&view);
    expectAssertion("!running");
    EXPECT_EQ(1, view.inits);

    // Hiding a view that was never shown asserts, shuts nothing down and keeps the current view.
    app->hideView(&stranger);
    expectAssertion("it != runningViews.end()");
    EXPECT_EQ(0, stranger.shutdowns);
    EXPECT_EQ(&view, app->getCurrentView());

    app->hideView(&view);
    // With no views left, getCurrentView returns null and the empty list is reported by the
    // "!runningViews.empty()" assertion.
    EXPECT_EQ(nullptr, app->getCurrentView());
    expectAssertion("!runningViews.empty()");
}

TEST_F(BaseAppTest, ViewThatFailsToInitEndsTheApplication) {
    CountingView view;
    view.initResult = false;
    TestApp::get()->showView(&view);
    EXPECT_TRUE(hasLogLine("Could not init view"));
    EXPECT_TRUE(pal::exitRequested());
    EXPECT_EQ(-1, pal::exitStatus());
}

TEST_F(BaseAppTest, SecondGlobalInitIsRefused) {
    // registerOnce already ran globalInit, so any further call returns -1: with a factory one
    // assertion fires, with nullptr both the factory check and the argument check fire.
    EXPECT_EQ(-1, BaseApp::globalInit(&BaseApp::create));
    expectAssertion("factory == nullptr");
    EXPECT_EQ(-1, BaseApp::globalInit(nullptr));
    expectAssertion("factory == nullptr");
    expectAssertion("newFactory != nullptr");
}

TEST_F(BaseAppFailingInitTest, FailedInitLogsAndExitsWithMinusOne) {
    // TestApp::init fails after BaseApp::init has run, so no load time is logged and exit is
    // requested with -1, yet the app is still deleted exactly once at shutdown.
    EXPECT_TRUE(hasLogLine("Could not init app"));
    EXPECT_EQ(0, countLogLines("Time to load"));
    EXPECT_TRUE(pal::exitRequested());
    EXPECT_EQ(-1, pal::exitStatus());
    int destroyedBefore = TestApp::destroyedCount;
    shutdownPal();
    EXPECT_EQ(destroyedBefore + 1, TestApp::destroyedCount);
}
