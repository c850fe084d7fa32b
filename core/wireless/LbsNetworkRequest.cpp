// SPDX-License-Identifier: Apache-2.0
#include "wireless/LbsNetworkRequest.h"

#include <boost/make_shared.hpp>

#include "wireless/LbsNetworkRequestInternal.h"
#include "wireless/TelephonyNetworkInfoRequest.h"
#include "wireless/TelephonySignalStrengthRequest.h"
#include "wireless/WifiScanRequest.h"
#include "wireless/impl/LbsQuery.h"
#include "wireless/impl/LbsResponseParser.h"

namespace Wireless {

// Starts with no radio request and no HTTP task, so a cancel() from the destructor has nothing to
// drop.
LbsNetworkRequest::LbsNetworkRequest() : pendingRequests(0) {}

LbsNetworkRequest::~LbsNetworkRequest() {
    // cancel() destroys the radio requests, whose own cancel removes their platform handlers, and
    // tells the HTTP task to forget this owner, so no answer reaches a destroyed object.
    cancel();
}

// Gathers three radio answers into query, then sends it: each radio callback lowers
// pendingRequests, and the HTTP task starts when the count reaches 0.
void LbsNetworkRequest::submit(Callback onDone) {
    cancel();
    onResponse = onDone;
    query.clear();
    wifiScanRequest = boost::make_shared<WifiScanRequest>();
    networkInfoRequest = boost::make_shared<TelephonyNetworkInfoRequest>();
    signalStrengthRequest = boost::make_shared<TelephonySignalStrengthRequest>();
    // Set before any start() so that an answer, however soon it comes, counts down from 3; the
    // third answer makes it 0.
    pendingRequests = 3;
    wifiScanRequest->start(
        WifiScanRequest::Callback::make<LbsNetworkRequest, &LbsNetworkRequest::onWifiScanCompleted>(this));
    networkInfoRequest->start(
        TelephonyNetworkInfoRequest::Callback::make<
            LbsNetworkRequest, &LbsNetworkRequest::onTelephonyNetworkInfoRequestCompleted>(this));
    signalStrengthRequest->start(
        TelephonySignalStrengthRequest::Callback::make<
            LbsNetworkRequest, &LbsNetworkRequest::onTelephonySignalStrengthRequestCompleted>(this));
}

void LbsNetworkRequest::cancel() {
    wifiScanRequest.reset();
    networkInfoRequest.reset();
    signalStrengthRequest.reset();
    pendingRequests = 0;
    if (internalRequest) {
        internalRequest->cancel();
        internalRequest.reset();
    }
}

void LbsNetworkRequest::onWifiScanCompleted(const std::vector<boost::shared_ptr<WifiScanResult> >& results) {
    // After a scan timeout the list is empty and is appended as given.
    LbsQuery::appendWifi(query, results);
    onRadioRequestCompleted();
}

void LbsNetworkRequest::onTelephonyNetworkInfoRequestCompleted(boost::shared_ptr<TelephonyNetworkInfo> info) {
    // The network info request hands over a record even for an unknown cell (an invalid one), so
    // this check only skips a null pointer.
    if (info) {
        LbsQuery::appendCell(query, *info);
    }
    onRadioRequestCompleted();
}

void LbsNetworkRequest::onTelephonySignalStrengthRequestCompleted(bool success, int strength) {
    // Passed on also on failure, when strength means nothing; appendSignalStrength gets success to
    // tell the two apart.
    LbsQuery::appendSignalStrength(query, success, strength);
    onRadioRequestCompleted();
}

void LbsNetworkRequest::onRadioRequestCompleted() {
    // Each of the three radio callbacks comes here once per submission, so the third takes the
    // count from 1 to 0.
    --pendingRequests;
    submitIfNeed();
}

void LbsNetworkRequest::submitIfNeed() {
    if (pendingRequests != 0) {
        return;
    }
    // Drops the answered radio requests; one of them is calling us and
    // touches nothing of itself afterwards.
    cancel();
    internalRequest = boost::make_shared<LbsNetworkRequestInternal>(this);
    internalRequest->submit();
}

void LbsNetworkRequest::onLbsNetworkRequestCompeted(const std::vector<unsigned char>& body, int code,
                                                    bool errorBodyAnnounced) {
    // cancel() drops internalRequest while it is calling us; its onFinished holds a reference of
    // its own across this call, so body stays valid while it is parsed here.
    cancel();
    const Response response = LbsResponseParser::parse(body, code, errorBodyAnnounced);
    // The callback may destroy this object: nothing of it is touched after.
    const Callback callback = onResponse;
    callback(response);
}

}  // namespace Wireless
