// SPDX-License-Identifier: Apache-2.0
// Simulated input events for views, all built on postToMain.
#include <pal/Simulation.h>
#include <pal/SimulationInput.h>

#include <cstring>

#include "Runtime.h"

namespace {

const std::size_t kPayloadOffset = 4;

// Builds a zeroed event stamped with the current time, with the view as its user pointer. Because
// of the memset, every data byte that a caller leaves unset reads as 0.
KDEvent makeEvent(KDViewProxyZVR* view, KDint32 type) {
    KDEvent event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    event.timestamp = kdGetTimeUST();
    event.userptr = view;
    return event;
}

}  // namespace

namespace pal {

// Fills the four pointer fields of the event and posts the whole event by value through
// postToMain.
void postPointer(KDViewProxyZVR* view, KDint32 index, KDint32 select, KDint32 x, KDint32 y) {
    KDEvent event = makeEvent(view, KD_EVENT_INPUT_POINTER);
    event.data.inputpointer.index = index;
    event.data.inputpointer.select = select;
    event.data.inputpointer.x = x;
    event.data.inputpointer.y = y;
    postToMain(event);
}

void postPointerMove(KDViewProxyZVR* view, KDint32 x, KDint32 y) {
    // A move goes under index KD_INPUT_POINTER_X with select 0 and carries both coordinates.
    postPointer(view, KD_INPUT_POINTER_X, 0, x, y);
}

void postPointerSelect(KDViewProxyZVR* view, bool pressed) {
    // A press is sent as select 1 and a release as select 0; both carry coordinates 0, 0.
    postPointer(view, KD_INPUT_POINTER_SELECT, pressed ? 1 : 0, 0, 0);
}

void postKey(KDViewProxyZVR* view, KDint32 index, KDint32 value) {
    KDEvent event = makeEvent(view, KD_EVENT_INPUT);
    event.data.input.index = index;
    event.data.input.countflag = 0;
    event.data.input.value.i = value;
    postToMain(event);
}

void postGesture(KDViewProxyZVR* view, KDint32 subType, const void* payload, std::size_t payloadSize) {
    KDEvent event = makeEvent(view, KD_EVENT_GESTURE_ZVR);
    // The payload room is sizeof(event.data) minus the 4 bytes kept for the subtype. A larger
    // payload is logged and dropped, never truncated.
    if (payloadSize > sizeof(event.data) - kPayloadOffset) {
        detail::writeLogLine("pal: postGesture: payload too large; event dropped");
        return;
    }
    // The KDint32 subtype fills the first 4 bytes, which is exactly the room kPayloadOffset
    // reserves before the payload.
    std::memcpy(event.data.bytes, &subType, sizeof(subType));
    if (payloadSize > 0) {
        std::memcpy(event.data.bytes + kPayloadOffset, payload, payloadSize);
    }
    postToMain(event);
}

void postFling(KDViewProxyZVR* view, KDint16 dx, KDint16 dy) {
    // The two 16-bit deltas form a 4-byte payload, well under the room postGesture checks for.
    KDint16 payload[2] = {dx, dy};
    postGesture(view, 3, payload, sizeof(payload));
}

void postViewEvent(KDViewProxyZVR* view, KDint32 type) {
    // Posts an event of the given type whose data is all zero.
    postToMain(makeEvent(view, type));
}

}  // namespace pal
