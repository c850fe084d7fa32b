// SPDX-License-Identifier: Apache-2.0
#include "TestApp.h"

#include "lifecycle/PauseResumeHandler.h"

bool TestApp::failInit = false;
int TestApp::destroyedCount = 0;
size_t TestApp::handlerListenersBeforeShutdown = 0;
size_t TestApp::handlerListenersAfterShutdown = 0;

// The static guard keeps globalInit to one call per process, since a second call is refused with
// -1.
void TestApp::registerOnce() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        BaseApp::globalInit(&TestApp::make);
    }
}

// BaseApp::init always runs; failInit only turns a successful base init into a failure.
bool TestApp::init() {
    bool ok = BaseApp::init();
    return ok && !failInit;
}

// The handler pointer is taken once and reused after BaseApp::shutdown; without a handler both
// counts are 0.
void TestApp::shutdown() {
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    handlerListenersBeforeShutdown = handler != nullptr ? handler->getListenerCount() : 0;
    BaseApp::shutdown();
    handlerListenersAfterShutdown = handler != nullptr ? handler->getListenerCount() : 0;
}

// Records whether BaseApp saw a state change, so tests can inspect each pause's result.
bool TestApp::onPaused() {
    bool changed = BaseApp::onPaused();
    pausedResults.push_back(changed);
    return changed;
}

bool TestApp::onResumed() {
    bool changed = BaseApp::onResumed();
    resumedResults.push_back(changed);
    return changed;
}
