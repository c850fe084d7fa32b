// SPDX-License-Identifier: Apache-2.0
#include "BaseApp.h"

#include <KD/kdext.h>
#include <google/protobuf/stubs/common.h>

#include <algorithm>
#include <boost/make_shared.hpp>

#include "BaseView.h"
#include "lifecycle/PauseResumeHandler.h"
#include "util/Logger.h"

namespace {

const KDint kAppOrder = 0;
const KDust kNanosecondsPerMillisecond = 1000000;

int millisecondsSince(KDust start) {
    return static_cast<int>((kdGetTimeUST() - start) / kNanosecondsPerMillisecond);
}

// The log format is 32 bits wide; on 64-bit targets the address is truncated.
unsigned addressForLog(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

BaseApp::Factory BaseApp::factory = nullptr;
BaseApp* BaseApp::app = nullptr;

// The assertions may stop the program; when they do not, a second or null factory is still refused
// with -1 and the stored one is kept. The platform callbacks are registered only after the factory
// is stored, so onPalStart always finds one.
int BaseApp::globalInit(Factory newFactory) {
    KD_ASSERT(factory == nullptr);
    KD_ASSERT(newFactory != nullptr);
    if (factory != nullptr || newFactory == nullptr) {
        return -1;
    }
    factory = newFactory;
    kdAddPalCallbacksZVR(&BaseApp::onPalStart, &BaseApp::onPalShutdown, kAppOrder, nullptr);
    return 0;
}

// With no factory set, this returns null, which onPalStart treats like a failed init().
BaseApp* BaseApp::create() {
    KD_ASSERT(factory != nullptr);
    return factory != nullptr ? factory() : nullptr;
}

BaseApp* BaseApp::get() {
    KD_ASSERT(app != nullptr);
    return app;
}

void BaseApp::onPalStart(void*) {
    Logger::log(Logger::Info, "kdInitZVR");
    KDust start = kdGetTimeUST();
    // Stored before init() so that code run by init() can reach the app.
    app = create();
    // A null app and a false init() both end the process with exit code -1, and no load time is
    // logged for them.
    if (app == nullptr || !app->init()) {
        Logger::log(Logger::Error, "Could not init app");
        kdExit(-1);
        return;
    }
    Logger::log(Logger::Info, "Time to load: %i ms", millisecondsSince(start));
}

// shutdown() runs before delete so that subclass overrides still act on a whole object. A start
// that never created an app makes this a no-op.
void BaseApp::onPalShutdown(void*) {
    Logger::log(Logger::Info, "kdShutdownZVR");
    if (app == nullptr) {
        return;
    }
    app->shutdown();
    delete app;
    app = nullptr;
}

// Starts unpaused; init() sets the paused state before any resume can arrive.
BaseApp::BaseApp() : isPaused(false) {}

BaseApp::~BaseApp() {}

// The mount callbacks get null userdata because the static wrappers find the application through
// get(), not through the event.
bool BaseApp::init() {
    Logger::log(Logger::Info, "BaseApp::init");
    kdInstallCallback(&FileSystemMountEventDispatcher::onFileSystemUmountEventWrapper,
                      KD_EVENT_FS_UNMOUNTED_ZVR, nullptr);
    kdInstallCallback(&FileSystemMountEventDispatcher::onFileSystemMountEventWrapper, KD_EVENT_FS_MOUNTED_ZVR,
                      nullptr);
    // Paused until the platform reports the first resume.
    isPaused = true;
    pauseResumeListenerWrapper = boost::make_shared<Lifecycle::PauseResumeListenerWrapper>(this);
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    KD_ASSERT(handler != nullptr);
    if (handler != nullptr) {
        handler->addListener(pauseResumeListenerWrapper);
    }
    return true;
}

void BaseApp::shutdown() {
    // Called before the listener is removed, so subclasses that call this base version must not
    // use protobuf afterwards.
    google::protobuf::ShutdownProtobufLibrary();
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    // The checks and the reset below let shutdown() run without init() having run, or run twice,
    // without touching the handler.
    if (handler != nullptr && pauseResumeListenerWrapper) {
        handler->removeListener(pauseResumeListenerWrapper.get());
    }
    pauseResumeListenerWrapper.reset();
}

// Only a change of state returns true. For example, after init() the first onResumed() returns
// true, a second returns false, and then onPaused() returns true.
bool BaseApp::onPaused() {
    if (isPaused) {
        return false;
    }
    isPaused = true;
    return true;
}

bool BaseApp::onResumed() {
    if (!isPaused) {
        return false;
    }
    isPaused = false;
    return true;
}

// showView appends, so the front is the earliest shown view that is still running.
BaseView* BaseApp::getCurrentView() {
    KD_ASSERT(!runningViews.empty());
    return runningViews.empty() ? nullptr : runningViews.front();
}

void BaseApp::showView(BaseView* view) {
    Logger::log(Logger::Info, "BaseApp::showView 0x%X", addressForLog(view));
    KDust start = kdGetTimeUST();
    // A linear search; refusing a view that is already running keeps each view at most once in
    // runningViews.
    bool running = std::find(runningViews.begin(), runningViews.end(), view) != runningViews.end();
    KD_ASSERT(!running);
    if (running) {
        return;
    }
    // Appended before init() so that the view already counts as running while its init() runs.
    runningViews.push_back(view);
    if (!view->init()) {
        Logger::log(Logger::Error, "Could not init view");
        kdExit(-1);
        return;
    }
    // This does nothing while the platform view is paused; the platform's own resume event reaches
    // the view later.
    view->resumeIfViewRunning();
    Logger::log(Logger::Info, "BaseApp::showView: Time to show: %i ms", millisecondsSince(start));
}

void BaseApp::hideView(BaseView* view) {
    Logger::log(Logger::Info, "BaseApp::hideView 0x%X", addressForLog(view));
    // Hidden again from its own shutdown(), a view would shut down forever.
    const bool beingHidden =
        std::find(viewsBeingHidden.begin(), viewsBeingHidden.end(), view) != viewsBeingHidden.end();
    KD_ASSERT(!beingHidden && "a view is not hidden again from inside its own shutdown()");
    if (beingHidden) {
        return;
    }
    std::vector<BaseView*>::iterator it = std::find(runningViews.begin(), runningViews.end(), view);
    KD_ASSERT(it != runningViews.end());
    if (it == runningViews.end()) {
        return;
    }
    // Pushed before shutdown() so that a nested hideView of the same view is refused, and popped
    // afterwards so that a later show and hide cycle of that view works.
    viewsBeingHidden.push_back(view);
    view->shutdown();
    viewsBeingHidden.pop_back();
    // shutdown() may have shown or hidden other views.
    runningViews.erase(std::remove(runningViews.begin(), runningViews.end(), view), runningViews.end());
}
