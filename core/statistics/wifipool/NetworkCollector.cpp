// SPDX-License-Identifier: Apache-2.0
#include "statistics/wifipool/NetworkCollector.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdint>
#include <cstdio>

#include "location/LocationManager.h"
#include "network/NetworkErrorCodes.h"
#include "statistics/wifipool/impl/NetworkCollectorRequest.h"
#include "statistics/wifipool/impl/UploadQueue.h"
#include "statistics/wifipool/impl/WifiPoolChunk.h"
#include "util/DateTime.h"
#include "util/Logger.h"
#include "util/UrlBuilder.h"

namespace Statistics {

namespace {

const long long kDefaultScanTimeout = 30;
const long long kDefaultSendTimeout = 120;
const long long kNsPerSecond = 1000000000LL;
const long long kNsPerMs = 1000000LL;
const long long kMsPerSecond = 1000LL;
const long long kLargestSeed = 0x7fffffffffffffffLL;
const long long kLargestIdWord = 0xffffffffLL;

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\n";

std::string text(const char* value) {
    return value != nullptr ? value : "";
}

bool isSuccess(int resultCode) {
    return resultCode >= 200 && resultCode < 300;
}

}  // namespace

const char* const NetworkCollector::DURABLE_QUEUE_FOLDER = "/data/statistics/uploads";
const char* const NetworkCollector::UPLOAD_ID_HEADER = "X-Upload-Id";

NetworkCollector::NetworkCollector()
    : thread(kdThreadSelf()),
      started(false),
      paused(false),
      root(boost::make_shared<WifiPoolTag>()),
      scanTimerContext{this},
      sendTimerContext{this},
      scanTimer(nullptr),
      sendTimer(nullptr),
      scanTimeout(kDefaultScanTimeout),
      sendTimeout(kDefaultSendTimeout),
      hasLocation(false),
      speedCollector(NetworkSpeedCollectorImpl::create()),
      retryTimer(callback<void (*)()>::make<NetworkCollector, &NetworkCollector::onRetryTimerFired>(this)),
      // The clock alone repeats between devices started at the same moment.
      random(Network::RetryJitter::seedFromClock() ^ reinterpret_cast<std::uintptr_t>(this)) {
    kdInstallCallback(&NetworkCollector::onScanTimerFiredWrapper, KD_EVENT_TIMER, &scanTimerContext);
    kdInstallCallback(&NetworkCollector::onSendTimerFiredWrapper, KD_EVENT_TIMER, &sendTimerContext);
    updateRecording();
    Network::NetworkManager::getInstance()->setNetworkSpeedCollector(
        boost::weak_ptr<Network::NetworkSpeedCollector>(speedCollector));
}

NetworkCollector::~NetworkCollector() {
    stop();
    cancelTimers();
    kdInstallCallback(nullptr, KD_EVENT_TIMER, &scanTimerContext);
    kdInstallCallback(nullptr, KD_EVENT_TIMER, &sendTimerContext);
}

void NetworkCollector::start() {
    KD_ASSERT(thread == kdThreadSelf());
    Logger::log(Logger::Debug, "NetworkCollector::start()");
    if (started) {
        return;
    }
    Location::LocationManager::getInstance()->addLocationListener(this);
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    manager->addNetworkReachabilityStatusCallback(reachabilityCallback());
    manager->addNetworkErrorStatusCallback(errorCallback());
    started = true;
    updateRecording();
    startTimers();
}

void NetworkCollector::stop() {
    KD_ASSERT(thread == kdThreadSelf());
    if (!started) {
        return;
    }
    started = false;
    updateRecording();
    cancelTimers();
    retryTimer.cancel();
    cancelAllRequests();
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    manager->removeNetworkReachabilityStatusCallback(reachabilityCallback());
    manager->removeNetworkErrorStatusCallback(errorCallback());
    // Gone already when the singletons are torn down before us.
    Location::LocationManager* locationManager = Location::LocationManager::getExistingInstance();
    if (locationManager != nullptr) {
        locationManager->removeLocationListener(this);
    }
}

void NetworkCollector::setUuid(const char* value) {
    root->setUuid(text(value));
}

void NetworkCollector::setAppVersion(const char* value) {
    root->setAppVersion(text(value));
}

void NetworkCollector::setAppPlatform(const char* value) {
    root->setAppPlatform(text(value));
}

void NetworkCollector::setManufacter(const char* value) {
    root->setManufacter(text(value));
}

void NetworkCollector::setModel(const char* value) {
    root->setModel(text(value));
}

void NetworkCollector::setClid(const char* value) {
    root->setClid(text(value));
}

void NetworkCollector::setApiKey(const char* value) {
    if (value != nullptr) {
        apiKey = value;
    }
}

void NetworkCollector::setLang(const char* value) {
    lang = text(value);
}

void NetworkCollector::setBaseUrl(const char* value) {
    baseUrl = text(value);
    KD_ASSERT(!baseUrl.empty());
}

void NetworkCollector::setScanTimeout(int seconds) {
    if (setTimeout(scanTimeout, seconds, "scan") && started) {
        startTimers();
    }
}

void NetworkCollector::setSendTimeout(int seconds) {
    if (!setTimeout(sendTimeout, seconds, "send")) {
        return;
    }
    if (queue) {
        makeBackoff();
    }
    if (started) {
        startTimers();
    }
}

bool NetworkCollector::setTimeout(long long& timeout, int seconds, const char* name) {
    if (seconds == timeout) {
        return false;
    }
    // A period of zero would make the timer fire without pause; the value may
    // come from a server's answer.
    if (seconds < 1) {
        Logger::log(Logger::Warning, "NetworkCollector::setTimeout()[%s timeout %d refused]", name, seconds);
        return false;
    }
    timeout = seconds;
    return true;
}

void NetworkCollector::onPaused() {
    paused = true;
    updateRecording();
    cancelTimers();
    // A queued upload waits for the first send period after resume.
    retryTimer.cancel();
}

void NetworkCollector::onResumed() {
    paused = false;
    updateRecording();
    if (started) {
        startTimers();
    }
}

void NetworkCollector::onLocationChanged(Location::LocationManager* manager,
                                         const Location::Location& location) {
    (void)manager;
    lastLocation = location;
    hasLocation = true;
}

void NetworkCollector::onScanTimerFiredWrapper(const KDEvent* event) {
    static_cast<TimerContext*>(event->userptr)->collector->onScanTimerFired();
}

void NetworkCollector::onSendTimerFiredWrapper(const KDEvent* event) {
    static_cast<TimerContext*>(event->userptr)->collector->onSendTimerFired();
}

// Measurements made while no chunk can take them would only pile up, and
// while the feature is off they are not ours to send.
void NetworkCollector::updateRecording() {
    speedCollector->setRecording(started && !paused);
}

void NetworkCollector::startTimers() {
    cancelTimers();
    scanTimer = kdSetTimer(scanTimeout * kNsPerSecond, KD_TIMER_PERIODIC_AVERAGE, &scanTimerContext);
    sendTimer = kdSetTimer(sendTimeout * kNsPerSecond, KD_TIMER_PERIODIC_AVERAGE, &sendTimerContext);
}

void NetworkCollector::cancelTimers() {
    if (scanTimer != nullptr) {
        kdCancelTimer(scanTimer);
        scanTimer = nullptr;
    }
    if (sendTimer != nullptr) {
        kdCancelTimer(sendTimer);
        sendTimer = nullptr;
    }
}

void NetworkCollector::cancelAllRequests() {
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    // A copy: a cancelled request may report its end and leave the set.
    boost::unordered_set<boost::shared_ptr<NetworkCollectorRequest> > requests = networkRequests;
    for (const boost::shared_ptr<NetworkCollectorRequest>& request : requests) {
        manager->cancel(request);
    }
    networkRequests.clear();
    requestedChunks.clear();
}

void NetworkCollector::onScanTimerFired() {
    requestChunkData("normal");
}

void NetworkCollector::onNetworkReachabilityChanged(
    Network::NetworkManager::NetworkReachabilityStatus status) {
    KD_ASSERT(kdThreadSelf() == thread);
    const bool reachable = status != Network::NetworkManager::NetworkNotReachable;
    requestChunkData(reachable ? "connected" : "disconnected");
    // The failures were the network's, not the server's: a queued upload
    // goes at once and its waits start afresh.
    if (queue && reachable) {
        retryTimer.cancel();
        backoff->reset();
        if (canSendNow()) {
            sendOldestUpload();
        }
    }
}

void NetworkCollector::onNetworkErrorStatusChanged(Network::NetworkManager::NetworkErrorStatus status) {
    KD_ASSERT(kdThreadSelf() == thread);
    if (status == Network::NetworkManager::NetworkError) {
        requestChunkData("error");
    }
}

void NetworkCollector::requestChunkData(const char* type) {
    std::vector<boost::shared_ptr<RequestInfo> > requests;
    speedCollector->pop(requests);
    boost::shared_ptr<WifiPoolChunk> chunk;
    if (hasLocation) {
        // A fix goes into one chunk only.
        hasLocation = false;
        chunk = boost::make_shared<WifiPoolChunk>(type, requests, lastLocation);
    } else {
        chunk = boost::make_shared<WifiPoolChunk>(type, requests);
    }
    requestedChunks.insert(chunk);
    chunk->collect(
        WifiPoolChunk::ChunkCollectedCallback::make<NetworkCollector, &NetworkCollector::onChunkCollected>(
            this));
}

void NetworkCollector::onChunkCollected(boost::shared_ptr<WifiPoolChunk> chunk) {
    KD_ASSERT(kdThreadSelf() == thread);
    boost::unordered_set<boost::shared_ptr<WifiPoolChunk> >::iterator it = requestedChunks.find(chunk);
    KD_ASSERT(it != requestedChunks.end());
    if (it == requestedChunks.end()) {
        return;
    }
    requestedChunks.erase(it);
    root->addChild(chunk->node());
}

void NetworkCollector::onSendTimerFired() {
    Logger::log(Logger::Debug, "NetworkCollector::onSendTimerFired()[begin]");
    if (root->getChildren().empty()) {
        Logger::log(Logger::Debug, "NetworkCollector::onSendTimerFired()[empty]");
    } else if (queue) {
        storeUpload();
    }
    if (queue) {
        if (canSendNow()) {
            sendOldestUpload();
        }
        return;
    }
    if (root->getChildren().empty()) {
        return;
    }
    // One upload at a time: while one waits for its answer, or in the network
    // manager's offline queue, the chunks made since join the next body.
    if (!networkRequests.empty()) {
        Logger::log(Logger::Debug, "NetworkCollector::onSendTimerFired()[upload pending]");
        return;
    }
    // Started now, the upload would fail at once and switch the network
    // manager into offline mode, which only the application ends; the chunks
    // rather wait here for a period with a network.
    if (Network::NetworkManager::getInstance()->getNetworkReachabilityStatus() ==
        Network::NetworkManager::NetworkNotReachable) {
        Logger::log(Logger::Debug, "NetworkCollector::onSendTimerFired()[not reachable]");
        return;
    }
    boost::shared_ptr<NetworkCollectorRequest> request = boost::make_shared<NetworkCollectorRequest>(this);
    request->setLang(lang.c_str());
    request->submit(buildUploadUrl(), buildBody());
    // The chunks now live in the upload alone: a failed one loses them, one
    // that finds the network offline waits in the network manager's queue.
    root->removeChildren();
}

std::string NetworkCollector::buildUploadUrl() const {
    UrlBuilder builder(baseUrl);
    builder.setAdditionPath("wifipool/2.x/");
    root->appendParams(builder);
    if (!apiKey.empty()) {
        builder.addStringParam("api_key", apiKey);
    }
    builder.addStringParam("lang", lang);
    builder.addStringParam("sendtime", Util::formatDateTime(kdTime(nullptr), Util::DATE_TIME_COMPACT, false));
    builder.addIntParam("gzip", 1);
    return builder.buildString();
}

std::string NetworkCollector::buildBody() const {
    std::string body = kXmlDeclaration;
    root->appendContent(body);
    return body;
}

void NetworkCollector::onUploadFinished(boost::shared_ptr<NetworkCollectorRequest> request, int resultCode,
                                        long long retryAfterMs) {
    const bool queued = !request->getUploadId().empty();
    if (!queued && resultCode == Network::OFFLINE_ERROR_CODE) {
        // Queued by the network manager to run again once offline mode
        // ends; it stays in the set so that stop() still withdraws it.
        return;
    }
    networkRequests.erase(request);
    if (!queued) {
        return;
    }
    if (resultCode == Network::OFFLINE_ERROR_CODE) {
        // Its file is the retry; the network manager's offline queue would
        // hold it until the application ends offline mode.
        Network::NetworkManager::getInstance()->cancel(request);
    }
    if (queue) {
        onQueuedUploadFinished(request->getUploadId(), resultCode, retryAfterMs);
    }
}

// Enabling the queue -------------------------------------------------------

void NetworkCollector::enableDurableQueue(std::size_t maxBytes, std::size_t maxUploads) {
    KD_ASSERT(thread == kdThreadSelf());
    if (queue) {
        return;
    }
    queue.reset(new UploadQueue(DURABLE_QUEUE_FOLDER, maxBytes, maxUploads));
    queue->load();
    makeBackoff();
    Logger::log(Logger::Info, "NetworkCollector::enableDurableQueue()[%zu uploads waiting, %zu bytes]",
                queue->size(), queue->bytes());
}

std::size_t NetworkCollector::getQueuedUploadCount() const {
    return queue ? queue->size() : 0;
}

std::size_t NetworkCollector::getQueuedBytes() const {
    return queue ? queue->bytes() : 0;
}

unsigned long long NetworkCollector::getDroppedUploadCount() const {
    return queue ? queue->droppedCount() : 0;
}

void NetworkCollector::makeBackoff() {
    backoff.reset(
        new Network::RetryBackoff(sendTimeout * kMsPerSecond, MAX_UPLOAD_BACKOFF_SECONDS * kMsPerSecond,
                                  static_cast<unsigned long long>(random.between(0, kLargestSeed))));
}

// Sending from the queue -----------------------------------------------------

void NetworkCollector::storeUpload() {
    queue->push(newUploadId(), NetworkCollectorRequest::pack(buildBody()));
    // Written, the chunks live in their file; a body the disk refused is
    // logged and gone, so that a broken disk does not grow the memory.
    root->removeChildren();
}

// One upload at a time, none while a retry is due later, the network is
// away or the network manager holds requests back.
bool NetworkCollector::canSendNow() const {
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    return started && !paused && networkRequests.empty() && !retryTimer.isStarted() && !queue->empty() &&
           manager->getNetworkReachabilityStatus() != Network::NetworkManager::NetworkNotReachable &&
           manager->getOfflineModeStatus() != Network::NetworkManager::OfflineModeOn;
}

void NetworkCollector::sendOldestUpload() {
    std::string id;
    std::string payload;
    if (!queue->readOldest(id, payload)) {
        return;
    }
    boost::shared_ptr<NetworkCollectorRequest> request = boost::make_shared<NetworkCollectorRequest>(this);
    request->setLang(lang.c_str());
    request->setUploadId(id);
    request->submitPacked(buildUploadUrl(), payload);
}

void NetworkCollector::onQueuedUploadFinished(const std::string& id, int resultCode, long long retryAfterMs) {
    if (isSuccess(resultCode)) {
        Logger::log(Logger::Debug, "NetworkCollector::onQueuedUploadFinished()[upload %s delivered]",
                    id.c_str());
        queue->remove(id);
        backoff->reset();
        // A backlog goes out back to back, still one upload at a time.
        if (canSendNow()) {
            sendOldestUpload();
        }
        return;
    }
    Logger::log(Logger::Info, "NetworkCollector::onQueuedUploadFinished()[upload %s kept: %d]", id.c_str(),
                resultCode);
    // Without a network the upload waits for its return, which sends it.
    if (Network::NetworkManager::getInstance()->getNetworkReachabilityStatus() ==
        Network::NetworkManager::NetworkNotReachable) {
        return;
    }
    scheduleRetry(retryAfterMs);
}

void NetworkCollector::scheduleRetry(long long retryAfterMs) {
    long long waitMs = 0;
    if (retryAfterMs >= 0) {
        waitMs = std::min(std::max(retryAfterMs, backoff->getIntervalMs()), backoff->getCapMs());
    } else {
        waitMs = backoff->nextWaitMs();
    }
    Logger::log(Logger::Debug, "NetworkCollector::scheduleRetry()[next attempt in %lld ms]", waitMs);
    retryTimer.start(Util::Timer::OneShot, waitMs * kNsPerMs);
}

void NetworkCollector::onRetryTimerFired() {
    retryTimer.cancel();
    if (canSendNow()) {
        sendOldestUpload();
    }
}

// Unique among uploads in practice: drawn from a generator seeded with the
// clocks and an address, so that neither a restart nor another device with
// the same clock repeats it.
std::string NetworkCollector::newUploadId() {
    std::string id;
    for (int word = 0; word < 4; ++word) {
        char hex[9];
        std::snprintf(hex, sizeof(hex), "%08llx",
                      static_cast<unsigned long long>(random.between(0, kLargestIdWord)));
        id += hex;
    }
    return id;
}

Network::NetworkManager::NetworkReachabilityStatusCallback NetworkCollector::reachabilityCallback() {
    return Network::NetworkManager::NetworkReachabilityStatusCallback::make<
        NetworkCollector, &NetworkCollector::onNetworkReachabilityChanged>(this);
}

Network::NetworkManager::NetworkErrorStatusCallback NetworkCollector::errorCallback() {
    return Network::NetworkManager::NetworkErrorStatusCallback::make<
        NetworkCollector, &NetworkCollector::onNetworkErrorStatusChanged>(this);
}

}  // namespace Statistics
