// SPDX-License-Identifier: Apache-2.0
#include "BaseView.h"

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cstring>

#include "lifecycle/PauseResumeHandler.h"
#include "redraw/ViewRedrawManager.h"
#include "render/ResourceManager.h"
#include "util/Logger.h"

namespace {

// Bound to inputCallback in init() with this view as userdata, and unbound in the destructor.
const KDint32 kInputEvents[] = {KD_EVENT_INPUT, KD_EVENT_INPUT_POINTER, KD_EVENT_GESTURE_ZVR};
// Bound to mainCallback; handleEvent asserts that each event it gets has one of these types.
const KDint32 kMainEvents[] = {KD_EVENT_VIEW_ACTIVITY_ZVR, KD_EVENT_ORIENTATION, KD_EVENT_VIEW_STATE_ZVR};
// handleKey passes this as dx: kKeyFlingLeft gives -900, kKeyFlingRight gives +900, and dy is 0 in
// both cases.
const int kEmulatedFlingSpeed = 900;

bool isMainEventType(KDint32 type) {
    for (KDint32 mainEvent : kMainEvents) {
        if (mainEvent == type) {
            return true;
        }
    }
    return false;
}

// Gesture data is laid out by byte offset, the same on 32- and 64-bit
// platforms: the sub-type as 32 bits at offset 0, its values from offset 4.
KDint32 readInt32(const KDEventData& data, size_t offset) {
    // memcpy reads from the byte buffer without relying on its alignment or on type aliasing.
    KDint32 value;
    std::memcpy(&value, data.bytes + offset, sizeof(value));
    return value;
}

KDfloat32 readFloat(const KDEventData& data, size_t offset) {
    KDfloat32 value;
    std::memcpy(&value, data.bytes + offset, sizeof(value));
    return value;
}

void writeInt32(KDEventData& data, size_t offset, KDint32 value) {
    std::memcpy(data.bytes + offset, &value, sizeof(value));
}

void writeInt16(KDEventData& data, size_t offset, int value) {
    // Coordinates are narrowed to 16 bits. On the usual two's-complement targets, values outside
    // -32768..32767 wrap, so 70000 becomes 4464.
    KDint16 narrow = static_cast<KDint16>(value);
    std::memcpy(data.bytes + offset, &narrow, sizeof(narrow));
}

void writeFloat(KDEventData& data, size_t offset, KDfloat32 value) {
    std::memcpy(data.bytes + offset, &value, sizeof(value));
}

// Zero-filled first so that the bytes from offset 8 on read as zero. For example,
// gestureData(kGestureFling, -900, 0) holds 3 at offset 0, -900 at offset 4, 0 at offset 6, and
// zeros after that.
KDEventData gestureData(KDint32 subType, int x, int y) {
    KDEventData data;
    std::memset(&data, 0, sizeof(data));
    writeInt32(data, 0, subType);
    writeInt16(data, 4, x);
    writeInt16(data, 6, y);
    return data;
}

// Gestures that carry no movement (a scale of exactly 1, a rotation by 0 ...)
// are not worth the application's attention.
bool isGestureReported(const KDEventData& data) {
    // Case 3 reads offsets 4 to 7 as one 32-bit value, which covers both 16-bit values that
    // gestureData writes, so a fling is dropped only when dx and dy are both 0. Case 8 reads the
    // float that emulateRotation writes at offset 8. Sub-types outside 1 to 9 are never reported.
    switch (readInt32(data, 0)) {
        case 1:
            return readFloat(data, 4) != 1.0f;
        case 2:
        case 3:
            return readInt32(data, 4) != 0;
        case 4:
        case 5:
        case 6:
        case 7:
            return true;
        case 8:
            return readFloat(data, 8) != 0.0f;
        case 9:
            return readFloat(data, 4) != 0.0f;
        default:
            return false;
    }
}

}  // namespace

