// SPDX-License-Identifier: Apache-2.0
#include <mutex>

#include "NetworkTest.h"
#include "support/Signal.h"

namespace {

// Writes down the ids the engine reports under (from the engine thread).
class IdCollector : public Network::NetworkSpeedCollector {
public:
    // Each engine-thread callback records its id under the mutex, whatever the event.
    void onRequestSent(int id, Network::HttpConnection*) override { add(id); }
    void onRequestFinished(int id) override { add(id); }
    void onDataChunkReceived(int id, Network::DataChunk*) override { add(id); }
    void onRequestCanceled(int id) override { add(id); }
    // Returns a copy taken under the lock, so the test thread can iterate while the engine thread
    // may still append.
    std::vector<int> ids() const {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

private:
    void add(int id) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(id);
    }
    mutable std::mutex mutex;
    std::vector<int> seen;
};

}  // namespace

class NetworkManagerTest : public NetworkTest {};

// 100000 bytes, sent chunked, reach both the whole-body task and the by-parts task; only the first
// is measured.
TEST_F(NetworkManagerTest, CompletedTaskGetsItsBodyOnceFinishedAndIsMeasuredUnderItsWrappingId) {
    boost::shared_ptr<IdCollector> collector = boost::make_shared<IdCollector>();
    manager->setNetworkSpeedCollector(collector);
    // The next id is set to 1000000 so the whole task's id can be told apart from every other
    // value the collector sees.
    Network::NetworkTaskImpl::setNextObjectId(1000000);
    std::string url = serve("/ok", 200, std::string(100000, 'x'), Reply::Chunked);
    Task whole = makeTask(url);
    Task parted = makeTask(url);
    parted->byParts = true;
    parted->gatherStatistics = false;
    manager->submit(whole);
    manager->submit(parted);
    EXPECT_EQ(1000000, stateOf(whole)->getId());
    // The by-parts task does not gather statistics, so it takes no id from the counter and keeps
    // 0.
    EXPECT_EQ(0, stateOf(parted)->getId());
    EXPECT_TRUE(settle([&] { return whole->finished() && parted->finished(); }));

    for (const Task& task : {whole, parted}) {
        EXPECT_EQ(std::string(100000, 'x'), task->body);
        EXPECT_EQ((std::vector<int>{200}), task->finishCodes);
        // log[0] is "request", so the response comes right after it.
        EXPECT_EQ("response 200", task->log[1]);
        EXPECT_EQ("finished 200", task->log.back());
        // The state is gone once the manager has processed the completion.
        EXPECT_FALSE(stateOf(task));
    }
    // The whole task logs request, response, one bytes and finished: 4 entries; the by-parts task
    // has several bytes entries, so more than 4.
    EXPECT_EQ(4u, whole->log.size());
    EXPECT_GT(parted->log.size(), 4u);
    // Only the task that gathers statistics is reported, under its id.
    std::vector<int> ids = collector->ids();
    EXPECT_FALSE(ids.empty());
    // Every recorded id is 1000000, so nothing was reported under the by-parts task's 0.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(std::count(ids.begin(), ids.end(), 1000000)));
    EXPECT_EQ(NetworkManager::NoNetworkError, manager->getNetworkErrorStatus());
    EXPECT_EQ(0, manager->getTaskCount());
}

struct RetryCase {
    const char* name;
    int status;       // scripted answer, unless raw is set; 0: nobody listens
    const char* raw;  // raw bytes answered instead of HTTP
    // The retry limit given to policy; attempts counts requests, always retries plus one.
    int limit;
    int attempts;
    int finishCode;  // 0: some negative engine code
};

class RetryDecisionTest : public NetworkTest, public ::testing::WithParamInterface<RetryCase> {};

