// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <KD/kdext.h>
#include <pal/Simulation.h>

#include <boost/make_shared.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/RawReplyServer.h"
#include "network/NetworkErrorCodes.h"
#include "network/NetworkManager.h"
#include "network/NetworkTaskBasicRetryPolicy.h"
#include "network/NetworkTaskHolder.h"
#include "network/NetworkTaskWriter.h"
#include "network/impl/NetworkManagerImpl.h"
#include "support/BoundedWaits.h"
#include "support/PalTest.h"
#include "support/RealTimeBound.h"
#include "support/TestHttpServer.h"

using Network::NetworkManager;

// A client task that writes what the manager does to it into a log, its own
// or one shared by several tasks (entries then carry the task's name).
class RecordingTask : public Network::NetworkTask {
public:
    // Tasks start ready with a 10 s timeout, collect statistics, take the body whole and have no
    // body size limit.
    RecordingTask(const std::string& url, int priority) : url(url), priority(priority) {}

    // Setting ready to false lets a test keep the task from being performed.
    bool isReadyToPerform() const override { return ready; }
    int getPriority() const override { return priority; }
    // The manager calls this once for each attempt, so attempts counts attempts; the method is
    // const, which is why attempts is mutable and why note needs the const_cast.
    boost::shared_ptr<Network::HttpRequest> issueRequest() const override {
        ++attempts;
        const_cast<RecordingTask*>(this)->note("request");
        boost::shared_ptr<Network::HttpRequest> request =
            Network::HttpRequest::create(url.c_str(), streamsBody ? "POST" : "GET", timeoutMs, false);
        // A POST has its body stream opened before the request is handed back, while a GET is sent
        // without one.
        if (streamsBody) {
            request->getBodyStream();
        }
        return request;
    }
    bool needToGatherStatistics() const override { return gatherStatistics; }
    bool recieveResponseBodyByParts() const override { return byParts; }
    long long getMaxResponseBodySize() const override { return maxBodySize; }
    // The entry is logged before the hook runs, so a hook that cancels the task sees its response
    // already recorded.
    void onResponseRecieved(boost::shared_ptr<Network::HttpResponse> response) override {
        note("response " + std::to_string(response->getStatusCode()));
        if (onResponse) {
            onResponse();
        }
    }
    void onBytesReceived(const std::vector<unsigned char>& bytes) override {
        body.append(bytes.begin(), bytes.end());
        note("bytes");
    }
    // The code is stored before onFinish runs, so finished() is already true inside the hook.
    void onFinished(int code) override {
        finishCodes.push_back(code);
        note("finished " + std::to_string(code));
        if (onFinish) {
            onFinish();
        }
    }
    void onRetried() override {
        ++retries;
        note("retried");
        if (onRetry) {
            onRetry();
        }
    }

    // Whether the manager has reported at least one end of the task.
    bool finished() const { return !finishCodes.empty(); }

    std::string url;
    int priority;
    int timeoutMs = 10000;
    bool ready = true;
    bool gatherStatistics = true;
    bool byParts = false;
    bool streamsBody = false;
    long long maxBodySize = -1;
    std::string name;
    // Not owned; each entry written here is prefixed with the task's name, so tasks that share one
    // log can be told apart.
    std::vector<std::string>* sharedLog = nullptr;
    std::function<void()> onResponse, onFinish, onRetry;

    mutable int attempts = 0;
    int retries = 0;
    std::vector<int> finishCodes;
    std::string body;
    std::vector<std::string> log;

private:
    void note(const std::string& event) {
        log.push_back(event);
        if (sharedLog != nullptr) {
            sharedLog->push_back(name + " " + event);
        }
    }
};

// Writes the status signals the manager's thread receives into a log.
class StatusLog {
public:
    // Without a log of its own, entries go to the own vector.
    explicit StatusLog(std::vector<std::string>* log = nullptr) : log(log != nullptr ? log : &own) {}

    // Only the offline, error and activity signals are registered here; reachability() returns a
    // callback that the caller must register itself.
    void listen(NetworkManager* manager) {
        manager->addOfflineModeStatusCallback(
            NetworkManager::OfflineModeStatusCallback::make<StatusLog, &StatusLog::onOffline>(this));
        manager->addNetworkErrorStatusCallback(
            NetworkManager::NetworkErrorStatusCallback::make<StatusLog, &StatusLog::onError>(this));
        manager->addNetworkActivityStatusCallback(
            NetworkManager::NetworkActivityStatusCallback::make<StatusLog, &StatusLog::onActivity>(this));
    }
    NetworkManager::NetworkReachabilityStatusCallback reachability() {
        return NetworkManager::NetworkReachabilityStatusCallback::make<StatusLog, &StatusLog::onReachability>(
            this);
    }

