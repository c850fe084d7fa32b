// SPDX-License-Identifier: Apache-2.0
#include "wireless/WifiScanRequestImpl.h"

#include <boost/make_shared.hpp>

#include "wireless/impl/RadioEvents.h"

namespace Wireless {

// A handle of 0 means no platform scan is outstanding; cancel() and start() both test for it.
WifiScanRequestImpl::WifiScanRequestImpl() : handle(0) {}

WifiScanRequestImpl::~WifiScanRequestImpl() {
    // Removes this object's event callback and stops any pending scan, so an answer arriving later
    // is not delivered to a destroyed object.
    cancel();
}

void WifiScanRequestImpl::start(Callback onDone) {
    // Stops a running scan and clears its handle first, so a restart never leaves two platform
    // scans answering this object.
    cancel();
    onCompleted = onDone;
    // The callback is installed before the scan starts, so the platform's answer and the answer
    // posted for a refused scan both reach onScanCompletedWrapper with this object as userptr.
    kdInstallCallback(&WifiScanRequestImpl::onScanCompletedWrapper, KD_EVENT_WIFI_SCAN_ZVR, this);
    handle = kdStartWifiScanZVR(this);
    if (handle == 0) {
        // A refused scan gets a posted answer without a record, which onScanCompleted turns into
        // an empty list.
        postAnswerWithoutData(KD_EVENT_WIFI_SCAN_ZVR, this);
    }
}

void WifiScanRequestImpl::cancel() {
    kdInstallCallback(nullptr, KD_EVENT_WIFI_SCAN_ZVR, this);
    if (handle != 0) {
        kdCancelWifiScanZVR(handle);
        handle = 0;
    }
}

void WifiScanRequestImpl::onScanCompletedWrapper(const KDEvent* event) {
    // userptr is the object that registered the callback in start().
    static_cast<WifiScanRequestImpl*>(event->userptr)
        ->onScanCompleted(static_cast<const KDWifiScanResultZVR*>(event->data.recordzvr.record));
    // Only the event is touched here, which still holds even if the callback above destroyed the
    // request.
    releaseRecord(event);
}

void WifiScanRequestImpl::onScanCompleted(const KDWifiScanResultZVR* result) {
    // Clears the handle and uninstalls the callback before reporting, so no second answer reaches
    // this request.
    cancel();
    std::vector<boost::shared_ptr<WifiScanResult> > results;
    // A null record from a refused scan, or a zero count, gives an empty list.
    if (result != nullptr && result->entries != nullptr && result->count > 0) {
        results.reserve(static_cast<size_t>(result->count));
        for (KDint32 i = 0; i < result->count; ++i) {
            const KDWifiScanEntryZVR& entry = result->entries[i];
            results.push_back(
                boost::make_shared<WifiScanResult>(entry.bssid, entry.ssid, entry.signalStrength));
        }
    }
    // The callback may destroy this object: nothing of it is touched after.
    const Callback callback = onCompleted;
    callback(results);
}

}  // namespace Wireless
