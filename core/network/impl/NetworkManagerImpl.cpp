// SPDX-License-Identifier: Apache-2.0
#include "network/impl/NetworkManagerImpl.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "lifecycle/PauseResumeHandler.h"
#include "network/NetworkTaskBasicRetryPolicy.h"
#include "network/NetworkTaskWriter.h"

namespace Network {

namespace {

// Handed to the priority manager's constructor together with the shared mutex; what the two bounds
// govern is decided there.
const int kMinConnections = 4;
const int kMaxConnections = 8;
// Used only by the one-argument submit, which builds a fresh basic retry policy from these two
// values for every task it submits.
const int kDefaultRetryInterval = 1000;
const int kDefaultRetryLimit = 5;

// Calls every callback of a snapshot of callbacks that is still registered
// when its turn comes: one removed by an earlier callback (its owner may be
// gone) is skipped, one added meanwhile waits for the next signal.
template <class Callback, class Value>
void notifyRegistered(const std::vector<Callback>& registered, Value value) {
    // The copy is what the loop walks, because a callback may add to or remove from the live
    // vector, and either would invalidate iterators over it.
    const std::vector<Callback> snapshot = registered;
    for (const Callback& callback : snapshot) {
        // Membership is tested by equality, so a callback registered twice is called twice, while
        // removeAll drops every equal copy at once.
        if (std::find(registered.begin(), registered.end(), callback) != registered.end()) {
            callback(value);
        }
    }
}

// Erase-remove idiom: every element equal to callback goes, and nothing happens when none is
// present.
template <class Callback>
void removeAll(std::vector<Callback>& callbacks, Callback callback) {
    callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), callback), callbacks.end());
}

// Locks in the constructor and unlocks in the destructor, so each early return from a locked
// method still releases the mutex.
class ScopedLock {
public:
    explicit ScopedLock(KDThreadMutex* mutex) : mutex(mutex) { kdThreadMutexLock(mutex); }
    ~ScopedLock() { kdThreadMutexUnlock(mutex); }

private:
    KDThreadMutex* mutex;
};

}  // namespace

// The mutex is created before the priority manager because the priority manager is handed it; the
// reachability provider is given a callback that holds this raw pointer.
NetworkManagerImpl::NetworkManagerImpl()
    : mutex(nullptr),
      offlineModeStatus(OfflineModeOff),
      networkErrorStatus(NoNetworkError),
      activeConnectionCount(0) {
    mutex = kdThreadMutexCreate(nullptr);
    threadCallback.reset(new Util::ThreadCallback());
    httpEngine.reset(new HttpEngine());
    priorityManager.reset(new PriorityManager(kMinConnections, kMaxConnections, mutex));
    reachabilityProvider.reset(new ReachabilityProvider(
        ReachabilityProvider::OnChangedCallback::make<
            NetworkManagerImpl, &NetworkManagerImpl::onNetworkReachabilityChanged>(this)));
    pauseResumeListenerWrapper = boost::make_shared<Lifecycle::PauseResumeListenerWrapper>(this);
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr) {
        handler->addListener(pauseResumeListenerWrapper);
        // The provider is resumed here only when the app is not paused at construction. Otherwise
        // resuming is left to a later onResumed from the handler, and with no handler it is never
        // resumed here.
        if (!handler->getIsAppPaused()) {
            onResumed();
        }
    }
}

// Tasks are dropped first, while the reachability provider still exists. The listener is removed
// by raw pointer before the wrapper is released. The mutex is freed last, after the priority
// manager that shares it has been reset.
NetworkManagerImpl::~NetworkManagerImpl() {
    dropAllTasks();
    reachabilityProvider.reset();
    threadCallback.reset();
    priorityManager.reset();
    httpEngine.reset();
    Lifecycle::PauseResumeHandler* handler = Lifecycle::PauseResumeHandler::getInstance();
    if (handler != nullptr) {
        handler->removeListener(pauseResumeListenerWrapper.get());
    }
    pauseResumeListenerWrapper.reset();
    kdThreadMutexFree(mutex);
}