// Starts paused and without managers until init(). life is the flag whose weak references detect
// that the view has been deleted.
BaseView::BaseView()
    : pointerDown(0),
      width(0),
      height(0),
      isViewPaused(true),
      resourceManager(nullptr),
      pointerX(0),
      pointerY(0),
      selectPressed(false),
      redrawManager(nullptr),
      life(boost::make_shared<bool>(true)) {}

BaseView::~BaseView() {
    // The callbacks stay installed across shutdown(); a deleted view must not
    // receive its events any more.
    for (KDint32 type : kInputEvents) {
        kdInstallCallback(nullptr, type, this);
    }
    for (KDint32 type : kMainEvents) {
        kdInstallCallback(nullptr, type, this);
    }
    kdGFXSetRedrawHandler(this, nullptr);
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr && pauseResumeListenerWrapper) {
        handler->removeListener(pauseResumeListenerWrapper.get());
    }
    // These deletes cover a view deleted while it is shown. After shutdown() both pointers are
    // already null.
    delete resourceManager;
    delete redrawManager;
}

// The callbacks carry this as userdata, which mainCallback and inputCallback cast back. The
// managers are created anew on each show because shutdown() deletes them.
bool BaseView::init() {
    for (KDint32 type : kInputEvents) {
        kdInstallCallback(&BaseView::inputCallback, type, this);
    }
    for (KDint32 type : kMainEvents) {
        kdInstallCallback(&BaseView::mainCallback, type, this);
    }
    pauseResumeListenerWrapper = boost::make_shared<Lifecycle::PauseResumeListenerWrapper>(this);
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    KD_ASSERT(handler != nullptr);
    if (handler != nullptr) {
        handler->addListener(pauseResumeListenerWrapper);
    }
    redrawManager = new Redraw::ViewRedrawManager(*this);
    resourceManager = new Render::ResourceManager();
    return true;
}

// Removing the listener first means no pause or resume reaches this view until init() adds a new
// wrapper.
void BaseView::shutdown() {
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr && pauseResumeListenerWrapper) {
        handler->removeListener(pauseResumeListenerWrapper.get());
    }
    pauseResumeListenerWrapper.reset();
    delete resourceManager;
    resourceManager = nullptr;
    delete redrawManager;
    redrawManager = nullptr;
    // A redraw requested by the last tick must not reach a view without its
    // managers. Shown again, the view starts paused like its new redraw
    // manager, and the next view resume installs the handler again.
    kdGFXSetRedrawHandler(this, nullptr);
    isViewPaused = true;
}

// The elapsed time is ignored; update only follows the context size.
void BaseView::update(int) {
    updateSize();
}

void BaseView::redraw() {
    kdGFXRequestRedraw(this);
}

Redraw::ViewRedrawManager* BaseView::getRedrawManager() {
    KD_ASSERT(redrawManager != nullptr);
    return redrawManager;
}

void BaseView::updateSize() {
    int oldWidth = width;
    int oldHeight = height;
    KDint widthKnown = kdGFXQueryMainContextZVR(this, KD_GFX_WIDTH_ZVR, &width);
    KDint heightKnown = kdGFXQueryMainContextZVR(this, KD_GFX_HEIGHT_ZVR, &height);
    KD_ASSERT(widthKnown && heightKnown);
    // width and height keep the queried values even when this returns early. A non-positive size
    // is ignored, and an unchanged one is too, so querying 800x480 twice notifies only once.
    if (width < 1 || height < 1 || (width == oldWidth && height == oldHeight)) {
        return;
    }
    Logger::log(Logger::Info, "Size: %ix%i", width, height);
    // getRedrawManager asserts on null; when the assertion does not stop the program, the check
    // below skips the redraw for a view that is not shown.
    Redraw::ViewRedrawManager* manager = getRedrawManager();
    if (manager != nullptr) {
        manager->scheduleRedraw();
    }
    // Called last because it may hide or delete the view.
    onSizeChanged();
}

// Only the flag changes; the redraw handler stays installed, since only shutdown() and the
// destructor clear it.
bool BaseView::onViewPaused() {
    if (isViewPaused) {
        return false;
    }
    isViewPaused = true;
    return true;
}

