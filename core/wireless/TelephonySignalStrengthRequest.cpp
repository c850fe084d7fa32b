// SPDX-License-Identifier: Apache-2.0
#include "wireless/TelephonySignalStrengthRequest.h"

#include "wireless/impl/RadioEvents.h"

namespace Wireless {

// A handle of 0 means no platform query is outstanding.
TelephonySignalStrengthRequest::TelephonySignalStrengthRequest() : handle(0) {}

TelephonySignalStrengthRequest::~TelephonySignalStrengthRequest() {
    cancel();
}

void TelephonySignalStrengthRequest::start(Callback onDone) {
    cancel();
    onCompleted = onDone;
    // The handler is installed before the query; a refused query (handle 0) is still answered
    // through it.
    kdInstallCallback(&TelephonySignalStrengthRequest::onTelephonySignalStrengthRecievedWrapper,
                      KD_EVENT_TELEPHONY_SIGNAL_STRENGTH_ZVR, this);
    handle = kdRequestTelephonySignalStrengthInfoZVR(this);
    if (handle == 0) {
        postAnswerWithoutData(KD_EVENT_TELEPHONY_SIGNAL_STRENGTH_ZVR, this);
    }
}

void TelephonySignalStrengthRequest::cancel() {
    // With the handler gone, an event for this object reaches nothing, so cancel and destruction
    // stay silent.
    kdInstallCallback(nullptr, KD_EVENT_TELEPHONY_SIGNAL_STRENGTH_ZVR, this);
    if (handle != 0) {
        kdCancelTelephonySignalStrengthInfoRequestZVR(handle);
        handle = 0;
    }
}

void TelephonySignalStrengthRequest::onTelephonySignalStrengthRecievedWrapper(const KDEvent* event) {
    // The event carries two words: the first is nonzero on success, the second is the strength.
    // Unlike the network info event, nothing is released here.
    static_cast<TelephonySignalStrengthRequest*>(event->userptr)
        ->onTelephonySignalStrengthRecieved(event->data.words[0] != 0,
                                            static_cast<int>(event->data.words[1]));
}

void TelephonySignalStrengthRequest::onTelephonySignalStrengthRecieved(bool success, int strength) {
    // Cleared first so the callback may start again or destroy this object.
    cancel();
    // The callback may destroy this object: nothing of it is touched after.
    const Callback callback = onCompleted;
    callback(success, strength);
}

}  // namespace Wireless
