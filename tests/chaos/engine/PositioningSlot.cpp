// SPDX-License-Identifier: Apache-2.0
#include "PositioningSlot.h"

void PositioningSlot::submit(Reentry onAnswer) {
    // The request is made on first use and reused by later submits. After drop() a new one is made
    // here.
    if (!request) {
        request.reset(new Wireless::LbsNetworkRequest());
    }
    reentry = onAnswer;
    waiting = true;
    request->submit(
        Wireless::LbsNetworkRequest::Callback::make<PositioningSlot, &PositioningSlot::onAnswer>(this));
}

void PositioningSlot::cancel() {
    if (request) {
        request->cancel();
    }
    waiting = false;
}

void PositioningSlot::drop() {
    request.reset();
    waiting = false;
}

void PositioningSlot::onAnswer(const Wireless::LbsNetworkRequest::Response&) {
    // waiting is false after an answer, cancel() or drop(), so any callback then is a breach.
    // Whether request still exists tells a dropped slot from a cancelled or answered one.
    if (!waiting) {
        report.breach(request ? "a positioning request answered after it was cancelled or had answered"
                              : "a dropped positioning request answered");
        return;
    }
    // Cleared before the re-entry, so SubmitAgainOnAnswer can set it again for its new submission.
    waiting = false;
    switch (reentry) {
        case DropOnAnswer:
            // Allowed by the request: the callback may destroy it.
            request.reset();
            break;
        case SubmitAgainOnAnswer:
            // Cleared so that the second answer does not submit yet again.
            reentry = NoReentry;
            waiting = true;
            request->submit(
                Wireless::LbsNetworkRequest::Callback::make<PositioningSlot, &PositioningSlot::onAnswer>(
                    this));
            break;
        case CancelOnAnswer:
            // waiting is already false here, so this only calls cancel from inside the request's
            // own callback.
            request->cancel();
            break;
        default:
            break;
    }
}