// Bad answers (garbage, nothing, a cut body) end with a failure code after
// the retries, like any transient failure.
TEST_P(RetryDecisionTest, RetriesTransientFailuresUpToTheLimitOnly) {
    const RetryCase& param = GetParam();
    std::unique_ptr<RawReplyServer> raw(param.raw != nullptr ? new RawReplyServer(param.raw) : nullptr);
    // A raw server answers if raw is set; status 0 gives an address nobody listens on; status 200
    // gets a body dropped midway, so the answer is cut.
    std::string url = raw                 ? raw->url()
                      : param.status == 0 ? refusedUrl()
                                          : serve("/answer", param.status, std::string(20000, 'a'),
                                                  param.status == 200 ? Reply::DropMidBody : Reply::Whole);
    Task task = makeTask(url);
    // A 1000 ms interval between attempts and the case's limit.
    manager->submit(task, policy(1000, param.limit));
    EXPECT_TRUE(settle([&] { return task->finished(); }));
    EXPECT_EQ(param.attempts, task->attempts);
    EXPECT_EQ(param.attempts - 1, task->retries);
    ASSERT_EQ(1u, task->finishCodes.size());
    if (param.finishCode == 0) {
        EXPECT_LT(task->finishCodes[0], 0);
        EXPECT_NE(Network::OFFLINE_ERROR_CODE, task->finishCodes[0]);
        // A negative engine code also sets the manager's network error status, unlike an HTTP
        // status.
        EXPECT_EQ(NetworkManager::NetworkError, manager->getNetworkErrorStatus());
    } else {
        EXPECT_EQ(param.finishCode, task->finishCodes[0]);
        // HTTP error statuses are not network errors.
        EXPECT_EQ(NetworkManager::NoNetworkError, manager->getNetworkErrorStatus());
    }
    // Bodies of answers outside 2xx, and cut ones, never reach the task.
    EXPECT_EQ("", task->body);
}