void NetworkManagerImpl::dropAllTasks() {
    // Released outside the lock and before the reachability provider: a
    // policy waiting for the network unregisters its listener as it goes.
    boost::unordered_set<boost::shared_ptr<NetworkTaskImpl> > dropped;
    DelayedRequests droppedUnready;
    {
        ScopedLock lock(mutex);
        // The swaps empty both members under the lock. The locals then hold the manager's
        // references and release them at the end of the function, after the lock scope has closed.
        dropped.swap(tasks);
        droppedUnready.swap(unreadyRequests);
        priorityManager->clear();
        for (const boost::shared_ptr<NetworkTaskImpl>& state : dropped) {
            // abandon marks the state withdrawn, so later schedule, retry and timeout callbacks
            // for it return early.
            state->abandon();
        }
        for (const boost::shared_ptr<DelayedRequestData>& entry : droppedUnready) {
            entry->taskImpl->abandon();
        }
    }
}

// This and onResumed only forward to the reachability provider; tasks in flight are not touched.
bool NetworkManagerImpl::onPaused() {
    reachabilityProvider->onPaused();
    return true;
}

bool NetworkManagerImpl::onResumed() {
    reachabilityProvider->onResumed();
    return true;
}

void NetworkManagerImpl::submit(boost::shared_ptr<NetworkTask> task) {
    submit(task,
           boost::make_shared<NetworkTaskBasicRetryPolicy>(kDefaultRetryInterval, kDefaultRetryLimit, false));
}

void NetworkManagerImpl::submit(boost::shared_ptr<NetworkTask> request,
                                boost::shared_ptr<NetworkTaskRetryPolicy> retryPolicy) {
    // The assert catches a repeat submission in debug builds. The test below ignores the same case
    // silently, together with a null task or policy.
    KD_ASSERT(getRequestState<NetworkTaskImpl>(request) == __null);
    if (!request || !retryPolicy || getRequestState<NetworkTaskImpl>(request)) {
        return;
    }
    ScopedLock lock(mutex);
    // Both callbacks hold the raw manager pointer, and each new state receives the speed collector
    // as it stands at this moment.
    boost::shared_ptr<NetworkTaskImpl> state = boost::make_shared<NetworkTaskImpl>(
        request, retryPolicy,
        NetworkTaskImpl::OnCompletedCallback::make<NetworkManagerImpl,
                                                   &NetworkManagerImpl::onTaskImplCompleted>(this),
        NetworkTaskImpl::OnActivityCallback::make<NetworkManagerImpl,
                                                  &NetworkManagerImpl::onTaskNetworkActivityChanged>(this),
        priorityManager.get(), speedCollector);
    // Once the state is set, a second submit of the same task is refused by the check above.
    request->setState(state);
    // The policy receives the timeout callback now, before the task is queued or held back.
    state->onSubmit();
    // The writer must be in place before start, which hands it each new request.
    request->setWriter(boost::make_shared<NetworkTaskWriter>());
    // The submission time and calling thread are recorded now, so a held-back task is later
    // scheduled as if submitted here.
    if (!request->isReadyToPerform() || offlineModeStatus == OfflineModeOn) {
        unreadyRequests.push_back(
            boost::make_shared<DelayedRequestData>(request, state, kdGetTimeUST(), kdThreadSelf()));
    } else {
        doSubmit(state, kdGetTimeUST(), kdThreadSelf());
    }
}

// The caller holds the mutex; schedule either starts the task at once or posts the start to
// another thread.
void NetworkManagerImpl::doSubmit(const boost::shared_ptr<NetworkTaskImpl>& state, long long time,
                                  KDThread* thread) {
    tasks.insert(state);
    state->schedule(time, thread);
}

