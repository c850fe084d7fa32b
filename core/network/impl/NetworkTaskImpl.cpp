// SPDX-License-Identifier: Apache-2.0
#include "network/impl/NetworkTaskImpl.h"

#include <boost/make_shared.hpp>

#include "network/NetworkErrorCodes.h"
#include "network/NetworkTaskWriter.h"

namespace Network {

// Shared by every state: takeNextId hands out its value and advances it.
int NetworkTaskImpl::nextObjectId = 0;

namespace {

// Carries a schedule request to the state's thread without keeping the state
// alive: a state dropped meanwhile was cancelled.
class ScheduleContext : public Util::ThreadCallback::Context {
public:
    // Holds only a weak reference, so a pending schedule does not keep a dropped state alive.
    explicit ScheduleContext(const boost::weak_ptr<NetworkTaskImpl>& state) : state(state) {}
    boost::weak_ptr<NetworkTaskImpl> state;
};

}  // namespace

NetworkTaskImpl::NetworkTaskImpl(const boost::shared_ptr<NetworkTask>& task,
                                 const boost::shared_ptr<NetworkTaskRetryPolicy>& retryPolicy,
                                 OnCompletedCallback onCompleted, OnActivityCallback onActivity,
                                 PriorityManager* priorityManager,
                                 const boost::weak_ptr<NetworkSpeedCollector>& speedCollector)
    : waitingForRetry(false),
      task(task),
      retryPolicy(retryPolicy),
      onCompleted(onCompleted),
      onActivity(onActivity),
      priorityManager(priorityManager),
      threadCallback(new Util::ThreadCallback()),
      priority(task->getPriority()),
      // Set again when scheduled; a task that times out while still queued
      // as unready is withdrawn from the priority manager on this thread.
      creationTime(kdGetTimeUST()),
      callerThread(kdThreadSelf()),
      responseReceived(false),
      finished(false),
      statusCode(0),
      id(takeNextId()),
      speedCollector(speedCollector),
      withdrawn(false) {}

// Dropping the last reference stops the transfer, but reports no idle activity.
NetworkTaskImpl::~NetworkTaskImpl() {
    if (connection) {
        connection->cancel();
    }
}

int NetworkTaskImpl::takeNextId() {
    int taken = nextObjectId;
    // Ids wrap around: when taken equals MAX_OBJECT_ID the next is 0, so ids run from 0 to
    // MAX_OBJECT_ID and then repeat.
    nextObjectId = taken < MAX_OBJECT_ID ? taken + 1 : 0;
    return taken;
}

void NetworkTaskImpl::schedule(long long time, KDThread* thread) {
    KD_ASSERT(connection.get() == __null);
    creationTime = time;
    callerThread = thread;
    // Time, thread and priority are taken as of scheduling, which for a held-back task can be long
    // after construction.
    priority = task->getPriority();
    if (kdThreadSelf() == callerThread) {
        priorityManager->start(shared_from_this());
        return;
    }
    // The start is posted through the state's own thread callback, which was created on the thread
    // that built the state.
    threadCallback->asyncPerformIfDifferentThread(
        Util::ThreadCallback::Function::make<NetworkTaskImpl, &NetworkTaskImpl::doSchedule>(this),
        boost::make_shared<ScheduleContext>(boost::weak_ptr<NetworkTaskImpl>(shared_from_this())));
}

void NetworkTaskImpl::doSchedule(boost::shared_ptr<Util::ThreadCallback::Context> context) {
    boost::shared_ptr<NetworkTaskImpl> self =
        boost::static_pointer_cast<ScheduleContext>(context)->state.lock();
    // A state that is gone or withdrawn was cancelled while the post was pending, so nothing is
    // started.
    if (!self || withdrawn) {
        return;
    }
    priorityManager->start(self);
}

// Each attempt builds a fresh request from the task and a fresh connection. Clearing
// responseReceived lets onFinished tell a failure before any response.
void NetworkTaskImpl::start() {
    if (withdrawn) {
        return;
    }
    // Keeps the state alive while client code in issueRequest runs.
    boost::shared_ptr<NetworkTaskImpl> self = shared_from_this();
    responseReceived = false;
    boost::shared_ptr<HttpRequest> request = task->issueRequest();
    task->getWriter()->setRequest(request);
    boost::weak_ptr<NetworkSpeedCollector> collector;
    if (task->needToGatherStatistics()) {
        collector = speedCollector;
    }
    connection = boost::make_shared<HttpConnection>(request, collector, id);
    // All callbacks are attached before the connection starts, so no event arrives without a
    // handler.
    connection->setOnFinishedCallback(
        HttpConnection::OnFinishedCallback::make<NetworkTaskImpl, &NetworkTaskImpl::onFinished>(this));
    connection->setOnResponseReceivedCallback(
        HttpConnection::OnResponseReceivedCallback::make<NetworkTaskImpl,
                                                         &NetworkTaskImpl::onResponseRecieved>(this));
    connection->setOnBodyDataReceivedCallback(
        HttpConnection::OnBodyDataReceivedCallback::make<NetworkTaskImpl,
                                                         &NetworkTaskImpl::onBodyDataRecieved>(this),
        !task->recieveResponseBodyByParts());
    connection->setMaxBodySize(task->getMaxResponseBodySize());
    connection->start();
    // Reported after the start; dropConnection reports the matching idle.
    onActivity(self, NetworkManager::NetworkActive);
}

void NetworkTaskImpl::cancel() {
    dropConnection();
}

// Idle is reported only when a connection existed, which keeps the manager's active count
// balanced.
void NetworkTaskImpl::dropConnection() {
    if (!connection) {
        return;
    }
    connection->cancel();
    connection.reset();
    onActivity(shared_from_this(), NetworkManager::NetworkIdle);
}

void NetworkTaskImpl::unschedule() {
    // A task waiting for its retry is left to the retry policy and is not cancelled on the
    // priority manager.
    if (waitingForRetry) {
        return;
    }
    priorityManager->cancel(shared_from_this());
}

void NetworkTaskImpl::prepareForResubmit() {
    finished = false;
    waitingForRetry = false;
}

// Only the flag is set; an open connection is left running.
void NetworkTaskImpl::withdraw() {
    withdrawn = true;
}

// Unlike dropConnection, this reports no idle activity to the manager.
void NetworkTaskImpl::abandon() {
    withdrawn = true;
    if (connection) {
        connection->cancel();
        connection.reset();
    }
}

void NetworkTaskImpl::onSubmit() {
    retryPolicy->onSubmit(
        NetworkTaskRetryPolicy::OnRequestTimeoutCallback::make<NetworkTaskImpl, &NetworkTaskImpl::onTimeout>(
            this));
}

void NetworkTaskImpl::onResponseRecieved(boost::shared_ptr<HttpConnection>,
                                         boost::shared_ptr<HttpResponse> response) {
    // Keeps the state alive while the policy and client code run, since either may drop the last
    // outside reference.
    boost::shared_ptr<NetworkTaskImpl> self = shared_from_this();
    responseReceived = true;
    statusCode = response->getStatusCode();
    retryPolicy->onStatusCodeRecieved(statusCode);
    retryPolicy->onResponseRecieved(*response);
    task->onResponseRecieved(response);
}

void NetworkTaskImpl::onBodyDataRecieved(boost::shared_ptr<HttpConnection>,
                                         boost::shared_ptr<DataChunk> chunk) {
    // Only 2xx bodies reach the task; for example, the body of a 404 is dropped.
    if (statusCode < 200 || statusCode > 299) {
        return;
    }
    KD_ASSERT(!retryPolicy->isNeedRetry());
    boost::shared_ptr<NetworkTaskImpl> self = shared_from_this();
    task->onBytesReceived(*chunk);
}

void NetworkTaskImpl::onFinished(boost::shared_ptr<HttpConnection>, int code) {
    // A task already ended by its timeout ignores a late finish.
    if (finished) {
        return;
    }
    boost::shared_ptr<NetworkTaskImpl> self = shared_from_this();
    unschedule();
    // A connection failure or a missing response replaces the HTTP status. For example, code 0
    // after a 503 keeps 503 for the policy, while a nonzero code overrides it.
    if (code != 0 || !responseReceived) {
        statusCode = code;
        retryPolicy->onStatusCodeRecieved(code);
    }
    if (retryPolicy->isNeedRetry()) {
        // The policy calls onRetry later; until then unschedule skips this task.
        waitingForRetry = true;
        retryPolicy->performRetry(
            NetworkTaskRetryPolicy::OnRetryCallback::make<NetworkTaskImpl, &NetworkTaskImpl::onRetry>(this));
        return;
    }
    finished = true;
    task->onFinished(statusCode);
    // Also when the task was cancelled from its own onFinished: the manager
    // still learns the code, but queues nothing again.
    onCompleted(self, code);
}

// Reached when the policy's retry wait ends.
void NetworkTaskImpl::onRetry(boost::shared_ptr<NetworkTaskRetryPolicy>) {
    // The overall timeout may have ended the task while it waited.
    if (finished || withdrawn) {
        return;
    }
    boost::shared_ptr<NetworkTaskImpl> self = shared_from_this();
    waitingForRetry = false;
    task->onRetried();
    // Checked again because onRetried is client code that may cancel the task.
    if (!withdrawn) {
        priorityManager->start(self);
    }
}

void NetworkTaskImpl::onTimeout(boost::shared_ptr<NetworkTaskRetryPolicy>) {
    if (finished || withdrawn) {
        return;
    }
    boost::shared_ptr<NetworkTaskImpl> self = shared_from_this();
    // Set first, so a finish or retry arriving later is ignored.
    finished = true;
    unschedule();
    dropConnection();
    // Both the task and the manager receive the timeout code in place of any status received.
    task->onFinished(TASK_TIMEOUT_ERROR_CODE);
    onCompleted(self, TASK_TIMEOUT_ERROR_CODE);
}

}  // namespace Network