// 404 and 204 end at once; 408, 503, refused and bad answers retry: limit 5 gives 6 attempts and
// limit 2 gives 3; the limit 1 and limit 0 cases each give 1 attempt.
INSTANTIATE_TEST_SUITE_P(
    Answers, RetryDecisionTest,
    ::testing::Values(RetryCase{"NotFound", 404, nullptr, 5, 1, 404},
                      RetryCase{"NoContent", 204, nullptr, 5, 1, 204},
                      RetryCase{"RequestTimeout", 408, nullptr, 5, 6, 408},
                      RetryCase{"Unavailable", 503, nullptr, 5, 6, 503},
                      RetryCase{"Refused", 0, nullptr, 5, 6, 0}, RetryCase{"CutBody", 200, nullptr, 2, 3, 0},
                      RetryCase{"Garbage", 0, "\x16\x03\x01 no HTTP at all\r\n\r\n", 2, 3, 0},
                      RetryCase{"ClosedWithoutAnswer", 0, "", 2, 3, 0},
                      RetryCase{"BadStatusLine", 0, "HTTP/1.1 abc Nonsense\r\nContent-Length: 0\r\n\r\n", 2,
                                3, 0},
                      RetryCase{"LimitOneNeverRetries", 503, nullptr, 1, 1, 503},
                      RetryCase{"LimitZeroRunsOnce", 503, nullptr, 0, 1, 503}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

// The body is exactly 5000 bytes: a limit of 5000 accepts it, while 4999 ends the task with
// HTTP_BODY_TOO_LARGE_ERROR_CODE and no body.
TEST_F(NetworkManagerTest, ATaskBoundsTheBodyItAccepts) {
    const std::string url = serve("/big", 200, std::string(5000, 'b'));
    Task small = makeTask(url);
    small->maxBodySize = 4999;
    Task enough = makeTask(url);
    enough->maxBodySize = 5000;
    // A zero limit gives one attempt, so the too-large finish is the only one.
    manager->submit(small, policy(1000, 0));
    manager->submit(enough, policy(1000, 0));
    EXPECT_TRUE(settle([&] { return small->finished() && enough->finished(); }));
    EXPECT_EQ((std::vector<int>{Network::HTTP_BODY_TOO_LARGE_ERROR_CODE}), small->finishCodes);
    EXPECT_TRUE(small->body.empty());
    EXPECT_EQ((std::vector<int>{200}), enough->finishCodes);
    EXPECT_EQ(5000u, enough->body.size());
}

TEST_F(NetworkManagerTest, RetryWaitsItsIntervalOrWhileUnreachableUntilTheNetworkReturns) {
    Task task = makeTask(serve("/busy", 503));
    // At the second 503 the network goes, so the second wait is on reachability rather than on the
    // timer.
    task->onResponse = [&] {
        if (task->attempts == 2) {
            pal::setReachability(0);
        }
    };
    manager->submit(task, policy(2000, 5));
    boost::shared_ptr<Network::NetworkTaskImpl> state = stateOf(task);
    // The first 503 comes from the real server, so the test pumps in real time until the retry
    // wait starts.
    ASSERT_TRUE(pumpUntil(
        "the wait for a retry", [&] { return state->isWaitingForRetry(); }, kRealPeerLimit));
    // With a 2000 ms interval, 1999 ms starts nothing; the last millisecond starts attempt 2.
    advanceMs(1999);
    EXPECT_EQ(1, task->attempts);
    advanceMs(1);
    EXPECT_EQ(2, task->attempts);

    ASSERT_TRUE(pumpUntil(
        "the wait for a retry", [&] { return state->isWaitingForRetry(); }, kRealPeerLimit));
    // While it waits for the network, the manager holds exactly one platform reachability
    // listener; even 60000 ms of timer time start nothing.
    EXPECT_EQ(1, pal::reachabilityListeners());
    advanceMs(60000);
    EXPECT_EQ(2, task->attempts);
    // Reachable via mobile again: the retry starts on the next pump, and the listener is removed.
    pal::setReachability(2);
    pump();
    EXPECT_EQ(3, task->attempts);
    EXPECT_EQ(0, pal::reachabilityListeners());
    manager->cancel(task);
}

TEST_F(NetworkManagerTest, ServerErrorWithRetriesLeftPassesNoBodyAndTheRetryReplaysTheWrittenBody) {
    Task task = makeTask(serve("/upload", 500, "server trouble"));
    // The body is streamed: it is written through the writer after submit and closed at the end.
    task->streamsBody = true;
    // Before the retry the route is switched to echo, so the second answer returns what was sent.
    task->onRetry = [&] {
        Reply echo;
        echo.mode = Reply::Echo;
        server->on("/upload", echo);
    };
    manager->submit(task);
    // Both requests carry "hello world", so the retry replays the written body without the task
    // writing it again.
    task->getWriter()->write("hello ", 6);
    task->getWriter()->write("world", 5);
    task->getWriter()->close();
    EXPECT_TRUE(settle([&] { return task->finished(); }));
    // The 500 with retries left delivers no bytes before "retried".
    EXPECT_EQ((std::vector<std::string>{"request", "response 500", "retried", "request", "response 200",
                                        "bytes", "finished 200"}),
              task->log);
    EXPECT_EQ("hello world", task->body);
    std::vector<TestHttpServer::Received> received = server->received();
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ("hello world", received[0].body);
    EXPECT_EQ("hello world", received[1].body);
}

TEST_F(NetworkManagerTest, OverallTimeoutEndsTheTaskAndItsConnectionButNeverEndlessRetries) {
    StatusLog statuses;
    statuses.listen(manager);
    Task stalled = makeTask(serve("/stall", 200, "late", Reply::StallBeforeReply));
    stalled->timeoutMs = 0;
    manager->submit(stalled, policy(1000, 5, true));
    // 5 x (1 s + 30 s).
    advanceMs(154999);
    EXPECT_FALSE(stalled->finished());
    advanceMs(1);
    EXPECT_EQ((std::vector<int>{Network::TASK_TIMEOUT_ERROR_CODE}), stalled->finishCodes);
    pump();
    // The overall timeout also sets the error status after activity goes idle.
    EXPECT_EQ((std::vector<std::string>{"active", "idle", "error 1"}), statuses.own);
    server->releaseStalls();

    Network::NetworkTaskHolder holder;
    Task endless = makeTask(refusedUrl());
    // submitInfRetries and a limit of -1 both retry without end: after 40 attempts, an hour of
    // timer time still finishes neither.
    holder.submitInfRetries(endless);
    Task unbounded = makeTask(refusedUrl());
    manager->submit(unbounded, policy(1000, -1, true));
    EXPECT_TRUE(settle([&] { return endless->attempts >= 40 && unbounded->attempts >= 40; }, 1000));
    advanceMs(3600 * 1000);
    EXPECT_FALSE(endless->finished());
    EXPECT_FALSE(unbounded->finished());
    holder.cancel();
    manager->cancel(unbounded);

    // Held back by offline mode, a task times out just the same.
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOn);
    Task queued = makeTask(refusedUrl());
    manager->submit(queued, policy(1000, 1, true));
    advanceMs(31000);
    EXPECT_EQ((std::vector<int>{Network::TASK_TIMEOUT_ERROR_CODE}), queued->finishCodes);
    EXPECT_EQ(0, manager->getUnreadyCount());
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);

    // A zero limit still allows its one attempt a full period.
    Task single = makeTask(serve("/single", 200, "done"));
    manager->submit(single, policy(1000, 0, true));
    EXPECT_TRUE(settle([&] { return single->finished(); }));
    EXPECT_EQ((std::vector<int>{200}), single->finishCodes);
    EXPECT_EQ(0, manager->getTaskCount());
}