void NetworkManagerImpl::cancel(boost::shared_ptr<NetworkTask> request) {
    if (!request) {
        return;
    }
    ScopedLock lock(mutex);
    boost::shared_ptr<NetworkTaskImpl> task = getRequestState<NetworkTaskImpl>(request);
    // Whatever the state (queued, running, waiting for a retry, finishing in
    // its own onFinished, or completed), the owner has let the task go: it
    // never runs or reports again, so it never reaches for its owner.
    if (task) {
        // Only the flag is set here; a connection in progress is dealt with by unschedule below.
        task->withdraw();
    }
    // A held-back task only leaves the list, since nothing was scheduled for it. A request with no
    // state was never submitted.
    if (removeUnready(request) || !task) {
        return;
    }
    // erase returns 0 for a task that has already completed and left the set; nothing is
    // unscheduled then.
    if (tasks.erase(task)) {
        task->unschedule();
    }
}

// Linear search by task pointer; only the first match is removed, and the result says whether one
// was found.
bool NetworkManagerImpl::removeUnready(const boost::shared_ptr<NetworkTask>& task) {
    for (DelayedRequests::iterator it = unreadyRequests.begin(); it != unreadyRequests.end(); ++it) {
        if ((*it)->task == task) {
            unreadyRequests.erase(it);
            return true;
        }
    }
    return false;
}

void NetworkManagerImpl::onTaskImplCompleted(boost::shared_ptr<NetworkTaskImpl> state, int code) {
    ScopedLock lock(mutex);
    // Any negative code counts as an error, and zero or above does not; for example, 0 gives
    // NoNetworkError and a negative timeout code gives NetworkError.
    NetworkErrorStatus newErrorStatus = code < 0 ? NetworkError : NoNetworkError;
    bool offlineModeSignal = false;
    // Offline mode is switched on only from off, so a run of offline failures posts a single
    // signal.
    if (code == OFFLINE_ERROR_CODE && offlineModeStatus == OfflineModeOff) {
        offlineModeStatus = OfflineModeOn;
        offlineModeSignal = true;
    }
    // A task its owner cancelled from inside onFinished has left the
    // containers already and is not queued again; its code still tells the
    // statuses what the network did.
    if (!state->isWithdrawn()) {
        removeCompleted(state);
        if (code == OFFLINE_ERROR_CODE) {
            // An offline failure is held back again and runs once offline mode is off and the task
            // is ready.
            resubmit(state);
        }
    }
    // Completion is where held-back tasks are checked again. When this very task has just turned
    // offline mode on, the check is skipped.
    if (offlineModeStatus == OfflineModeOff) {
        submitUnreadyRequests();
    }
    if (offlineModeSignal) {
        post(Util::ThreadCallback::Function::make<NetworkManagerImpl,
                                                  &NetworkManagerImpl::signalOfflineModeChanged>(this));
    }
    // The status is stored even with no listener; a signal is posted only when it flips and
    // someone listens.
    bool errorChanged = newErrorStatus != networkErrorStatus;
    networkErrorStatus = newErrorStatus;
    if (errorChanged && !errorCallbacks.empty()) {
        post(
            Util::ThreadCallback::Function::make<NetworkManagerImpl,
                                                 &NetworkManagerImpl::signalNetworkErrorStatusChanged>(this));
    }
}

// A task not in the running set must be held back, for example one whose timeout fired before it
// was scheduled.
void NetworkManagerImpl::removeCompleted(const boost::shared_ptr<NetworkTaskImpl>& state) {
    if (tasks.erase(state)) {
        return;
    }
    DelayedRequests::iterator it = unreadyRequests.begin();
    while (it != unreadyRequests.end() && (*it)->task != state->getTask()) {
        ++it;
    }
    KD_ASSERT(it != unreadyRequests.end());
    if (it != unreadyRequests.end()) {
        unreadyRequests.erase(it);
    }
}

