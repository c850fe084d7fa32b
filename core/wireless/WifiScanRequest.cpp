// SPDX-License-Identifier: Apache-2.0
#include "wireless/WifiScanRequest.h"

namespace Wireless {

WifiScanRequest::WifiScanRequest() {}

WifiScanRequest::~WifiScanRequest() {
    cancel();
}

void WifiScanRequest::start(Callback onDone) {
    // The scan and the timer race. Whichever answers first calls cancel(), which destroys the
    // other, so the callback runs once per start.
    cancel();
    onCompleted = onDone;
    impl.reset(new WifiScanRequestImpl());
    impl->start(Callback::make<WifiScanRequest, &WifiScanRequest::onScanCompleted>(this));
    timer.reset(
        new Util::Timer(callback<void (*)()>::make<WifiScanRequest, &WifiScanRequest::onTimerFired>(this)));
    timer->start(Util::Timer::OneShot, kScanTimeoutNs);
}

void WifiScanRequest::cancel() {
    // Destroying impl and timer stops both; a second cancel finds them empty and does nothing.
    impl.reset();
    timer.reset();
}

void WifiScanRequest::onScanCompleted(const std::vector<boost::shared_ptr<WifiScanResult> >& results) {
    cancel();
    // Copied because the callback may destroy this object.
    const Callback callback = onCompleted;
    callback(results);
}

void WifiScanRequest::onTimerFired() {
    cancel();
    const Callback callback = onCompleted;
    // A timeout reports an empty list, as if no access point was seen.
    callback(std::vector<boost::shared_ptr<WifiScanResult> >());
}

}  // namespace Wireless