    std::vector<std::string> own;

private:
    void onOffline(NetworkManager::OfflineModeStatus status) {
        log->push_back("offline " + std::to_string(status));
    }
    void onError(NetworkManager::NetworkErrorStatus status) {
        log->push_back("error " + std::to_string(status));
    }
    void onActivity(NetworkManager::NetworkActivityStatus status) {
        log->push_back(status == NetworkManager::NetworkActive ? "active" : "idle");
    }
    void onReachability(NetworkManager::NetworkReachabilityStatus status) {
        log->push_back("reachability " + std::to_string(status));
    }

    std::vector<std::string>* log;
};

// The platform on the virtual clock, the application resumed, and a loopback
// server. Real exchanges end real waits; retry and deadline timers move only
// when the test advances the clock.
class NetworkTest : public PalTest {
protected:
    typedef TestHttpServer::Reply Reply;
    typedef boost::shared_ptr<RecordingTask> Task;

    // Each test starts with the application resumed and all pending events handled before the
    // server and the manager are set up.
    void SetUp() override {
        PalTest::SetUp();
        pal::postAppResumed();
        pump();
        server.reset(new TestHttpServer());
        manager = static_cast<Network::NetworkManagerImpl*>(NetworkManager::getInstance());
    }
    // The manager and its engine go with the platform's shutdown, before the
    // server, so that no connection waits on it.
    void TearDown() override {
        PalTest::TearDown();
        server.reset();
    }

    // Serving a path again replaces its earlier reply, which is how tests change an answer between
    // attempts.
    std::string serve(const std::string& path, int status, const std::string& body = "",
                      Reply::Mode mode = Reply::Whole) {
        Reply reply;
        reply.status = status;
        reply.body = body;
        reply.mode = mode;
        server->on(path, reply);
        return server->url(path);
    }
    // A port with nothing listening on it, so connecting to it is refused.
    static std::string refusedUrl() {
        return "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/";
    }
    static Task makeTask(const std::string& url, int priority = 1) {
        return boost::make_shared<RecordingTask>(url, priority);
    }
    // The interval is in milliseconds, and -1 as the limit means retries without end.
    static boost::shared_ptr<Network::NetworkTaskRetryPolicy> policy(int interval, int limit,
                                                                     bool timeout = false) {
        return boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(interval, limit, timeout);
    }
    // The manager's own state for the task, which tests use to see whether it is waiting for a
    // retry.
    static boost::shared_ptr<Network::NetworkTaskImpl> stateOf(const Task& task) {
        return Network::getRequestState<Network::NetworkTaskImpl>(
            boost::shared_ptr<Network::NetworkTask>(task));
    }
    // True for an empty list.
    static bool allFinished(const std::vector<Task>& tasks) {
        for (const Task& task : tasks) {
            if (!task->finished()) {
                return false;
            }
        }
        return true;
    }

    // Until done holds: waits for the network while a connection is open,
    // else moves the clock so that retry and deadline timers fire. Fails when
    // neither the network nor 20000 steps of the clock bring it about.
    [[nodiscard]] ::testing::AssertionResult settle(const std::function<bool()>& done, KDust stepMs = 250) {
        const int kSteps = 20000;
        RealTimeBound bound(kRealPeerLimit);
        for (int step = 0; step < kSteps; ++step) {
            pump();
            if (done()) {
                return ::testing::AssertionSuccess();
            }
            // With no connection open, no real event can arrive, so only moving the clock can fire
            // the timers; 20000 steps of 250 ms cover up to 5000 s of virtual time.
            if (manager->getNetworkActivityStatus() != NetworkManager::NetworkActive) {
                advanceMs(stepMs);
                continue;
            }
            // Blocks until some event arrives; the bound is measured in real time and is checked
            // after each wake-up.
            kdWaitEvent(static_cast<KDust>(-1));
            if (bound.expired()) {
                return ::testing::AssertionFailure()
                       << "the open connections never ended within " << kRealPeerLimit.count() << " ms";
            }
        }
        return ::testing::AssertionFailure()
               << "never happened within " << kSteps << " steps of " << stepMs << " ms or of the network";
    }

    // Owned by the fixture and reset in TearDown only after the platform has shut down.
    std::unique_ptr<TestHttpServer> server;
    // Not owned; it belongs to the platform and ends with the platform's shutdown.
    Network::NetworkManagerImpl* manager = nullptr;
};
