// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/impl/NetworkCollectorRequest.h"

#include <boost/make_shared.hpp>

#include "io/ByteArrayOutputStream.h"
#include "io/zip/GzipOutputStream.h"
#include "network/NetworkManager.h"
#include "network/NetworkTaskBasicRetryPolicy.h"
#include "network/RetryAfter.h"
#include "statistics/wifipool/NetworkCollector.h"
#include "statistics/wifipool/UploadConstants.h"
#include "util/Logger.h"

namespace Statistics {

namespace {

const int kUploadTimeoutMs = 30000;
// HTTP statuses after which the answer's Retry-After is read; for any other status no wait is
// passed on.
const int kServiceUnavailable = 503;
const int kTooManyRequests = 429;

}  // namespace

// Starts as finished so that the first start() passes its assertion; collector is a plain pointer,
// used again when the upload finishes.
NetworkCollectorRequest::NetworkCollectorRequest(NetworkCollector* collector)
    : isFinished(true), collector(collector), retryAfterMs(-1) {}

void NetworkCollectorRequest::setLang(const char* value) {
    // A null value is kept as an empty string, which is then sent as an empty lang field.
    lang = value != nullptr ? value : "";
}

// The body is packed before the manager sees the task; no retry policy of its own is given here.
void NetworkCollectorRequest::submit(const std::string& requestUrl, const std::string& body) {
    start(requestUrl, pack(body));
    Network::NetworkManager::getInstance()->submit(shared_from_this());
}

void NetworkCollectorRequest::submitPacked(const std::string& requestUrl, const std::string& packed) {
    start(requestUrl, packed);
    // One attempt: the durable queue decides when the next one comes.
    Network::NetworkManager::getInstance()->submit(
        shared_from_this(), boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(0, 1, false));
}

std::string NetworkCollectorRequest::pack(const std::string& body) {
    IO::ByteArrayOutputStream compressed;
    {
        // The gzip stream writes its data when it is finished.
        IO::Zip::GzipOutputStream gzip(&compressed);
        gzip.write(body.data(), static_cast<int>(body.size()));
    }
    // The compressed bytes are scrambled in place, then copied into a string, which may hold zero
    // bytes.
    std::vector<unsigned char> bytes = compressed.getData();
    packData(bytes.data(), bytes.size(), kUploadScrambleKey, kUploadScrambleKeyLength);
    return std::string(bytes.begin(), bytes.end());
}

void NetworkCollectorRequest::start(const std::string& requestUrl, const std::string& packed) {
    // One upload per object at a time: starting again before onFinished has set isFinished trips
    // the assertion.
    KD_ASSERT(isFinished);
    isFinished = false;
    url = requestUrl;
    data = packed;
    // The collector's set holds a reference to this request until onFinished hands it back.
    collector->networkRequests.insert(shared_from_this());
    Logger::log(Logger::Debug, "NetworkCollectorRequest::submit()[url: %s]", url.c_str());
}

// Builds a fresh POST from the stored url and packed data each time it is called.
boost::shared_ptr<Network::HttpRequest> NetworkCollectorRequest::issueRequest() const {
    boost::shared_ptr<Network::HttpRequest> request =
        Network::HttpRequest::create(url.c_str(), "POST", kUploadTimeoutMs, false);
    boost::shared_ptr<Network::HttpRequest::MultipartBuilder> builder =
        Network::HttpRequest::MultipartBuilder::create(kUploadBoundary);
    builder->addField("data", data, true, false, "");
    builder->addField("lang", lang, false, false, "");
    request->setBody(builder->getBoundary(), builder->getEncodedContent());
    if (!uploadId.empty()) {
        request->addHeader(NetworkCollector::UPLOAD_ID_HEADER, uploadId);
    }
    return request;
}

void NetworkCollectorRequest::onResponseRecieved(boost::shared_ptr<Network::HttpResponse> response) {
    // Reset on every answer so that a wait read after an earlier attempt is not passed on after a
    // later one.
    retryAfterMs = -1;
    const int status = response->getStatusCode();
    if (status != kServiceUnavailable && status != kTooManyRequests) {
        return;
    }
    long long delayMs = 0;
    // Retry-After may hold seconds or an HTTP date, hence the current time; an unreadable header
    // leaves retryAfterMs at -1.
    if (Network::RetryAfter::parse(response->getHeader("Retry-After"), kdTime(nullptr), delayMs)) {
        retryAfterMs = delayMs;
    }
}

void NetworkCollectorRequest::onBytesReceived(const std::vector<unsigned char>& bytes) {
    (void)bytes;
}

void NetworkCollectorRequest::onFinished(int resultCode) {
    Logger::log(Logger::Debug, "NetworkCollectorRequest::onFinished()[resultCode: %d]", resultCode);
    isFinished = true;
    // Leaving the collector's set may release the last reference to us.
    boost::shared_ptr<NetworkCollectorRequest> thiz = shared_from_this();
    KD_ASSERT(collector->networkRequests.count(thiz));
    // The collector gets the result code and the wait asked for, -1 when none.
    collector->onUploadFinished(thiz, resultCode, retryAfterMs);
}

void NetworkCollectorRequest::packData(unsigned char* data, std::size_t length, const char* key,
                                       std::size_t keyLength) {
    // For example a byte 0x5A with key byte 0x0F becomes 0x55, and 0x55 becomes 0x5A again;
    // keyLength must not be zero.
    for (std::size_t i = 0; i < length; ++i) {
        data[i] ^= static_cast<unsigned char>(key[i % keyLength]);
    }
}

}  // namespace Statistics
