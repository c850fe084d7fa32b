// SPDX-License-Identifier: Apache-2.0
#include "wireless/TelephonyNetworkInfoRequest.h"

#include <boost/make_shared.hpp>
#include <string>

#include "wireless/impl/RadioEvents.h"

namespace Wireless {

namespace {

// The platform's fixed-size text field, also when it lacks its terminator.
template <size_t N>
std::string boundedText(const KDchar (&field)[N]) {
    // kdStrnlen stops at N when the field holds no terminator, so the copy never reads past it: a
    // 4-byte field filled with "2502" and no zero gives "2502".
    return std::string(field, kdStrnlen(field, N));
}

}  // namespace

// A handle of 0 means no platform query is outstanding.
TelephonyNetworkInfoRequest::TelephonyNetworkInfoRequest() : handle(0) {}

TelephonyNetworkInfoRequest::~TelephonyNetworkInfoRequest() {
    cancel();
}

void TelephonyNetworkInfoRequest::start(Callback onDone) {
    cancel();
    onCompleted = onDone;
    // The handler is installed before the query is made, so no answer can come with nothing to
    // receive it.
    kdInstallCallback(&TelephonyNetworkInfoRequest::onNetworkInfoRecievedWrapper,
                      KD_EVENT_TELEPHONY_NETWORK_INFO_ZVR, this);
    handle = kdRequestTelephonyNetworkInfoZVR(this);
    if (handle == 0) {
        // On refusal (handle 0) postAnswerWithoutData is used, so the owner still hears once,
        // through the handler just installed.
        postAnswerWithoutData(KD_EVENT_TELEPHONY_NETWORK_INFO_ZVR, this);
    }
}

void TelephonyNetworkInfoRequest::cancel() {
    // With the handler removed, an event for this object finds no callback, so nothing is reported
    // after cancel or destruction.
    kdInstallCallback(nullptr, KD_EVENT_TELEPHONY_NETWORK_INFO_ZVR, this);
    if (handle != 0) {
        kdCancelTelephonyNetworkInfoZVR(handle);
        handle = 0;
    }
}

void TelephonyNetworkInfoRequest::onNetworkInfoRecievedWrapper(const KDEvent* event) {
    // userptr is the this given at install and at request. The record is released after the member
    // call returns, so onNetworkInfoRecieved must not keep the pointer.
    static_cast<TelephonyNetworkInfoRequest*>(event->userptr)
        ->onNetworkInfoRecieved(static_cast<const KDTelephonyNetworkInfoZVR*>(event->data.recordzvr.record));
    releaseRecord(event);
}

void TelephonyNetworkInfoRequest::onNetworkInfoRecieved(const KDTelephonyNetworkInfoZVR* info) {
    // Clearing handle and handler first lets the callback start a new query or destroy this
    // object.
    cancel();
    boost::shared_ptr<TelephonyNetworkInfo> result;
    // A missing record and an unknown cell both give an invalid record, so the callback never gets
    // null.
    if (info != nullptr && info->isKnown != 0) {
        result = boost::make_shared<TelephonyNetworkInfo>(info->cellId, info->locationAreaCode,
                                                          boundedText(info->operatorCode),
                                                          boundedText(info->countryCode));
    } else {
        result = boost::make_shared<TelephonyNetworkInfo>();
    }
    // The callback may destroy this object: nothing of it is touched after.
    const Callback callback = onCompleted;
    callback(result);
}

}  // namespace Wireless
