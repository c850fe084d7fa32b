// SPDX-License-Identifier: Apache-2.0
#include "network/impl/ReachabilityProvider.h"

#include <KD/kdext.h>

namespace Network {

// Starts paused, so nothing listens until onResumed. The event callback gets this object as its
// user pointer.
ReachabilityProvider::ReachabilityProvider(OnChangedCallback onChanged)
    : palListener(0),
      onChanged(onChanged),
      enabled(false),
      paused(true),
      status(kdGetNetworkReachabilityStatusZVR()) {
    kdInstallCallback(&ReachabilityProvider::onReachabilityEvent, KD_EVENT_NETWORK_REACHABILITY_ZVR, this);
}

ReachabilityProvider::~ReachabilityProvider() {
    // The callback is removed first, so no event reaches a half-destroyed provider. disable()
    // still stops a listener when the assertion is compiled out.
    kdInstallCallback(nullptr, KD_EVENT_NETWORK_REACHABILITY_ZVR, this);
    KD_ASSERT(!enabled);
    disable();
}

void ReachabilityProvider::enable() {
    if (enabled) {
        return;
    }
    enabled = true;
    // Nobody listened before, so there is nobody to tell about a change. Read
    // also while paused: resume compares with this value, and a stale one
    // would hide a network that went and came back in the background.
    status = kdGetNetworkReachabilityStatusZVR();
    if (paused) {
        return;
    }
    KD_ASSERT(!palListener);
    startListening();
}

void ReachabilityProvider::disable() {
    if (!enabled) {
        return;
    }
    enabled = false;
    if (paused) {
        return;
    }
    KD_ASSERT(palListener);
    stopListening();
}

void ReachabilityProvider::onPaused() {
    // The assertion reports an unbalanced pause, and the check keeps release builds from stopping
    // twice.
    KD_ASSERT(!paused);
    if (paused) {
        return;
    }
    paused = true;
    if (enabled) {
        stopListening();
    }
}

void ReachabilityProvider::onResumed() {
    KD_ASSERT(paused);
    if (!paused) {
        return;
    }
    paused = false;
    if (enabled) {
        startListening();
        // The fresh value is compared with the one stored before the pause, so onChanged fires
        // only if the two differ.
        update(kdGetNetworkReachabilityStatusZVR());
    }
}

int ReachabilityProvider::getNetworkReachabilityStatus() const {
    return isListening() ? status : kdGetNetworkReachabilityStatusZVR();
}

// Events that arrive while not listening are ignored. The value is read again from the platform
// rather than taken from the event.
void ReachabilityProvider::onReachabilityEvent(const KDEvent* event) {
    ReachabilityProvider* self = static_cast<ReachabilityProvider*>(event->userptr);
    if (self->isListening()) {
        self->update(kdGetNetworkReachabilityStatusZVR());
    }
}

void ReachabilityProvider::startListening() {
    palListener = kdStartListeningNetworkReachabilityStatusZVR(this);
}

// Accepts a listener of 0 and always leaves palListener at 0.
void ReachabilityProvider::stopListening() {
    if (palListener) {
        kdStopListeningNetworkReachabilityStatusZVR(palListener);
    }
    palListener = 0;
}

// Repeated values are dropped, so onChanged sees only real transitions.
void ReachabilityProvider::update(int newStatus) {
    if (newStatus == status) {
        return;
    }
    status = newStatus;
    onChanged(status);
}

}  // namespace Network