TEST_F(NetworkManagerTest, OfflineModeQueuesEverySubmissionAndReleasesThemInOrderAfterItsSignal) {
    std::vector<std::string> log;
    StatusLog statuses(&log);
    statuses.listen(manager);
    // With offline mode on before submitting, all six tasks wait as unready and none reaches the
    // server.
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOn);
    std::vector<Task> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(makeTask(serve("/queued", 200, "ok"), 3));
        tasks.back()->name = "t" + std::to_string(i);
        tasks.back()->sharedLog = &log;
        manager->submit(tasks.back());
    }
    EXPECT_EQ(6, manager->getUnreadyCount());
    EXPECT_EQ(0u, server->requestCount());
    // Turning it on again gives no second "offline 1"; turning it off signals "offline 0" first,
    // then starts the six in submit order within the call, with "active" after t0's request.
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOn);
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    EXPECT_EQ((std::vector<std::string>{"offline 1", "offline 0", "t0 request", "active", "t1 request",
                                        "t2 request", "t3 request", "t4 request", "t5 request"}),
              log);
    EXPECT_TRUE(settle([&] { return allFinished(tasks); }));
}

TEST_F(NetworkManagerTest, OfflineFinishSwitchesOfflineModeOnAndTheRequeuedTaskReportsItsNextRun) {
    std::vector<std::string> log;
    StatusLog statuses(&log);
    statuses.listen(manager);
    Task task = makeTask(serve("/later", 200, "ok"));
    task->name = "task";
    task->sharedLog = &log;
    // Unreachable, the run ends with the offline code -1073741825; the manager then turns offline
    // mode on and queues the task as unready.
    pal::setReachability(0);
    manager->submit(task);
    ASSERT_TRUE(pumpUntil(
        "the task's end", [&] { return task->finished(); }, kRealPeerLimit));
    EXPECT_EQ(NetworkManager::OfflineModeOn, manager->getOfflineModeStatus());
    EXPECT_EQ(1, manager->getUnreadyCount());

    pal::setReachability(1);
    // After offline mode goes off, the task runs again and finishes with 200: two onFinished
    // calls, yet retries stays 0, so an offline finish is not a retry.
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    EXPECT_TRUE(settle([&] { return task->finishCodes.size() == 2; }));
    pump();
    // The offline finish reaches the task before the "offline 1" and "error 1" signals, and "error
    // 0" follows the final finish.
    EXPECT_EQ(
        (std::vector<std::string>{"task request", "active", "idle", "task finished -1073741825", "offline 1",
                                  "error 1", "offline 0", "task request", "active", "task response 200",
                                  "task bytes", "idle", "task finished 200", "error 0"}),
        log);
    EXPECT_EQ(0, task->retries);
    EXPECT_EQ(0, manager->getUnreadyCount());
}

