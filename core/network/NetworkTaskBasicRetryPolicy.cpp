// SPDX-License-Identifier: Apache-2.0
#include "network/NetworkTaskBasicRetryPolicy.h"

#include <KD/kd.h>

#include <algorithm>

#include "network/HttpResponse.h"
#include "network/NetworkErrorCodes.h"
#include "network/RetryAfter.h"

namespace Network {

namespace {

const long long kNanosPerMilli = 1000000ll;
// Each attempt adds 30 s, in nanoseconds, to the overall task timeout.
const long long kTimeoutPerRetryNs = 30000000000ll;
// Only these two statuses have their Retry-After header read.
const int kServiceUnavailable = 503;
const int kTooManyRequests = 429;

}  // namespace

NetworkTaskBasicRetryPolicy::NetworkTaskBasicRetryPolicy(int retryInterval, int maxRetries,
                                                         bool useTaskTimeout)
    : NetworkTaskBasicRetryPolicy(retryInterval, maxRetries, useTaskTimeout, RetryJitter::seedFromClock()) {}

NetworkTaskBasicRetryPolicy::NetworkTaskBasicRetryPolicy(int retryInterval, int maxRetries,
                                                         bool useTaskTimeout, unsigned long long jitterSeed)
    : statusCode(0),
      retryInterval(retryInterval),
      maxRetries(maxRetries),
      retryCount(0),
      retryTimer(
          new Util::Timer(callback<void (*)()>::make<NetworkTaskBasicRetryPolicy,
                                                     &NetworkTaskBasicRetryPolicy::onRetryTimerFired>(this))),
      subscribed(false),
      retryAfterMs(-1),
      backoff(retryInterval, MAX_BACKOFF_INTERVAL_MS, jitterSeed) {
    // Without this timer, onSubmit starts no overall timeout.
    if (useTaskTimeout) {
        taskTimeoutTimer.reset(
            new Util::Timer(callback<void (*)()>::make<NetworkTaskBasicRetryPolicy,
                                                       &NetworkTaskBasicRetryPolicy::onTaskTimeout>(this)));
    }
}

NetworkTaskBasicRetryPolicy::~NetworkTaskBasicRetryPolicy() {
    // Stops the manager from calling a policy that is gone while it waits for reachability.
    unsubscribe();
}

void NetworkTaskBasicRetryPolicy::onSubmit(OnRequestTimeoutCallback onTimeout) {
    // A policy serves one submission; a second onSubmit would find timeoutCallback already set.
    KD_ASSERT(timeoutCallback == OnRequestTimeoutCallback());
    if (!taskTimeoutTimer) {
        return;
    }
    KD_ASSERT(!taskTimeoutTimer->isStarted());
    // Unlimited retries get no overall timeout even when one was requested.
    if (maxRetries == -1) {
        return;
    }
    timeoutCallback = onTimeout;
    // A limit of 0 still makes one attempt, which gets one period as well
    // instead of a timeout that ends the task before it starts.
    int periods = maxRetries > 1 ? maxRetries : 1;
    // Interval and per-attempt allowance are in nanoseconds. For example, 1000 ms and 3 retries
    // give (1 s + 30 s) × 3 = 93 s.
    taskTimeoutTimer->start(Util::Timer::OneShot,
                            (retryInterval * kNanosPerMilli + kTimeoutPerRetryNs) * periods);
}

void NetworkTaskBasicRetryPolicy::onStatusCodeRecieved(int code) {
    statusCode = code;
    // A Retry-After from an earlier attempt must not shape the next wait. onResponseRecieved,
    // which runs after the status, sets it again if present.
    retryAfterMs = -1;
}

void NetworkTaskBasicRetryPolicy::onResponseRecieved(const HttpResponse& response) {
    const int status = response.getStatusCode();
    // Other statuses keep retryAfterMs at -1, as cleared by onStatusCodeRecieved.
    if (status != kServiceUnavailable && status != kTooManyRequests) {
        return;
    }
    long long delayMs = 0;
    // A missing or unparsable header leaves retryAfterMs at -1, so a 429 then is not retried.
    if (RetryAfter::parse(response.getHeader("Retry-After"), kdTime(nullptr), delayMs)) {
        retryAfterMs = delayMs;
    }
}

bool NetworkTaskBasicRetryPolicy::isRetryCondition() const {
    // 0 means nothing was received. The offline code is left to the manager, which queues the task
    // again itself.
    if (statusCode == 0 || statusCode == OFFLINE_ERROR_CODE) {
        return false;
    }
    if (statusCode == 408) {
        return true;
    }
    // Without a time to come back, a 429 stays the final answer.
    if (statusCode == kTooManyRequests) {
        return retryAfterMs >= 0;
    }
    // Negative finish codes (no answer) fall under < 200 and are retried. 4xx statuses other than
    // 408 and 429 are final.
    return statusCode < 200 || statusCode >= 500;
}

bool NetworkTaskBasicRetryPolicy::isNeedRetry() const {
    // With maxRetries 3 the check passes at retryCount 0, 1 and 2, so performRetry runs three
    // times.
    if (maxRetries == 1 || !isRetryCondition()) {
        return false;
    }
    return maxRetries == -1 || maxRetries > retryCount;
}

void NetworkTaskBasicRetryPolicy::performRetry(OnRetryCallback onRetry) {
    KD_ASSERT(!retryTimer->isStarted());
    retryCallback = onRetry;
    // Counted before waiting, so a retry triggered by reachability counts too.
    ++retryCount;
    // While unreachable, no timer starts; onNetworkReachabilityChanged triggers the retry instead.
    if (NetworkManager::getInstance()->getNetworkReachabilityStatus() ==
        NetworkManager::NetworkNotReachable) {
        subscribe();
        return;
    }
    // The timer takes nanoseconds.
    retryTimer->start(Util::Timer::OneShot, nextWaitMs() * kNanosPerMilli);
}

long long NetworkTaskBasicRetryPolicy::nextWaitMs() {
    if (retryAfterMs >= 0) {
        // The clamp lies between retryInterval and 600 s. With a 1000 ms interval, Retry-After 0
        // waits 1000 ms and 1200 s waits 600000 ms. An interval above the cap becomes the cap
        // itself.
        const long long longest = std::max<long long>(retryInterval, MAX_RETRY_AFTER_MS);
        return std::min(std::max<long long>(retryAfterMs, retryInterval), longest);
    }
    // A limited policy keeps a fixed interval; the growing waits apply only without a limit.
    if (maxRetries != -1) {
        return retryInterval;
    }
    return backoff.nextWaitMs();
}

void NetworkTaskBasicRetryPolicy::onRetryTimerFired() {
    // Clears the timer first, so the assertion in performRetry holds if the callback starts the
    // next wait.
    retryTimer->cancel();
    // shared_from_this needs the policy to be owned by a shared_ptr, as make_shared does in
    // NetworkTaskHolder.
    retryCallback(shared_from_this());
}

void NetworkTaskBasicRetryPolicy::onTaskTimeout() {
    taskTimeoutTimer->cancel();
    // The running state may end here and, with it, this policy's owner.
    boost::shared_ptr<NetworkTaskRetryPolicy> self = shared_from_this();
    timeoutCallback(self);
}

void NetworkTaskBasicRetryPolicy::onNetworkReachabilityChanged(
    NetworkManager::NetworkReachabilityStatus status) {
    // A report that the network is still unreachable keeps the subscription and waits on.
    if (status == NetworkManager::NetworkNotReachable) {
        return;
    }
    // Leaves the subscription before retrying, so a later reachability change cannot trigger a
    // second retry.
    unsubscribe();
    // The failures were ours, not the server's: a fresh network starts the
    // waits from the first interval again.
    backoff.reset();
    retryCallback(shared_from_this());
}

void NetworkTaskBasicRetryPolicy::subscribe() {
    // Keeps one registration even if performRetry runs several times while offline.
    if (subscribed) {
        return;
    }
    subscribed = true;
    NetworkManager::getInstance()->addNetworkReachabilityStatusCallback(reachabilityCallback());
}

void NetworkTaskBasicRetryPolicy::unsubscribe() {
    if (!subscribed) {
        return;
    }
    subscribed = false;
    NetworkManager::getInstance()->removeNetworkReachabilityStatusCallback(reachabilityCallback());
}

NetworkManager::NetworkReachabilityStatusCallback NetworkTaskBasicRetryPolicy::reachabilityCallback() {
    // Built the same way each time, so removal matches the entry that subscribe added.
    return NetworkManager::NetworkReachabilityStatusCallback::make<
        NetworkTaskBasicRetryPolicy, &NetworkTaskBasicRetryPolicy::onNetworkReachabilityChanged>(this);
}

}  // namespace Network
