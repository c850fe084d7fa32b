// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <KD/kd.h>

#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/unordered_set.hpp>
#include <list>
#include <vector>

#include <mapcore/lifecycle/PauseResumeListenerWrapper.h>
#include <mapcore/network/HttpEngine.h>
#include <mapcore/network/NetworkManager.h>
#include <mapcore/network/impl/NetworkTaskImpl.h>
#include <mapcore/network/impl/PriorityManager.h>
#include <mapcore/network/impl/ReachabilityProvider.h>
#include <mapcore/util/Singleton.h>
#include <mapcore/util/ThreadCallback.h>

namespace Network {

// The process-wide network manager. Its thread is the one that created it:
// status callbacks are delivered and registered there only. submit and
// cancel run on the task's caller thread. One recursive mutex, shared with
// the priority manager, guards the task containers, the statuses and the
// activity count; the callback vectors belong to the manager's thread alone.
class NetworkManagerImpl : public Util::Singleton<NetworkManagerImpl>, public NetworkManager {
public:
    // A submission held back until its task is ready and offline mode is off.
    struct DelayedRequestData {
        // The NetworkTask is kept alongside its state so that removeUnready and removeCompleted
        // can find the entry by task.
        DelayedRequestData(const boost::shared_ptr<NetworkTask>& task,
                           const boost::shared_ptr<NetworkTaskImpl>& taskImpl, long long submitTime,
                           KDThread* thread)
            : task(task), taskImpl(taskImpl), submitTime(submitTime), thread(thread) {}

        boost::shared_ptr<NetworkTask> task;
        boost::shared_ptr<NetworkTaskImpl> taskImpl;
        // Time as returned by kdGetTimeUST, passed to schedule unchanged.
        long long submitTime;
        // The thread that submitted, handed to schedule to decide where the task is started.
        KDThread* thread;
    };

    NetworkManagerImpl();
    ~NetworkManagerImpl() override;

    bool onPaused() override;
    bool onResumed() override;

    // Uses a basic retry policy with the manager's defaults.
    void submit(boost::shared_ptr<NetworkTask> task) override;
    void submit(boost::shared_ptr<NetworkTask> task,
                boost::shared_ptr<NetworkTaskRetryPolicy> retryPolicy) override;
    // Accepts tasks in any state; the task never calls back afterwards.
    void cancel(boost::shared_ptr<NetworkTask> task) override;

    OfflineModeStatus getOfflineModeStatus() const override;
    void addOfflineModeStatusCallback(OfflineModeStatusCallback callback) override;
    void removeOfflineModeStatusCallback(OfflineModeStatusCallback callback) override;
    // Posts the offline-mode signal only when the value actually changes.
    void changeOfflineModeStatus(OfflineModeStatus status) override;

    NetworkReachabilityStatus getNetworkReachabilityStatus() const override;
    void addNetworkReachabilityStatusCallback(NetworkReachabilityStatusCallback callback) override;
    void removeNetworkReachabilityStatusCallback(NetworkReachabilityStatusCallback callback) override;

    NetworkErrorStatus getNetworkErrorStatus() const override;
    void addNetworkErrorStatusCallback(NetworkErrorStatusCallback callback) override;
    void removeNetworkErrorStatusCallback(NetworkErrorStatusCallback callback) override;

    NetworkActivityStatus getNetworkActivityStatus() const override;
    void addNetworkActivityStatusCallback(NetworkActivityStatusCallback callback) override;
    void removeNetworkActivityStatusCallback(NetworkActivityStatusCallback callback) override;

    void setNetworkSpeedCollector(boost::weak_ptr<NetworkSpeedCollector> collector) override;

    // Submissions known to the manager: running or waiting, and held back.
    int getTaskCount() const;
    // Held-back submissions only: tasks not yet ready, or submitted or failed while offline mode
    // was on.
    int getUnreadyCount() const;
    const PriorityManager& getPriorityManager() const { return *priorityManager; }

    // Public so that callbacks can be bound to them with make; each takes the mutex itself where
    // it needs it.
    void onTaskImplCompleted(boost::shared_ptr<NetworkTaskImpl> state, int code);
    void onTaskNetworkActivityChanged(boost::shared_ptr<NetworkTaskImpl> state, NetworkActivityStatus status);
    void onNetworkReachabilityChanged(int status);
    void signalOfflineModeChanged(boost::shared_ptr<Util::ThreadCallback::Context> context);
    void signalNetworkErrorStatusChanged(boost::shared_ptr<Util::ThreadCallback::Context> context);
    void signalNetworkActivityStatusChanged(boost::shared_ptr<Util::ThreadCallback::Context> context);

private:
    // A list, because held-back entries are erased mid-walk in submitUnreadyRequests.
    typedef std::list<boost::shared_ptr<DelayedRequestData> > DelayedRequests;

    NetworkManagerImpl(const NetworkManagerImpl&) = delete;
    NetworkManagerImpl& operator=(const NetworkManagerImpl&) = delete;

    void doSubmit(const boost::shared_ptr<NetworkTaskImpl>& state, long long time, KDThread* thread);
    void removeCompleted(const boost::shared_ptr<NetworkTaskImpl>& state);
    void resubmit(const boost::shared_ptr<NetworkTaskImpl>& state);
    void submitUnreadyRequests();
    bool removeUnready(const boost::shared_ptr<NetworkTask>& task);
    void post(Util::ThreadCallback::Function signal);
    void assertManagerThread() const;
    void dropAllTasks();

    // Submitted tasks handed to schedule and not yet completed or cancelled, looked up by state
    // pointer.
    boost::unordered_set<boost::shared_ptr<NetworkTaskImpl> > tasks;
    DelayedRequests unreadyRequests;
    // Its thread is the manager's thread, checked by assertManagerThread and used by post.
    boost::scoped_ptr<Util::ThreadCallback> threadCallback;
    boost::shared_ptr<HttpEngine> httpEngine;
    // Shares the manager's mutex, which must outlive it; the destructor resets it before freeing
    // the mutex.
    boost::shared_ptr<PriorityManager> priorityManager;
    boost::shared_ptr<Lifecycle::PauseResumeListenerWrapper> pauseResumeListenerWrapper;
    // Created in the constructor and freed last in the destructor.
    KDThreadMutex* mutex;
    OfflineModeStatus offlineModeStatus;
    std::vector<OfflineModeStatusCallback> offlineModeCallbacks;
    boost::scoped_ptr<ReachabilityProvider> reachabilityProvider;
    std::vector<NetworkReachabilityStatusCallback> reachabilityCallbacks;
    NetworkErrorStatus networkErrorStatus;
    std::vector<NetworkErrorStatusCallback> errorCallbacks;
    std::vector<NetworkActivityStatusCallback> activityCallbacks;
    // Connections that reported active minus those that reported idle, kept at or above zero by
    // assertion.
    int activeConnectionCount;
    // Weak, so the manager does not keep the collector alive.
    boost::weak_ptr<NetworkSpeedCollector> speedCollector;
};

}  // namespace Network