void NetworkManagerImpl::resubmit(const boost::shared_ptr<NetworkTaskImpl>& state) {
    // Clearing finished and waitingForRetry lets onFinished and onRetry act on the next attempt.
    state->prepareForResubmit();
    unreadyRequests.push_back(
        boost::make_shared<DelayedRequestData>(state->getTask(), state, kdGetTimeUST(), kdThreadSelf()));
}

void NetworkManagerImpl::submitUnreadyRequests() {
    // Taken out first: starting a task runs client code, which may submit or
    // cancel and so change the list.
    std::vector<boost::shared_ptr<DelayedRequestData> > ready;
    for (DelayedRequests::iterator it = unreadyRequests.begin(); it != unreadyRequests.end();) {
        if ((*it)->task->isReadyToPerform()) {
            ready.push_back(*it);
            it = unreadyRequests.erase(it);
        } else {
            ++it;
        }
    }
    for (const boost::shared_ptr<DelayedRequestData>& entry : ready) {
        // A ready entry is out of the list, so a cancel made from client code during an earlier
        // doSubmit cannot find it there. Only the withdrawn flag shows that cancel.
        if (!entry->taskImpl->isWithdrawn()) {
            // The original submission time and thread are kept.
            doSubmit(entry->taskImpl, entry->submitTime, entry->thread);
        }
    }
}

void NetworkManagerImpl::post(Util::ThreadCallback::Function signal) {
    // The signal carries an empty context; handlers read the current values themselves.
    threadCallback->asyncPerformIfDifferentThread(signal, boost::shared_ptr<Util::ThreadCallback::Context>());
}

void NetworkManagerImpl::assertManagerThread() const {
    // The manager's thread is the one whose thread callback the constructor created.
    KD_ASSERT(threadCallback->getThread() == kdThreadSelf());
}

NetworkManager::OfflineModeStatus NetworkManagerImpl::getOfflineModeStatus() const {
    ScopedLock lock(mutex);
    return offlineModeStatus;
}

void NetworkManagerImpl::addOfflineModeStatusCallback(OfflineModeStatusCallback callback) {
    assertManagerThread();
    offlineModeCallbacks.push_back(callback);
}

void NetworkManagerImpl::removeOfflineModeStatusCallback(OfflineModeStatusCallback callback) {
    assertManagerThread();
    removeAll(offlineModeCallbacks, callback);
}

void NetworkManagerImpl::changeOfflineModeStatus(OfflineModeStatus status) {
    ScopedLock lock(mutex);
    OfflineModeStatus previous = offlineModeStatus;
    offlineModeStatus = status;
    // Here only the signal is posted. Held-back tasks are submitted by its handler on the
    // manager's thread.
    if (previous != status) {
        post(Util::ThreadCallback::Function::make<NetworkManagerImpl,
                                                  &NetworkManagerImpl::signalOfflineModeChanged>(this));
    }
}

NetworkManager::NetworkReachabilityStatus NetworkManagerImpl::getNetworkReachabilityStatus() const {
    return static_cast<NetworkReachabilityStatus>(reachabilityProvider->getNetworkReachabilityStatus());
}

void NetworkManagerImpl::addNetworkReachabilityStatusCallback(NetworkReachabilityStatusCallback callback) {
    assertManagerThread();
    reachabilityCallbacks.push_back(callback);
    // The provider is enabled by the first listener and disabled when the last one leaves.
    if (reachabilityCallbacks.size() == 1) {
        reachabilityProvider->enable();
    }
}

void NetworkManagerImpl::removeNetworkReachabilityStatusCallback(NetworkReachabilityStatusCallback callback) {
    assertManagerThread();
    // Removing from an already empty list does not disable the provider a second time.
    bool hadCallbacks = !reachabilityCallbacks.empty();
    removeAll(reachabilityCallbacks, callback);
    if (hadCallbacks && reachabilityCallbacks.empty()) {
        reachabilityProvider->disable();
    }
}