bool BaseView::onViewResumed() {
    if (!isViewPaused) {
        return false;
    }
    kdGFXSetRedrawHandler(this, &BaseView::handleRedraw);
    const boost::weak_ptr<bool> alive = life;
    updateSize();
    // onSizeChanged() may have hidden this view, which stays paused then, or
    // deleted it.
    if (alive.expired() || redrawManager == nullptr) {
        return false;
    }
    // The running state is set only after both schedules, so a view hidden during updateSize()
    // keeps isViewPaused true.
    redrawManager->scheduleUpdate();
    redrawManager->scheduleRedraw();
    isViewPaused = false;
    return true;
}

void BaseView::resumeIfViewRunning() {
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    // Without a redraw manager the view is not shown: either init() has not run yet or shutdown()
    // has already run.
    if (handler == nullptr || handler->getIsViewPaused() || redrawManager == nullptr) {
        return;
    }
    // The order of the event's fan-out: the view registered before its
    // redraw manager.
    const boost::weak_ptr<bool> alive = life;
    onViewResumed();
    // Checked again because onViewResumed() runs onSizeChanged(), which may hide the view
    // (clearing redrawManager) or delete it.
    if (!alive.expired() && redrawManager != nullptr) {
        redrawManager->onViewResumed();
    }
}

// The posted event carries this view as userptr and is not dispatched here; it waits in the
// platform queue.
void BaseView::onKey(int key, int, int) {
    if (key != kKeyAction1) {
        return;
    }
    KDEvent* event = kdCreateEvent();
    event->type = KD_EVENT_VIEW_KEY_ACTION_ZVR;
    event->timestamp = kdGetTimeUST();
    event->userptr = this;
    kdPostEvent(event);
}

void BaseView::handleRedraw(KDViewProxyZVR* proxy) {
    // The proxy given to kdGFXSetRedrawHandler is the view itself, so the downcast returns the
    // view that installed the handler.
    static_cast<BaseView*>(proxy)->draw();
}

void BaseView::mainCallback(const KDEvent* event) {
    if (event->userptr == nullptr) {
        return;
    }
    static_cast<BaseView*>(event->userptr)->handleEvent(event);
}

void BaseView::handleEvent(const KDEvent* event) {
    KD_ASSERT(event != nullptr);
    if (event == nullptr) {
        return;
    }
    KD_ASSERT(isMainEventType(event->type));
    // Taken before the subclass calls, because they may delete the view.
    const boost::weak_ptr<bool> alive = life;
    switch (event->type) {
        case KD_EVENT_VIEW_ACTIVITY_ZVR:
            onViewEvent104();
            break;
        case KD_EVENT_VIEW_STATE_ZVR:
            onViewEvent106();
            break;
        case KD_EVENT_ORIENTATION:
            // The callbacks outlive shutdown(), the redraw manager does not.
            if (redrawManager != nullptr) {
                redrawManager->scheduleUpdate();
            }
            break;
        default:
            // Other types return before counting as user activity.
            return;
    }
    if (alive.expired()) {
        return;
    }
    if (!isViewPaused && redrawManager != nullptr) {
        redrawManager->onUserActivity();
    }
}

void BaseView::inputCallback(const KDEvent* event) {
    BaseView* view = static_cast<BaseView*>(event->userptr);
    if (view == nullptr) {
        return;
    }
    // Every input event counts as user activity before dispatch, including gestures that are
    // dropped later, as long as the view is shown.
    if (view->redrawManager != nullptr) {
        view->redrawManager->onUserActivity();
    }
    switch (event->type) {
        case KD_EVENT_INPUT_POINTER:
            view->handlePointer(event->data.inputpointer);
            break;
        case KD_EVENT_INPUT:
            view->handleKey(event->data.input);
            break;
        case KD_EVENT_GESTURE_ZVR:
            view->handleGesture(event->data);
            break;
        default:
            break;
    }
}

