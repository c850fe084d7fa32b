// SPDX-License-Identifier: Apache-2.0
#include "startup/StartupController.h"

#include <KD/kd.h>

#include <boost/make_shared.hpp>

#include "lifecycle/PauseResumeHandler.h"
#include "network/NetworkManager.h"
#include "startup/StartupData.h"
#include "startup/StartupRequest.h"
#include "startup/impl/DefaultStartupListener.h"
#include "startup/impl/TelephonyStartupListener.h"
#include "startup/impl/WifiStartupListener.h"
#include "util/Logger.h"

namespace Startup {

// Both parameter maps are built with a bucket count of 11. A cycle starts here only when the
// pause/resume handler exists and says the application runs; otherwise the first cycle waits for a
// resume or a call to fetchStartup().
StartupController::StartupController()
    : needSecondStartup(true),
      secondStartupSent(false),
      clientStartupParams(11),
      startupParams(11),
      pendingCollectRequests(0) {
    // Made first so that it is torn down after the controller, whose holder
    // still cancels its request then.
    Network::NetworkManager::getInstance();
    // The wrapper is kept in a member, so it exists exactly as long as the controller.
    pauseResumeListenerWrapper = boost::make_shared<Lifecycle::PauseResumeListenerWrapper>(this);
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr) {
        handler->addListener(pauseResumeListenerWrapper);
    }
    // This must come before fetchStartup(): startCycle() asserts that at least one live listener
    // answers.
    populateDefaultStartupListeners();
    if (handler != nullptr && !handler->getIsAppPaused()) {
        fetchStartup();
    }
}

StartupController::~StartupController() {
    // Cancelling first means neither the request nor any collection can call back into the
    // destroyed controller.
    if (requestHolder.isWorking()) {
        requestHolder.cancel();
    }
    for (const boost::shared_ptr<StartupListener>& listener : liveListeners()) {
        listener->cancelCollectStartupParams();
    }
}

// The built-in listeners are also held by shared_ptr members, so their weak entries cannot expire
// while the controller lives. They come first in every round and keep the snapshot in startCycle()
// from being empty.
void StartupController::populateDefaultStartupListeners() {
    pendingCollectRequests = 0;
    defaultListener = boost::make_shared<DefaultStartupListener>(StartupData::getInstance());
    telephonyListener = boost::make_shared<TelephonyStartupListener>();
    wifiListener = boost::make_shared<WifiStartupListener>();
    listeners.push_back(defaultListener);
    listeners.push_back(telephonyListener);
    listeners.push_back(wifiListener);
}

bool StartupController::onResumed() {
    fetchStartup();
    return true;
}

void StartupController::fetchStartup() {
    // Each fetch may again send one follow-up request when the uuid is still missing.
    secondStartupSent = false;
    startCycle();
}

void StartupController::startCycle() {
    // A cancelled listener never calls its old done, so a late answer from an abandoned round
    // cannot lower the new count.
    if (requestHolder.isWorking()) {
        requestHolder.cancel();
    }
    pendingCollectRequests = 0;
    for (const boost::shared_ptr<StartupListener>& listener : liveListeners()) {
        listener->cancelCollectStartupParams();
    }
    // One snapshot is counted and asked, so a listener that goes away in
    // between cannot leave the cycle waiting for an answer that never comes.
    const std::vector<boost::shared_ptr<StartupListener> > snapshot = liveListeners();
    // The count is set before anyone is asked, because a listener may answer inside
    // collectStartupParams(). With three listeners, the first immediate answer leaves 2, not 0, so
    // the request is not sent before the rest have answered.
    pendingCollectRequests = static_cast<int>(snapshot.size());
    KD_ASSERT(pendingCollectRequests > 0);
    for (const boost::shared_ptr<StartupListener>& listener : snapshot) {
        listener->collectStartupParams(
            StartupListener::CollectCallback::make<StartupController,
                                                   &StartupController::onStartupParamsCollected>(this));
    }
}

void StartupController::onStartupParamsCollected(const StartupParams& params) {
    --pendingCollectRequests;
    // Answers are merged in arrival order; a later listener's value replaces an earlier one of the
    // same name.
    for (const StartupParams::value_type& param : params) {
        startupParams[param.first] = param.second;
    }
    if (pendingCollectRequests != 0) {
        return;
    }
    // First cycle without a uuid: true, so the answer triggers a second cycle with
    // secondStartupSent set, where this is false. So each fetch sends at most two requests.
    needSecondStartup = StartupData::getInstance()->uuid.empty() && !secondStartupSent;
    // Client parameters go in last, so they override the listeners' values of the same name.
    for (const StartupParams::value_type& param : clientStartupParams) {
        startupParams[param.first] = param.second;
    }
    // StartupRequest's constructor swaps the map out of startupParams, so the next cycle begins
    // with an empty map.
    requestHolder.submitInfRetries(boost::make_shared<StartupRequest>(
        startupParams,
        StartupRequest::ReadyCallback::make<StartupController, &StartupController::onStartupReady>(this)));
}

void StartupController::onStartupReady(TiXmlDocument* document) {
    // The holder is told about the finish first, because a second cycle below submits a new
    // request through it.
    requestHolder.onFinished();
    for (const boost::shared_ptr<StartupListener>& listener : liveListeners()) {
        // Listeners parse every answer, also the one followed by a second request; they are only
        // told the answer is ready after the last one.
        listener->parseStartup(*document);
    }
    if (needSecondStartup) {
        Logger::log(Logger::Debug, "StartupController::onStartupReady()[needSecondStartup]");
        secondStartupSent = true;
        startCycle();
        return;
    }
    // Reached after the follow-up, or when the uuid was known: no further request is sent.
    if (StartupData::getInstance()->uuid.empty()) {
        Logger::log(Logger::Warning,
                    "StartupController: the startup answers carry no uuid; not asking again");
    }
    for (const boost::shared_ptr<StartupListener>& listener : liveListeners()) {
        listener->onStartupReady();
    }
}

void StartupController::updateClientStartupParams(const StartupParams& params) {
    // The whole map is replaced; it is merged in when the next round of collections completes.
    clientStartupParams = params;
}

void StartupController::addListener(const boost::weak_ptr<StartupListener>& listener) {
    listeners.push_back(listener);
}

void StartupController::removeListener(const StartupListener* listener) {
    // An expired entry locks to null and so never matches. Only the first match is erased, and the
    // loop returns at once, so the invalidated iterator is never used.
    for (std::vector<boost::weak_ptr<StartupListener> >::iterator it = listeners.begin();
         it != listeners.end(); ++it) {
        boost::shared_ptr<StartupListener> live = it->lock();
        if (live.get() == listener) {
            listeners.erase(it);
            return;
        }
    }
}

// Surviving entries keep their order; the swap makes the pruned list the one stored.
std::vector<boost::shared_ptr<StartupListener> > StartupController::liveListeners() {
    std::vector<boost::shared_ptr<StartupListener> > live;
    std::vector<boost::weak_ptr<StartupListener> > kept;
    for (const boost::weak_ptr<StartupListener>& entry : listeners) {
        boost::shared_ptr<StartupListener> listener = entry.lock();
        if (listener) {
            live.push_back(listener);
            kept.push_back(entry);
        }
    }
    listeners.swap(kept);
    return live;
}

}  // namespace Startup