TEST_F(NetworkManagerTest, UnreadyTaskWaitsForAnotherCompletionAndActivityIsSignalledOnTransitionsOnly) {
    StatusLog statuses;
    statuses.listen(manager);
    std::string url = serve("/r", 200, "ok");
    Task waiting = makeTask(url);
    // Not ready, it stays in the unready queue while one and two run.
    waiting->ready = false;
    manager->submit(waiting);
    Task one = makeTask(url);
    Task two = makeTask(url);
    manager->submit(one);
    manager->submit(two);
    EXPECT_TRUE(settle([&] { return one->finished() && two->finished(); }));
    // Two tasks give one "active" and one "idle": activity is signalled only when it changes.
    EXPECT_EQ((std::vector<std::string>{"active", "idle"}), statuses.own);

    // Nothing polls readiness: only the next completion looks again.
    waiting->ready = true;
    // Nothing checks readiness on a timer: 100000 ms later it still has not run, until three's
    // completion checks again.
    advanceMs(100000);
    EXPECT_EQ(0, waiting->attempts);
    Task three = makeTask(url);
    manager->submit(three);
    EXPECT_TRUE(settle([&] { return three->finished() && waiting->finished(); }));
    EXPECT_EQ((std::vector<int>{200}), waiting->finishCodes);
}

TEST_F(NetworkManagerTest, CancelledTasksNeverHearBackWhereverTheyWere) {
    std::string stall = serve("/stall", 200, "late", Reply::StallBeforeReply);
    std::vector<Task> running;
    // The four stalled tasks take every running slot, so waiting and retrying do not start.
    for (int i = 0; i < 4; ++i) {
        running.push_back(makeTask(stall));
        running.back()->timeoutMs = 0;
        manager->submit(running.back());
    }
    Task waiting = makeTask(serve("/next", 200, "next"));
    manager->submit(waiting);
    Task retrying = makeTask(serve("/busy", 503));
    manager->submit(retrying, policy(1000, 5));
    Task unready = makeTask(stall);
    unready->ready = false;
    manager->submit(unready);
    EXPECT_EQ(0, waiting->attempts);

    // A running task's slot goes to the earliest waiting one at once.
    manager->cancel(running[0]);
    EXPECT_EQ(1, waiting->attempts);
    EXPECT_EQ(0, retrying->attempts);
    manager->cancel(running[1]);
    EXPECT_EQ(1, retrying->attempts);
    // Cancelling an unready task takes it out of the unready queue.
    manager->cancel(unready);
    EXPECT_EQ(0, manager->getUnreadyCount());
    // Cancelling from inside its own onFinished leaves nothing behind.
    waiting->onFinish = [&] { manager->cancel(waiting); };
    boost::shared_ptr<Network::NetworkTaskImpl> retryState = stateOf(retrying);
    ASSERT_TRUE(pumpUntil(
        "the end of one task and the other's wait for a retry",
        [&] { return waiting->finished() && retryState->isWaitingForRetry(); }, kRealPeerLimit));
    retryState.reset();
    manager->cancel(retrying);
    manager->cancel(running[2]);
    manager->cancel(running[3]);
    EXPECT_EQ(NetworkManager::NetworkIdle, manager->getNetworkActivityStatus());
    EXPECT_EQ(0, manager->getTaskCount());
    server->releaseStalls();
    // Stalls are released and 60000 ms pass so that anything the cancelled tasks might still hear
    // would arrive.
    advanceMs(60000);

    // An exchange after them ends after anything they might still send.
    Task last = makeTask(serve("/last", 200, "x"));
    manager->submit(last);
    EXPECT_TRUE(settle([&] { return last->finished(); }));
    // Each cancelled task saw only what came before its cancel: stalled tasks one request,
    // retrying its first 503, and the unready task nothing.
    for (const Task& task : running) {
        EXPECT_EQ((std::vector<std::string>{"request"}), task->log);
    }
    EXPECT_TRUE(unready->log.empty());
    EXPECT_EQ((std::vector<std::string>{"request", "response 503"}), retrying->log);
    EXPECT_EQ((std::vector<int>{200}), waiting->finishCodes);
    EXPECT_EQ(0, manager->getPriorityManager().getRunningCount());
}