NetworkManager::NetworkErrorStatus NetworkManagerImpl::getNetworkErrorStatus() const {
    ScopedLock lock(mutex);
    return networkErrorStatus;
}

void NetworkManagerImpl::addNetworkErrorStatusCallback(NetworkErrorStatusCallback callback) {
    assertManagerThread();
    errorCallbacks.push_back(callback);
}

void NetworkManagerImpl::removeNetworkErrorStatusCallback(NetworkErrorStatusCallback callback) {
    assertManagerThread();
    removeAll(errorCallbacks, callback);
}

NetworkManager::NetworkActivityStatus NetworkManagerImpl::getNetworkActivityStatus() const {
    ScopedLock lock(mutex);
    return activeConnectionCount < 1 ? NetworkIdle : NetworkActive;
}

void NetworkManagerImpl::addNetworkActivityStatusCallback(NetworkActivityStatusCallback callback) {
    assertManagerThread();
    activityCallbacks.push_back(callback);
}

void NetworkManagerImpl::removeNetworkActivityStatusCallback(NetworkActivityStatusCallback callback) {
    assertManagerThread();
    removeAll(activityCallbacks, callback);
}

void NetworkManagerImpl::setNetworkSpeedCollector(boost::weak_ptr<NetworkSpeedCollector> collector) {
    // No lock is taken; only states created after this call receive the new collector.
    speedCollector = collector;
}

int NetworkManagerImpl::getTaskCount() const {
    ScopedLock lock(mutex);
    return static_cast<int>(tasks.size());
}

int NetworkManagerImpl::getUnreadyCount() const {
    ScopedLock lock(mutex);
    return static_cast<int>(unreadyRequests.size());
}

void NetworkManagerImpl::onTaskNetworkActivityChanged(boost::shared_ptr<NetworkTaskImpl>,
                                                      NetworkActivityStatus status) {
    ScopedLock lock(mutex);
    int before = activeConnectionCount;
    if (status == NetworkActive) {
        ++activeConnectionCount;
    } else if (status == NetworkIdle) {
        --activeConnectionCount;
    } else {
        KD_ASSERT(false);
    }
    KD_ASSERT(activeConnectionCount >= 0);
    // Signals mark only crossings of zero. For example, 0→1 and 1→0 each post one signal, while
    // 2→3 posts none.
    if ((before == 0 || activeConnectionCount == 0) && !activityCallbacks.empty()) {
        post(Util::ThreadCallback::Function::make<NetworkManagerImpl,
                                                  &NetworkManagerImpl::signalNetworkActivityStatusChanged>(
            this));
    }
}

void NetworkManagerImpl::onNetworkReachabilityChanged(int status) {
    // Delivered directly, on whatever thread the provider calls from, without the mutex.
    notifyRegistered(reachabilityCallbacks, static_cast<NetworkReachabilityStatus>(status));
}

void NetworkManagerImpl::signalOfflineModeChanged(boost::shared_ptr<Util::ThreadCallback::Context>) {
    // The status is read when the signal is handled, not when it was posted, so two quick toggles
    // both report the current value.
    notifyRegistered(offlineModeCallbacks, getOfflineModeStatus());
    if (getOfflineModeStatus() == OfflineModeOff) {
        ScopedLock lock(mutex);
        // This resumes held-back tasks after changeOfflineModeStatus turned offline mode off,
        // since that method submits none itself.
        submitUnreadyRequests();
    }
}

void NetworkManagerImpl::signalNetworkErrorStatusChanged(boost::shared_ptr<Util::ThreadCallback::Context>) {
    notifyRegistered(errorCallbacks, getNetworkErrorStatus());
}

void NetworkManagerImpl::signalNetworkActivityStatusChanged(
    boost::shared_ptr<Util::ThreadCallback::Context>) {
    notifyRegistered(activityCallbacks, getNetworkActivityStatus());
}

}  // namespace Network
