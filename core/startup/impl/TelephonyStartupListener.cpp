// SPDX-License-Identifier: Apache-2.0
#include "startup/impl/TelephonyStartupListener.h"

#include <KD/kd.h>

#include <boost/make_shared.hpp>
#include <cstdio>

#include "wireless/TelephonyNetworkInfo.h"
#include "wireless/TelephonyNetworkInfoRequest.h"

namespace Startup {

namespace {

// The cast makes a negative identifier print as its unsigned bit pattern; with a 32-bit unsigned
// int, -1 gives 4294967295.
std::string unsignedText(int value) {
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%u", static_cast<unsigned int>(value));
    return buffer;
}

}  // namespace

TelephonyStartupListener::TelephonyStartupListener() {}

// Cancelling here keeps a pending request from calling back into a destroyed listener.
TelephonyStartupListener::~TelephonyStartupListener() {
    cancelCollectStartupParams();
}

// No request may be in flight; done is stored so that the network-info reply can deliver the
// parameters.
void TelephonyStartupListener::collectStartupParams(CollectCallback newDone) {
    KD_ASSERT(!request);
    done = newDone;
    request = boost::make_shared<Wireless::TelephonyNetworkInfoRequest>();
    request->start(Wireless::TelephonyNetworkInfoRequest::Callback::make<
                   TelephonyStartupListener, &TelephonyStartupListener::onNetworkInfoRecieved>(this));
}

void TelephonyStartupListener::cancelCollectStartupParams() {
    if (request) {
        request->cancel();
        request.reset();
    }
}

// An absent or invalid info still calls done, with an empty parameter set, so the caller always
// gets an answer.
void TelephonyStartupListener::onNetworkInfoRecieved(boost::shared_ptr<Wireless::TelephonyNetworkInfo> info) {
    StartupParams params;
    if (info && info->isValid()) {
        params["operatorid"] = info->getOperatorId();
        params["countrycode"] = info->getCountryCode();
        params["cellid"] = unsignedText(info->getCellID());
        params["lac"] = unsignedText(info->getLocationAreaCode());
    }
    done(params);
}

}  // namespace Startup
