// SPDX-License-Identifier: Apache-2.0
// Owners that cancel, release or resubmit their tasks from inside the tasks'
// callbacks, status listeners that change the listener lists while they are
// told, and pauses that fall between a failure and its retry.
#include "NetworkTest.h"

namespace {

// Adds to the shared fixture only a way to bring the network back and end offline mode in one
// step.
class NetworkReentryTest : public NetworkTest {
protected:
    // The network comes back first and offline mode ends second, then one pump lets the manager's
    // thread act on both before the test reads any count; tests call it only after checking what
    // stayed held while offline.
    void goOnline() {
        pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
        manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
        pump();
    }
};

TEST_F(NetworkReentryTest, TaskCancelledFromItsOwnOfflineFinishIsNotQueuedAgainYetOfflineModeSwitchesOn) {
    Task task = makeTask(serve("/later", 200, "ok"));
    // The cancel runs while the manager is still delivering this very finish; the later counts
    // show it keeps the task out of the queue it would otherwise be held in for the network's
    // return.
    task->onFinish = [&] { manager->cancel(task); };
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    manager->submit(task);
    ASSERT_TRUE(pumpUntil(
        "the task's end", [&] { return task->finished(); }, kRealPeerLimit));
    // One more pump so that anything the finish left to the event loop has run before the statuses
    // are read.
    pump();

    EXPECT_EQ(NetworkManager::OfflineModeOn, manager->getOfflineModeStatus());
    EXPECT_EQ(NetworkManager::NetworkError, manager->getNetworkErrorStatus());
    EXPECT_EQ(0, manager->getUnreadyCount());
    // Bringing the network back would release any held task, so a single attempt and a single
    // finish code afterwards prove nothing was held.
    goOnline();
    EXPECT_EQ(0, manager->getTaskCount());
    EXPECT_EQ(1, task->attempts);
    EXPECT_EQ(1u, task->finishCodes.size());
}

TEST_F(NetworkReentryTest, HolderThatLetsGoOfItsOfflineFinishedTaskWithdrawsItFromTheQueue) {
    Network::NetworkTaskHolder holder;
    Task task = makeTask(serve("/later", 200, "ok"));
    // The holder lets go of its task from inside that task's own finish callback, which is the
    // reentry under test.
    task->onFinish = [&] { holder.onFinished(); };
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    holder.submit(task);
    ASSERT_TRUE(pumpUntil(
        "the task's end", [&] { return task->finished(); }, kRealPeerLimit));

    EXPECT_FALSE(holder.isWorking());
    EXPECT_EQ(0, manager->getUnreadyCount());
    goOnline();
    EXPECT_EQ(0, manager->getTaskCount());
    EXPECT_EQ(1, task->attempts);
}

TEST_F(NetworkReentryTest, HolderThatKeepsItsOfflineFinishedTaskHearsItsNextRunOrWithdrawsItByCancel) {
    Network::NetworkTaskHolder kept;
    Network::NetworkTaskHolder cancelled;
    Task first = makeTask(serve("/first", 200, "one"));
    Task second = makeTask(serve("/second", 200, "two"));
    pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
    kept.submit(first);
    cancelled.submit(second);
    ASSERT_TRUE(pumpUntil(
        "the end of both tasks", [&] { return first->finished() && second->finished(); }, kRealPeerLimit));
    // Both finished offline, and both stay held for the network's return because neither holder
    // let go.
    EXPECT_EQ(2, manager->getUnreadyCount());

    // Cancelling a holder whose task already finished offline still withdraws it from the held
    // queue: the count drops from 2 to 1.
    cancelled.cancel();
    EXPECT_EQ(1, manager->getUnreadyCount());
    goOnline();
    // The kept task's second finish code, a 200, comes from its run after the network returned.
    EXPECT_TRUE(settle([&] { return first->finishCodes.size() == 2; }));
    EXPECT_EQ(200, first->finishCodes.back());
    EXPECT_EQ(1u, second->finishCodes.size());
    EXPECT_EQ(1, second->attempts);
}

TEST_F(NetworkReentryTest, CancelOfACompletedTaskIsIgnored) {
    Task task = makeTask(serve("/done", 200, "ok"));
    manager->submit(task);
    EXPECT_TRUE(settle([&] { return task->finished(); }));
    // The task has already left the manager, so the cancel must not put anything back: both counts
    // stay at zero.
    manager->cancel(task);
    EXPECT_EQ(0, manager->getTaskCount());
    EXPECT_EQ(0, manager->getUnreadyCount());
}

// The network drops while the application is in the background just as a
// failure that is worth a retry arrives, and comes back before the user
// returns: the retry runs on resume.
TEST_F(NetworkReentryTest, RetryWaitingForTheNetworkWhilePausedRunsOnResumeWhenTheNetworkCameBack) {
    pal::postAppPaused();
    pump();
    const std::string url = serve("/flaky", 503);
    Task task = makeTask(url);
    // On the first 503 the network drops and the path is served anew with a 200, so the one retry
    // that follows succeeds.
    task->onResponse = [&] {
        pal::setReachability(KD_NETWORK_NOT_REACHABLE_ZVR);
        serve("/flaky", 200, "ok");
    };
    // One-second interval, and -1 for an unlimited number of retries.
    manager->submit(task, policy(1000, -1));
    ASSERT_TRUE(pumpUntil(
        "the wait for a retry", [&] { return stateOf(task) && stateOf(task)->isWaitingForRetry(); },
        kRealPeerLimit));
    // Cleared so that the retry's own response does not drop the network again.
    task->onResponse = nullptr;

    pal::setReachability(KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
    // The clock moves 60 s, far past the 1 s interval, before the resume; only one retry may
    // follow in all, so attempts end at 2.
    advanceMs(60000);
    pal::postAppResumed();
    pump();

    EXPECT_TRUE(settle([&] { return task->finished(); }));
    EXPECT_EQ((std::vector<int>{200}), task->finishCodes);
    EXPECT_EQ(2, task->attempts);
}

TEST_F(NetworkReentryTest, TaskCancelledFromItsResponseOrItsRetryHearsNothingMore) {
    Task answered = makeTask(serve("/answered", 200, "body"));
    answered->onResponse = [&] { manager->cancel(answered); };
    Task retried = makeTask(serve("/busy", 503));
    retried->onRetry = [&] { manager->cancel(retried); };
    manager->submit(answered);
    manager->submit(retried, policy(1000, 5));

    // Once both tasks have left the manager, 10 s more covers any retry timer: five retries with 1
    // s waits would need only 5 s.
    EXPECT_TRUE(settle([&] { return manager->getTaskCount() == 0; }));
    advanceMs(10000);
    pump();

    // Neither log has a "finished" entry: a task cancelled from its own callback is not told of
    // its end, and the retried task makes no second request.
    EXPECT_EQ((std::vector<std::string>{"request", "response 200"}), answered->log);
    EXPECT_EQ((std::vector<std::string>{"request", "response 503", "retried"}), retried->log);
    EXPECT_EQ(NetworkManager::NetworkIdle, manager->getNetworkActivityStatus());
}

// Status listeners are told from a snapshot: one may remove itself or
// another, and one removed before its turn is not told.
class OfflineListener {
public:
    explicit OfflineListener(std::vector<std::string>* log, const std::string& name) : log(log), name(name) {}
    // Each call makes a new callback bound to this object and onOffline; the tests remove a
    // listener with a freshly made one and expect the one they added to go.
    NetworkManager::OfflineModeStatusCallback callback() {
        return NetworkManager::OfflineModeStatusCallback::make<OfflineListener, &OfflineListener::onOffline>(
            this);
    }
    // Runs after the log entry, inside the notification, so it can change the manager's listener
    // lists while the manager is still telling them.
    std::function<void()> whenTold;

private:
    void onOffline(NetworkManager::OfflineModeStatus status) {
        log->push_back(name + " " + std::to_string(status));
        if (whenTold) {
            whenTold();
        }
    }
    // Not owned; it must outlive the listener.
    std::vector<std::string>* log;
    std::string name;
};

TEST_F(NetworkReentryTest, OfflineListenerMayRemoveItselfAndAnotherWhileBeingTold) {
    std::vector<std::string> log;
    OfflineListener first(&log, "first");
    OfflineListener second(&log, "second");
    first.whenTold = [&] {
        manager->removeOfflineModeStatusCallback(first.callback());
        manager->removeOfflineModeStatusCallback(second.callback());
    };
    manager->addOfflineModeStatusCallback(first.callback());
    manager->addOfflineModeStatusCallback(second.callback());

    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOn);
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    pump();

    // "first 1" is first told that offline mode is on; second, removed before its turn, is never
    // told, and neither listener hears the change back to off.
    EXPECT_EQ((std::vector<std::string>{"first 1"}), log);
}

// A listener that switches offline mode on again while told that it ended
// keeps the queued tasks held; they go when it ends for good.
TEST_F(NetworkReentryTest, OfflineListenerSwitchingOfflineModeOnAgainKeepsTheQueueHeld) {
    std::vector<std::string> log;
    OfflineListener listener(&log, "listener");
    // Makes the listener switch back only once, so the second end of offline mode sticks.
    bool switchBack = true;
    listener.whenTold = [&] {
        if (switchBack && manager->getOfflineModeStatus() == NetworkManager::OfflineModeOff) {
            switchBack = false;
            manager->changeOfflineModeStatus(NetworkManager::OfflineModeOn);
        }
    };
    manager->addOfflineModeStatusCallback(listener.callback());
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOn);
    Task task = makeTask(serve("/queued", 200, "ok"));
    manager->submit(task);

    // The first end is undone by the listener inside its own notification, so the task stays held
    // and makes no attempt.
    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    pump();
    EXPECT_EQ(1, manager->getUnreadyCount());
    EXPECT_EQ(0, task->attempts);

    manager->changeOfflineModeStatus(NetworkManager::OfflineModeOff);
    EXPECT_TRUE(settle([&] { return task->finished(); }));
    EXPECT_EQ((std::vector<int>{200}), task->finishCodes);
    // Removed before the listener, a local, goes out of scope.
    manager->removeOfflineModeStatusCallback(listener.callback());
}

}  // namespace
