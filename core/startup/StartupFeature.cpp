// SPDX-License-Identifier: Apache-2.0
#include "startup/StartupFeature.h"

#include "lifecycle/PauseResumeHandler.h"
#include "startup/StartupController.h"
#include "util/Logger.h"

namespace Startup {

// Both switches start off, so nothing runs before the user switches on and a startup answer
// enables the feature.
StartupFeature::StartupFeature() : enabledByUser(false), enabledFromStartup(false) {}

StartupFeature::~StartupFeature() {}

void StartupFeature::init() {
    // shared_from_this() needs the feature already owned by a shared_ptr, so neither init() nor
    // shutdown() may be called from a constructor. Both registrations are weak and do not keep the
    // feature alive.
    boost::shared_ptr<StartupFeature> self = shared_from_this();
    StartupController::getInstance()->addListener(boost::weak_ptr<StartupListener>(self));
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr) {
        handler->addListener(boost::weak_ptr<Lifecycle::PauseResumeListener>(
            boost::shared_ptr<Lifecycle::PauseResumeListener>(self)));
    }
}

void StartupFeature::shutdown() {
    boost::shared_ptr<StartupFeature> self = shared_from_this();
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr) {
        handler->removeListener(self.get());
    }
    StartupController::getInstance()->removeListener(self.get());
}

void StartupFeature::parseStartup(const TiXmlDocument& document) {
    Logger::log(Logger::Debug, "StartupFeature::parseStartup()");
    doParseStartup(document);
}

void StartupFeature::onStartupReady() {
    // Runs after every complete answer while both switches are on, so doOnStartupReadyAndEnabled()
    // can come again for a feature that is already active.
    if (!enabledByUser) {
        Logger::log(Logger::Debug, "StartupFeature::onStartupReady()[!enabledByUser]");
        return;
    }
    if (!enabledFromStartup) {
        Logger::log(Logger::Debug, "StartupFeature::onStartupReady()[!enabledFromStartup]");
        return;
    }
    Logger::log(Logger::Debug, "StartupFeature::onStartupReady()[enabled]");
    doOnStartupReadyAndEnabled();
}

void StartupFeature::enableByUser(bool value) {
    Logger::log(Logger::Debug, "StartupFeature::enableByUser()[value: %d]", value ? 1 : 0);
    // Repeating the current value does nothing. Switching on starts the service only if the last
    // answer enabled it. Switching off calls doOnStopByUser() whatever the server's switch says.
    if (value == enabledByUser) {
        return;
    }
    enabledByUser = value;
    if (value) {
        Logger::log(Logger::Debug, "StartupFeature::enableByUser()[onStartupReady]");
        onStartupReady();
    } else {
        doOnStopByUser();
    }
}

void StartupFeature::enableFromStartup(bool value) {
    // Only stored; it takes effect at the next onStartupReady(). A server switch-off never calls
    // doOnStopByUser().
    enabledFromStartup = value;
}

}  // namespace Startup
