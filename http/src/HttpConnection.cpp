// SPDX-License-Identifier: Apache-2.0
#include "network/HttpConnection.h"

#include <KD/kdext.h>
#include <curl/curl.h>

#include <boost/make_shared.hpp>

#include "HttpDeliveryQueue.h"
#include "HttpEngineCore.h"
#include "HttpTransfer.h"
#include "network/HttpFinishCodes.h"

namespace Network {

namespace {

// The URL is parsed with libcurl's URL API. An empty string comes back when the URL does not parse
// or has no path.
std::string pathOf(const std::string& url) {
    std::string path;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &part, 0) == CURLUE_OK) {
        path = part;
    }
    curl_free(part);
    curl_url_cleanup(parsed);
    return path;
}

}  // namespace

// A maxBodySize of -1 means no limit was set; start then picks one from wholeBody.
HttpConnection::HttpConnection(boost::shared_ptr<HttpRequest> request,
                               boost::weak_ptr<NetworkSpeedCollector> speedCollector, int id)
    : request(request),
      speedCollector(speedCollector),
      id(id),
      wholeBody(true),
      maxBodySize(-1),
      started(false),
      cancelled(false),
      finished(false) {
    KD_ASSERT(request);
}

HttpConnection::~HttpConnection() {
    stopTransfer();
}

// A finish delivered here means the engine is done with the transfer: there
// is nothing left to stop, and no need to wake the engine thread for it.
void HttpConnection::stopTransfer() {
    if (transfer && !finished) {
        transfer->cancel();
    }
}

void HttpConnection::setOnFinishedCallback(OnFinishedCallback callback) {
    onFinished = callback;
}

void HttpConnection::setOnResponseReceivedCallback(OnResponseReceivedCallback callback) {
    onResponseReceived = callback;
}

// wholeBody also chooses the default body limit that start uses when setMaxBodySize was not
// called.
void HttpConnection::setOnBodyDataReceivedCallback(OnBodyDataReceivedCallback callback, bool wholeBody) {
    onBodyDataReceived = callback;
    this->wholeBody = wholeBody;
}

void HttpConnection::setMaxBodySize(long long bytes) {
    maxBodySize = bytes;
}

void HttpConnection::start() {
    KD_ASSERT(!started);
    // A second start, or a start after cancel, does nothing beyond marking the connection started.
    if (started || cancelled) {
        started = true;
        return;
    }
    started = true;
    // The queue is built here, on the thread calling start, so all callbacks arrive on that
    // thread.
    deliveries = boost::make_shared<HttpDeliveryQueue>(weak_from_this());
    if (!request) {
        deliveries->pushFinished(HTTP_BAD_REQUEST_ERROR_CODE);
        deliveries->flush();
        return;
    }
    // For example, maxBodySize -1 with wholeBody true gives kDefaultMaxWholeBodySize, with
    // wholeBody false gives 0, and maxBodySize 5000 gives 5000 either way.
    const long long bodyLimit = maxBodySize >= 0 ? maxBodySize : (wholeBody ? kDefaultMaxWholeBodySize : 0);
    transfer = boost::make_shared<HttpTransfer>(request, id, speedCollector, wholeBody, bodyLimit, deliveries,
                                                weak_from_this());
    // Offline: the request would only fail, and later; say so at once.
    if (kdGetNetworkReachabilityStatusZVR() == 0) {
        // Each early failure is queued and then flushed, so the finish callback comes later from
        // an event, never from inside start.
        deliveries->pushFinished(HTTP_OFFLINE_ERROR_CODE);
        deliveries->flush();
        return;
    }
    boost::shared_ptr<HttpEngineCore> core = HttpEngineCore::current();
    KD_ASSERT(core && "an HttpEngine exists");
    // A transfer that begin refuses is reported the same way as a missing engine.
    if (!core || !transfer->begin(core)) {
        deliveries->pushFinished(HTTP_NO_ENGINE_ERROR_CODE);
        deliveries->flush();
    }
}

void HttpConnection::cancel() {
    if (cancelled) {
        return;
    }
    cancelled = true;
    // Clearing the callbacks releases whatever they hold; the deliver methods also check
    // cancelled, so results already queued reach no one.
    onFinished = OnFinishedCallback();
    onResponseReceived = OnResponseReceivedCallback();
    onBodyDataReceived = OnBodyDataReceivedCallback();
    stopTransfer();
}

// Parsed when asked (by a speed collector, once per request) rather than for
// every connection.
std::string HttpConnection::getRequestPath() const {
    return request ? pathOf(request->getUrl()) : std::string();
}

long long HttpConnection::getRequestSize() const {
    // 0 until start has made a transfer.
    return transfer ? transfer->getRequestSize() : 0;
}

void HttpConnection::deliverResponse(const boost::shared_ptr<HttpResponse>& response) {
    if (!cancelled) {
        // This runs on the caller thread from the delivery queue; shared_from_this requires the
        // connection to be owned by a shared_ptr.
        onResponseReceived(shared_from_this(), response);
    }
}

void HttpConnection::deliverBodyData(const boost::shared_ptr<DataChunk>& chunk) {
    if (!cancelled) {
        onBodyDataReceived(shared_from_this(), chunk);
    }
}

void HttpConnection::deliverFinished(int code) {
    // Set even after a cancel, so that stopTransfer no longer cancels a transfer the engine has
    // finished.
    finished = true;
    if (!cancelled) {
        onFinished(shared_from_this(), code);
    }
}

}  // namespace Network