TEST_F(NetworkManagerTest, TaskIsRefusedWhileSubmittedAndAcceptedAgainAfterItsCompletion) {
    Task task = makeTask(serve("/twice", 200, "x"));
    manager->submit(task);
    boost::shared_ptr<Network::NetworkTaskImpl> state = stateOf(task);
    boost::shared_ptr<Network::NetworkTaskWriter> writer = task->getWriter();
    // A second submit while the task is still submitted trips the assertion and changes neither
    // its state, its writer nor the task count.
    manager->submit(task);
    expectAssertion("getRequestState<NetworkTaskImpl>(request) == __null");
    EXPECT_EQ(state, stateOf(task));
    EXPECT_EQ(writer, task->getWriter());
    EXPECT_EQ(1, manager->getTaskCount());
    // The test drops its references before the task settles.
    state.reset();
    writer.reset();
    EXPECT_TRUE(settle([&] { return task->finished(); }));

    // From inside its own onFinished the old state still exists.
    task->onFinish = [&] { manager->submit(task); };
    manager->submit(task);
    EXPECT_TRUE(settle([&] { return task->finishCodes.size() == 2; }));
    expectAssertion("getRequestState<NetworkTaskImpl>(request) == __null");
    EXPECT_EQ(2, task->attempts);
}

TEST_F(NetworkManagerTest, MisuseIsCaughtAndAHolderCancelsItsTaskWhenItGoes) {
    StatusLog statuses;
    struct OtherThread {
        static void* run(void* self) {
            static_cast<StatusLog*>(self)->listen(NetworkManager::getInstance());
            return nullptr;
        }
    };
    // Listening from a thread other than the manager's trips the thread assertion three times.
    kdThreadJoin(kdThreadCreate(nullptr, &OtherThread::run, &statuses), nullptr);
    for (int i = 0; i < 3; ++i) {
        expectAssertion("threadCallback->getThread() == kdThreadSelf()");
    }

    // A stand-alone writer: a write after close and a second close each trip "!closed".
    Network::NetworkTaskWriter writer;
    writer.close();
    writer.write("late", 4);
    writer.close();
    expectAssertion("!closed");
    expectAssertion("!closed");

    {
        Network::NetworkTaskHolder holder;
        // A holder without a task trips an assertion on onFinished and on cancel.
        holder.onFinished();
        expectAssertion("task != __null");
        holder.cancel();
        expectAssertion("task");
        Task stalled = makeTask(serve("/stall", 200, "", Reply::StallBeforeReply));
        holder.submitNoRetries(stalled);
        // A second submit on a holder that has a task trips "!task"; only the first is counted.
        holder.submit(makeTask(stalled->url));
        expectAssertion("!task");
        EXPECT_EQ(1, manager->getTaskCount());
    }
    // The holder's destruction at the end of its scope cancelled its stalled task.
    EXPECT_EQ(0, manager->getTaskCount());
    EXPECT_EQ(NetworkManager::NetworkIdle, manager->getNetworkActivityStatus());
}

TEST_F(NetworkManagerTest, ReachabilityIsFollowedOnlyWhileSomeoneListensAndTheAppRuns) {
    StatusLog first;
    StatusLog second;
    // While paused, adding a listener does not register with the platform, yet the status query
    // still gives the current value.
    pal::postAppPaused();
    pump();
    manager->addNetworkReachabilityStatusCallback(first.reachability());
    EXPECT_EQ(0, pal::reachabilityListeners());
    pal::setReachability(2);
    EXPECT_EQ(NetworkManager::NetworkReachableViaMobile, manager->getNetworkReachabilityStatus());
    // On resume the platform listener is registered, and the change made while paused is
    // delivered.
    pal::postAppResumed();
    pump();
    EXPECT_EQ(1, pal::reachabilityListeners());
    // Changed while paused from what was known at creation.
    EXPECT_EQ((std::vector<std::string>{"reachability 2"}), first.own);

    manager->addNetworkReachabilityStatusCallback(second.reachability());
    // Added twice, the same callback is called twice for each change.
    manager->addNetworkReachabilityStatusCallback(second.reachability());
    pal::setReachability(0);
    pump();
    EXPECT_EQ((std::vector<std::string>{"reachability 2", "reachability 0"}), first.own);
    EXPECT_EQ((std::vector<std::string>{"reachability 0", "reachability 0"}), second.own);
    manager->removeNetworkReachabilityStatusCallback(second.reachability());
    manager->removeNetworkReachabilityStatusCallback(first.reachability());
    // When the last callback is removed, the platform listener goes too, and later changes reach
    // nobody.
    EXPECT_EQ(0, pal::reachabilityListeners());
    pal::setReachability(1);
    pump();
    EXPECT_EQ(2u, first.own.size());
    EXPECT_EQ(NetworkManager::NetworkReachableViaWifi, manager->getNetworkReachabilityStatus());

    // A listener removed by an earlier one during a signal is not called.
    struct Remover {
        void onChange(NetworkManager::NetworkReachabilityStatus) {
            NetworkManager::getInstance()->removeNetworkReachabilityStatusCallback(removed);
        }
        NetworkManager::NetworkReachabilityStatusCallback removed;
    } remover{second.reachability()};
    NetworkManager::NetworkReachabilityStatusCallback removing =
        NetworkManager::NetworkReachabilityStatusCallback::make<Remover, &Remover::onChange>(&remover);
    manager->addNetworkReachabilityStatusCallback(removing);
    manager->addNetworkReachabilityStatusCallback(second.reachability());
    pal::setReachability(2);
    pump();
    EXPECT_EQ(2u, second.own.size());
    manager->removeNetworkReachabilityStatusCallback(removing);
}