void BaseView::handlePointer(const KDEventInputPointer& pointer) {
    // A position update only stores the coordinates and reports a move while select is held. Press
    // and release use the last stored position.
    if (pointer.index == KD_INPUT_POINTER_X || pointer.index == KD_INPUT_POINTER_Y) {
        pointerX = pointer.x;
        pointerY = pointer.y;
        if (pointerDown) {
            onPointerMoved(pointerX, pointerY);
        }
        return;
    }
    if (pointer.index != KD_INPUT_POINTER_SELECT) {
        return;
    }
    const bool pressed = pointer.select > 0;
    const bool wasPressed = selectPressed;
    // Updated before the call, which may delete the view.
    selectPressed = pressed;
    // Only edges call out. For example, select values 1, 1, 0 give one onPointerPressed and one
    // onPointerReleased.
    if (pressed && !wasPressed) {
        pointerDown = 1;
        onPointerPressed(pointerX, pointerY);
    } else if (!pressed && wasPressed) {
        pointerDown = 0;
        onPointerReleased(pointerX, pointerY);
    }
}

void BaseView::handleKey(const KDEventInput& key) {
    if (key.value.i == 0) {
        return;
    }
    const boost::weak_ptr<bool> alive = life;
    // Every nonzero key reaches onKey first; some indices then add an emulation. For example,
    // kKeyAlternate1 gives onKey(kKeyAlternate1) and then onKey(kKeyAction1), which in the base
    // posts the action event.
    onKey(key.index, pointerX, pointerY);
    if (alive.expired()) {
        return;
    }
    switch (key.index) {
        case kKeyFlingLeft:
            emulateFling(pointerX, pointerY, -kEmulatedFlingSpeed, 0);
            break;
        case kKeyFlingRight:
            emulateFling(pointerX, pointerY, kEmulatedFlingSpeed, 0);
            break;
        case kKeyAlternate1:
            onKey(kKeyAction1, pointerX, pointerY);
            break;
        case kKeyAlternate2:
            onKey(kKeyAction2, pointerX, pointerY);
            break;
        case kKeyTap:
            emulateTap();
            break;
        default:
            KD_ASSERT(key.index != kKeyUnsupported);
            break;
    }
}

void BaseView::handleGesture(const KDEventData& data) {
    if (isGestureReported(data)) {
        onGesture(&data);
    }
}

void BaseView::emulateFling(int x, int y, int dx, int dy) {
    // The fling data holds dx and dy, not the position; x and y are used only for the press and
    // the release.
    pressGestureRelease(gestureData(kGestureFling, dx, dy), x, y);
}

void BaseView::emulateRotation(int x, int y, float angle) {
    // Rotation data holds the position at offsets 4 and 6 and the angle at offset 8, where
    // isGestureReported looks for a nonzero value.
    KDEventData data = gestureData(kGestureRotation, x, y);
    writeFloat(data, 8, angle);
    pressGestureRelease(data, x, y);
}

void BaseView::emulateTap() {
    pressGestureRelease(gestureData(kGestureTap, pointerX, pointerY), pointerX, pointerY);
}

void BaseView::pressGestureRelease(const KDEventData& data, int x, int y) {
    // Each of the three steps may delete the view, so the view's life is checked between them. The
    // release is the last step, so nothing runs after it.
    const boost::weak_ptr<bool> alive = life;
    onPointerPressed(x, y);
    if (alive.expired()) {
        return;
    }
    // The gesture goes out through the platform queue and comes back through inputCallback and
    // handleGesture before this call returns.
    postGesture(data);
    if (alive.expired()) {
        return;
    }
    onPointerReleased(x, y);
}

void BaseView::postGesture(const KDEventData& data) {
    KDEvent* event = kdCreateEvent();
    event->type = KD_EVENT_GESTURE_ZVR;
    event->timestamp = kdGetTimeUST();
    event->userptr = this;
    event->data = data;
    kdPostEvent(event);
    // Pumping dispatches the queued gesture at once, so it arrives between the emulated press and
    // the release. Other pending events may be dispatched here too.
    kdPumpEvents();
}
