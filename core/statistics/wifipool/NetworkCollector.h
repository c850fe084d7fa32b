// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <KD/kd.h>

#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/unordered_set.hpp>
#include <cstddef>
#include <string>

#include <mapcore/location/LocationListener.h>
#include <mapcore/network/NetworkManager.h>
#include <mapcore/network/RetryBackoff.h>
#include <mapcore/network/RetryJitter.h>
#include <mapcore/statistics/wifipool/NetworkSpeedCollectorImpl.h>
#include <mapcore/statistics/wifipool/WifiPoolTag.h>
#include <mapcore/util/Timer.h>

namespace Statistics {

class NetworkCollectorRequest;
class UploadQueue;
class WifiPoolChunk;

// Collects Wi-Fi pool chunks on a scan timer and on network events, and
// uploads the finished ones on a send timer as one gzip-compressed,
// scrambled document. Owned by the thread that constructs it (which must
// pump platform events); every call belongs there.
//
// At most one upload is pending at a time: a send period that finds one
// still waiting (for its answer, or in the network manager's offline queue)
// or the network unreachable keeps its chunks for the next period's body.
//
// By default an upload's chunks are gone whatever its outcome. With the
// durable queue on, every body is written to a file under
// DURABLE_QUEUE_FOLDER before it is sent, and the file goes only when a
// server answered 2xx; failures keep it, across stop(), pause and restarts
// of the process. Uploads then go out oldest first, one at a time, each
// with its "X-Upload-Id" header, so that a server can drop a repeat whose
// first answer was lost.
class NetworkCollector : public Location::LocationListener {
public:
    // Where the durable queue keeps its files.
    static const char* const DURABLE_QUEUE_FOLDER;
    // The queue's default bounds: beyond either, the oldest upload is
    // dropped. About two weeks of uploads at the default periods and a few
    // visible networks.
    static const std::size_t DURABLE_QUEUE_MAX_BYTES = 8 * 1024 * 1024;
    static const std::size_t DURABLE_QUEUE_MAX_UPLOADS = 500;
    // Failed uploads are retried after the send period, then after waits
    // drawn between the period and a ceiling that doubles up to this cap.
    // A Retry-After of a 503 or 429 answer is waited out instead, within
    // [send period, cap].
    static const int MAX_UPLOAD_BACKOFF_SECONDS = 1800;
    // Names the header carrying each upload's id.
    static const char* const UPLOAD_ID_HEADER;

    NetworkCollector();
    ~NetworkCollector() override;

    // The first scan chunk comes one scan period after start().
    void start();
    // Drops uploads in flight and chunks being collected; finished chunks
    // wait for the next upload after a restart.
    void stop();
    bool isStarted() const { return started; }
    // An upload waits for its answer (or, without the durable queue, in the
    // network manager's offline queue).
    bool isUploadPending() const { return !networkRequests.empty(); }

    void setUuid(const char* value);
    void setAppVersion(const char* value);
    void setAppPlatform(const char* value);
    void setManufacter(const char* value);
    void setModel(const char* value);
    void setClid(const char* value);
    // A null key is ignored; without a key the upload carries no "api_key".
    void setApiKey(const char* value);
    void setLang(const char* value);
    void setBaseUrl(const char* value);
    // Periods in seconds. A changed period restarts both timers when started;
    // a period below one second is refused and the current one kept.
    void setScanTimeout(int seconds);
    void setSendTimeout(int seconds);
    long long getScanTimeout() const { return scanTimeout; }
    long long getSendTimeout() const { return sendTimeout; }

    boost::shared_ptr<NetworkSpeedCollectorImpl> getNetworkSpeedCollector() const { return speedCollector; }

    // Switches to the durable queue for good and takes in the uploads an
    // earlier run left in its folder (damaged files are removed and logged).
    // A second call changes nothing. Bounds in file bytes and uploads.
    void enableDurableQueue(std::size_t maxBytes = DURABLE_QUEUE_MAX_BYTES,
                            std::size_t maxUploads = DURABLE_QUEUE_MAX_UPLOADS);
    bool isDurableQueueEnabled() const { return queue.get() != nullptr; }
    // The uploads waiting in the durable queue, and their file bytes.
    std::size_t getQueuedUploadCount() const;
    std::size_t getQueuedBytes() const;
    // Uploads the queue's bounds pushed out (each is logged as it goes).
    unsigned long long getDroppedUploadCount() const;

    // Pause stops the timers and keeps started; resume gives them full periods.
    // Request measurements are taken only while started and not paused.
    void onPaused();
    void onResumed();

    void onLocationChanged(Location::LocationManager* manager, const Location::Location& location) override;

    static void onScanTimerFiredWrapper(const KDEvent* event);
    static void onSendTimerFiredWrapper(const KDEvent* event);

private:
    friend class NetworkCollectorRequest;

    // The user pointer of one timer and its handler.
    struct TimerContext {
        NetworkCollector* collector;
    };

    NetworkCollector(const NetworkCollector&) = delete;
    NetworkCollector& operator=(const NetworkCollector&) = delete;

    void updateRecording();
    void startTimers();
    void cancelTimers();
    void cancelAllRequests();
    bool setTimeout(long long& timeout, int seconds, const char* name);

    void onScanTimerFired();
    void onSendTimerFired();
    void onNetworkReachabilityChanged(Network::NetworkManager::NetworkReachabilityStatus status);
    void onNetworkErrorStatusChanged(Network::NetworkManager::NetworkErrorStatus status);
    void requestChunkData(const char* type);
    void onChunkCollected(boost::shared_ptr<WifiPoolChunk> chunk);
    std::string buildUploadUrl() const;
    std::string buildBody() const;

    // The durable queue's side.
    void storeUpload();
    void sendOldestUpload();
    bool canSendNow() const;
    void onUploadFinished(boost::shared_ptr<NetworkCollectorRequest> request, int resultCode,
                          long long retryAfterMs);
    void onQueuedUploadFinished(const std::string& id, int resultCode, long long retryAfterMs);
    void scheduleRetry(long long retryAfterMs);
    void onRetryTimerFired();
    std::string newUploadId();
    void makeBackoff();

    Network::NetworkManager::NetworkReachabilityStatusCallback reachabilityCallback();
    Network::NetworkManager::NetworkErrorStatusCallback errorCallback();

    KDThread* thread;
    bool started;
    bool paused;
    boost::shared_ptr<WifiPoolTag> root;
    TimerContext scanTimerContext;
    TimerContext sendTimerContext;
    KDTimer* scanTimer;
    KDTimer* sendTimer;
    long long scanTimeout;
    long long sendTimeout;
    std::string baseUrl;
    std::string apiKey;
    std::string lang;
    Location::Location lastLocation;
    bool hasLocation;
    boost::unordered_set<boost::shared_ptr<NetworkCollectorRequest> > networkRequests;
    boost::unordered_set<boost::shared_ptr<WifiPoolChunk> > requestedChunks;
    boost::shared_ptr<NetworkSpeedCollectorImpl> speedCollector;

    // Set while the durable queue is on.
    boost::scoped_ptr<UploadQueue> queue;
    boost::scoped_ptr<Network::RetryBackoff> backoff;
    Util::Timer retryTimer;
    // Draws upload ids and the backoff's seeds.
    Network::RetryJitter random;
};

}  // namespace Statistics