TEST_F(NetworkManagerTest, ShutdownDropsTasksWhereverTheyAreWithoutCallbacks) {
    Task running = makeTask(serve("/stall", 200, "", Reply::StallBeforeReply));
    running->timeoutMs = 0;
    manager->submit(running);
    Task waitingForNetwork = makeTask(serve("/busy", 503));
    // Its 503 makes the network unreachable, so it waits for reachability, as the listener count
    // shows.
    waitingForNetwork->onResponse = [] { pal::setReachability(0); };
    manager->submit(waitingForNetwork);
    Task unready = makeTask(running->url);
    unready->ready = false;
    manager->submit(unready);
    ASSERT_TRUE(pumpUntil(
        "a reachability listener", [&] { return pal::reachabilityListeners() == 1; }, kRealPeerLimit));
    // Shutdown drops the running, network-waiting and unready tasks without any further callback,
    // and removes the platform listener.
    shutdownPal();
    server->releaseStalls();
    EXPECT_EQ((std::vector<std::string>{"request"}), running->log);
    EXPECT_EQ((std::vector<std::string>{"request", "response 503"}), waitingForNetwork->log);
    EXPECT_TRUE(unready->log.empty());
    EXPECT_EQ(0, pal::reachabilityListeners());
}

// A task submitted on another thread runs there, also when the main thread's
// completion releases it from the unready queue: the start is posted to it.
TEST_F(NetworkManagerTest, TaskOfAnotherThreadRunsAndReportsOnThatThread) {
    struct Worker {
        static void* run(void* argument) {
            Worker* worker = static_cast<Worker*>(argument);
            // The finish callback records its thread, to be compared with the thread that
            // submitted.
            worker->thread = kdThreadSelf();
            worker->task->onFinish = [worker] { worker->finishThread = kdThreadSelf(); };
            NetworkManager::getInstance()->submit(worker->task, policy(1000, 0));
            // Raised after submit, so the main thread checks the unready count only once the task
            // is queued.
            worker->submitted.raise();
            // The worker pumps its own thread, where the task's start and callbacks are posted.
            EXPECT_TRUE(pumpUntil(
                "the task's end on its own thread", [worker] { return worker->task->finished(); },
                kRealPeerLimit));
            return nullptr;
        }
        Task task;
        Signal submitted;
        KDThread* thread = nullptr;
        KDThread* finishThread = nullptr;
    } worker;
    std::string url = serve("/elsewhere", 200, "far");
    worker.task = makeTask(url);
    worker.task->ready = false;
    KDThread* thread = kdThreadCreate(nullptr, &Worker::run, &worker);
    EXPECT_TRUE(worker.submitted.waitRaised()) << "the other thread never submitted its task";
    EXPECT_EQ(1, manager->getUnreadyCount());
    // Ready only after its submit, so only local's completion on the main thread can start it.
    worker.task->ready = true;
    Task local = makeTask(url);
    manager->submit(local);
    EXPECT_TRUE(settle([&] { return local->finished(); }));
    kdThreadJoin(thread, nullptr);
    EXPECT_EQ("far", worker.task->body);
    EXPECT_EQ(worker.thread, worker.finishThread);
    EXPECT_EQ(0, manager->getTaskCount());
}
