// SPDX-License-Identifier: Apache-2.0
#include "wireless/impl/RadioEvents.h"

namespace Wireless {

void postAnswerWithoutData(KDint32 type, void* requester) {
    KDEvent* event = kdCreateEvent();
    event->type = type;
    event->timestamp = kdGetTimeUST();
    // The requester given here lets the callback installed for it pick up the answer.
    event->userptr = requester;
    kdPostEvent(event);
}

void releaseRecord(const KDEvent* event) {
    // An event without a release function, such as one posted by postAnswerWithoutData, has
    // nothing to hand back.
    if (event->data.recordzvr.release != nullptr) {
        event->data.recordzvr.release(event);
    }
}

}  // namespace Wireless
