// SPDX-License-Identifier: Apache-2.0
#include <KD/kdext.h>

#include <pal/Simulation.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "support/PalTest.h"
#include "tasking/TaskManager.h"
#include "tasking/TaskProbes.h"

namespace {

// Each test gets a separate manager from create(), so its queue and worker are not shared with the
// process-wide instance.
class TaskManagerTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        manager = Tasking::TaskManager::create();
    }
    void TearDown() override {
        // The manager is destroyed before the base class tears down.
        manager.reset();
        PalTest::TearDown();
    }

    template <class T = ProbeTask>
    boost::shared_ptr<T> make(const std::string& name) {
        return boost::make_shared<T>(journal, name);
    }
    // A new task, already scheduled on the given manager (by default the
    // test's own).
    template <class T = ProbeTask>
    boost::shared_ptr<T> scheduled(const std::string& name, int priority,
                                   Tasking::TaskManager* on = nullptr) {
        boost::shared_ptr<T> task = make<T>(name);
        (on != nullptr ? on : manager.get())->schedule(task, priority);
        return task;
    }
    // Schedules a gate and returns once it runs. With a high priority it
    // leaves what the test schedules next queued until it opens; with a low
    // one, every task scheduled before it has finished and waits for its
    // notification, as long as the owner does not pump.
    boost::shared_ptr<GateTask> runGate(int priority) {
        boost::shared_ptr<GateTask> blocker = scheduled<GateTask>("gate", priority);
        EXPECT_TRUE(blocker->waitUntilRunning());
        return blocker;
    }

    Journal journal;
    boost::shared_ptr<Tasking::TaskManager> manager;
};

// Counts KD_EVENT_USER events that reach the callback installed without a binding.
int userEventsWithoutBinding = 0;
void countUserEvent(const KDEvent*) {
    ++userEventsWithoutBinding;
}

}  // namespace

TEST_F(TaskManagerTest, RunsHighestPriorityFirstAndInSchedulingOrderWithinOne) {
    // The gate holds the worker, so all four tasks are queued before any runs and the order below
    // comes from priority alone.
    boost::shared_ptr<GateTask> blocker = runGate(1000);
    const std::vector<boost::shared_ptr<ProbeTask> > tasks = {scheduled("first", 0), scheduled("second", 5),
                                                              scheduled("third", 0), scheduled("fourth", 5)};
    blocker->open();
    // Third is the last in the expected order (priority 0, scheduled after first), so its
    // notification means all four are done.
    ASSERT_TRUE(pumpUntilNotified(tasks[2]));

    EXPECT_EQ((Names{"gate", "second", "fourth", "first", "third"}), journal.read("run"));
    EXPECT_EQ((Names{"gate", "second", "fourth", "first", "third"}), journal.read("finished"));
    for (const boost::shared_ptr<ProbeTask>& task : tasks) {
        // Every task ran on the gate's worker thread, and every notification came on this thread,
        // once.
        EXPECT_EQ(blocker->runThread, task->runThread);
        EXPECT_EQ(kdThreadSelf(), task->finishedThread);
        EXPECT_EQ(1, task->finishedCount);
    }
    EXPECT_NE(kdThreadSelf(), blocker->runThread);
}

TEST_F(TaskManagerTest, LowPriorityModeBacksTheWorkerAndHoldsBackUnprioritisedTasksUntilItEnds) {
    // Switched at once, before the new worker may even have started: what is
    // restored must still be the class it was created with.
    manager->enableLowProirityMode();
    // Priorities 0 and -3 are held back in this mode, while priority 1 is not.
    boost::shared_ptr<ProbeTask> idle = scheduled("idle", 0);
    boost::shared_ptr<ProbeTask> alsoIdle = scheduled("alsoIdle", -3);
    boost::shared_ptr<ProbeTask> urgent = scheduled("urgent", 1);
    ASSERT_TRUE(pumpUntilNotified(urgent));
    // The worker took the urgent task and went back to waiting; the others
    // would have run by now only if they had run before it.
    EXPECT_EQ(Names{"urgent"}, journal.read("run"));
    // Where the platform refuses a class the worker could not leave, the
    // manager warns and keeps the worker at normal priority.
    if (backgroundClassGranted()) {
        // The urgent task's run recorded the worker's class at that moment.
        EXPECT_EQ(KD_THREAD_POLICY_BACKGROUND_ZVR, urgent->runPolicy);
    } else {
        EXPECT_EQ(KD_THREAD_POLICY_NORMAL_ZVR, urgent->runPolicy);
        EXPECT_EQ(1, countLogLines("cannot set the worker's scheduling policy 1"));
    }
    EXPECT_EQ(0, urgent->runParam);

    // Ending the mode lets the held-back tasks run, idle (0) before alsoIdle (-3), with the worker
    // back at normal policy.
    manager->disableLowPriorityMode();
    ASSERT_TRUE(pumpUntilNotified(alsoIdle));
    EXPECT_EQ((Names{"urgent", "idle", "alsoIdle"}), journal.read("run"));
    EXPECT_EQ(KD_THREAD_POLICY_NORMAL_ZVR, idle->runPolicy);
}

TEST_F(TaskManagerTest, UrgentTaskScheduledWhileTheWorkerWaitsBehindAHeldBackOneRuns) {
    manager->enableLowProirityMode();
    // A priority 1 gate runs despite the mode; idle, scheduled after it, is held back.
    boost::shared_ptr<GateTask> gate = runGate(1);
    boost::shared_ptr<ProbeTask> idle = scheduled("idle", 0);
    gate->open();
    // The test goes on only once the worker thread blocks, waiting while idle is the only queued
    // task.
    ASSERT_TRUE(pal::waitUntilBlockedOnCondition(gate->runThread, kRealPeerLimit))
        << "the worker never waited behind the held-back task";
    // Scheduling a runnable task must wake the blocked worker; idle still never runs.
    boost::shared_ptr<ProbeTask> urgent = scheduled("urgent", 1);
    ASSERT_TRUE(pumpUntilNotified(urgent));
    EXPECT_EQ((Names{"gate", "urgent"}), journal.read("run"));
}

TEST_F(TaskManagerTest, WaitInLowPriorityModeRunsTheHeldBackTaskInsteadOfBlockingForever) {
    manager->enableLowProirityMode();
    scheduled("earlier", 0);
    boost::shared_ptr<ProbeTask> waited = scheduled("waited", 0);
    scheduled("later", 0);
    // wait() has to run the held-back tasks up to and including waited itself, in queue order, so
    // earlier runs first; later stays held back.
    manager->wait(waited, true);
    EXPECT_EQ(1, waited->finishedCount);
    // Queue order still held, and the mode holds back what comes after.
    boost::shared_ptr<ProbeTask> marker = scheduled("marker", 1);
    ASSERT_TRUE(pumpUntilNotified(marker));
    EXPECT_EQ((Names{"earlier", "waited", "marker"}), journal.read("run"));
    // Waited is notified inside wait() on this thread, before earlier's notification, which comes
    // only with pumping.
    EXPECT_EQ((Names{"waited", "earlier", "marker"}), journal.read("finished"));
}

TEST_F(TaskManagerTest, CancelledQueuedOrFinishedTaskIsNeitherRunNorNotified) {
    boost::shared_ptr<ProbeTask> finished = scheduled("finished", 0);
    // Priority -1000 places the gate behind finished, so finished has already run when the gate
    // starts, but its notification is still pending while this thread has not pumped.
    boost::shared_ptr<GateTask> blocker = runGate(-1000);
    boost::shared_ptr<ProbeTask> queued = scheduled("queued", 0);
    boost::shared_ptr<ProbeTask> kept = scheduled("kept", 0);
    // Cancelling a task that ran but was not notified drops its notification; cancelling a queued
    // one drops its run.
    manager->cancel(finished);
    manager->cancel(queued);
    blocker->open();
    ASSERT_TRUE(pumpUntilNotified(kept));
    EXPECT_EQ((Names{"finished", "gate", "kept"}), journal.read("run"));
    EXPECT_EQ((Names{"gate", "kept"}), journal.read("finished"));
    // Both cancelled tasks are released by the manager.
    EXPECT_EQ(1, finished.use_count());
    EXPECT_EQ(1, queued.use_count());
}

TEST_F(TaskManagerTest, CancelledRunningTaskCompletesUnnotifiedAndIsReleasedOnTheOwnerThread) {
    boost::shared_ptr<GateTask> running = make<GateTask>("running");
    KDThread* releasedOn = nullptr;
    // Records which thread runs the task's destructor.
    running->onDestroyed = [&releasedOn] { releasedOn = kdThreadSelf(); };
    manager->schedule(running, 0);
    ASSERT_TRUE(running->waitUntilRunning());
    // The task is running and cannot be stopped, so it completes its run without a notification.
    manager->cancel(running);
    boost::weak_ptr<GateTask> watched = running;
    boost::shared_ptr<ProbeTask> marker = scheduled("marker", 0);
    running->open();
    // After this the manager holds the only reference, so the destructor runs where the manager
    // releases it.
    running.reset();
    ASSERT_TRUE(pumpUntilNotified(marker));

    EXPECT_EQ((Names{"running", "marker"}), journal.read("run"));
    EXPECT_EQ(Names{"marker"}, journal.read("finished"));
    EXPECT_TRUE(watched.expired());
    // The last reference was dropped on this thread during pumping, not on the worker.
    EXPECT_EQ(kdThreadSelf(), releasedOn);
}

TEST_F(TaskManagerTest, WaitForAQueuedTaskRunsEverythingAheadOfIt) {
    scheduled("ahead", 1);
    boost::shared_ptr<ProbeTask> waited = scheduled("waited", 0);
    boost::shared_ptr<ProbeTask> behind = scheduled("behind", 0);
    // With notify false, wait() returns once waited has run; ahead, at priority 1, runs before it.
    manager->wait(waited, false);
    const Names runs = journal.read("run");
    // Behind may or may not have run by now, so only the first two runs are checked.
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ((Names{"ahead", "waited"}), Names(runs.begin(), runs.begin() + 2));

    ASSERT_TRUE(pumpUntilNotified(behind));
    EXPECT_EQ((Names{"ahead", "behind"}), journal.read("finished"));
    // Waited gets no notification, even later, while ahead and behind are notified by pumping.
    EXPECT_EQ(0, waited->finishedCount);
}

TEST_F(TaskManagerTest, WaitWithNotifyOnAFinishedTaskNotifiesExactlyOnceAndFreesItForScheduling) {
    boost::shared_ptr<ProbeTask> waited = scheduled("waited", 0);
    // The gate at -1000 starts only after waited has run, and waited's notification is still
    // pending.
    boost::shared_ptr<GateTask> blocker = runGate(-1000);
    manager->wait(waited, true);
    EXPECT_EQ(1, waited->finishedCount);
    EXPECT_EQ(kdThreadSelf(), waited->finishedThread);
    blocker->open();
    ASSERT_TRUE(pumpUntilNotified(blocker));
    // Pumping afterwards does not repeat the notification that wait() delivered.
    EXPECT_EQ(1, waited->finishedCount);

    // Notified once, waited may be scheduled again and runs a second time.
    manager->schedule(waited, 0);
    ASSERT_TRUE(pumpUntilNotified(waited, 2));
    EXPECT_EQ((Names{"waited", "gate", "waited"}), journal.read("run"));
}

TEST_F(TaskManagerTest, WaitForTheRunningTaskReturnsOnceItHasRun) {
    boost::shared_ptr<GateTask> running = runGate(1000);
    // The helper opens the gate while this thread is blocked in wait(), which then returns after
    // the run and notifies the task.
    Helper opener([&running] { running->open(); });
    manager->wait(running, true);
    EXPECT_EQ(1, running->finishedCount);
}

TEST_F(TaskManagerTest, CancellingOrWaitingForATaskTheManagerDoesNotHoldIsAnAssertion) {
    boost::shared_ptr<ProbeTask> neverScheduled = make("neverScheduled");
    // A task never scheduled has no state in the manager, so cancel and wait both assert.
    manager->cancel(neverScheduled);
    expectAssertion("state != nullptr");
    manager->wait(neverScheduled, true);
    expectAssertion("state != nullptr");

    boost::shared_ptr<Tasking::TaskManager> other = Tasking::TaskManager::create();
    // The other manager's worker is held by this gate, so queuedElsewhere stays queued there.
    boost::shared_ptr<GateTask> elsewhere = scheduled<GateTask>("elsewhere", 0, other.get());
    boost::shared_ptr<ProbeTask> queuedElsewhere = scheduled("queuedElsewhere", 0, other.get());
    manager->cancel(queuedElsewhere);
    expectAssertion("taskState->manager == this");
    manager->wait(queuedElsewhere, false);
    expectAssertion("taskState->manager == this");
    elsewhere->open();
    // Its own manager's wait() works and runs the task after the gate.
    other->wait(queuedElsewhere, false);
    EXPECT_EQ((Names{"elsewhere", "queuedElsewhere"}), journal.read("run"));

    boost::shared_ptr<ProbeTask> notified = scheduled("notified", 0);
    ASSERT_TRUE(pumpUntilNotified(notified));
    // A notified task is neither queued nor awaiting notification, so cancel asserts; wait asserts
    // and does not notify again.
    manager->cancel(notified);
    expectAssertion("queued || finished");
    manager->wait(notified, true);
    expectAssertion("queued");
    EXPECT_EQ(1, notified->finishedCount);
}

TEST_F(TaskManagerTest, SchedulingATaskSomeManagerStillHoldsIsRefusedAndChangesNothing) {
    const std::string refused = "a task may be scheduled again only after its notification";
    boost::shared_ptr<Tasking::TaskManager> other = Tasking::TaskManager::create();
    // Gate at 1000 is running; task is queued behind it.
    boost::shared_ptr<GateTask> running = runGate(1000);
    boost::shared_ptr<ProbeTask> task = scheduled("task", 0);
    // Refused while running, while queued, and from another manager alike.
    manager->schedule(running, 0);
    expectAssertion(refused);
    manager->schedule(task, 5);
    expectAssertion(refused);
    other->schedule(task, 0);
    expectAssertion(refused);

    running->open();
    // Once this gate runs, the task has run and waits for its notification.
    boost::shared_ptr<GateTask> later = runGate(-1000);
    manager->schedule(task, 0);
    expectAssertion(refused);
    other->schedule(task, 0);
    expectAssertion(refused);
    later->open();

    // Notified, it may go again, even from its own onFinished().
    task->onFinishedHook = [this, &task] {
        if (task->finishedCount == 1) {
            // Scheduling inside the first notification is accepted, giving the second run.
            manager->schedule(task, 0);
        }
    };
    ASSERT_TRUE(pumpUntilNotified(task, 2));
    // Now notified twice, the task is accepted by the other manager too.
    other->schedule(task, 0);
    ASSERT_TRUE(pumpUntilNotified(task, 3));
    EXPECT_EQ((Names{"gate", "task", "gate", "task", "task"}), journal.read("run"));
    // The last run was on the other manager's worker, not on this manager's worker.
    EXPECT_NE(running->runThread, task->runThread);
}

TEST_F(TaskManagerTest, ManagerWhoseWorkerCouldNotStartRefusesWorkInsteadOfBlocking) {
    // Thread creation is refused only around create(), so only this manager lacks its worker.
    pal::setThreadCreationRefused(true);
    boost::shared_ptr<Tasking::TaskManager> broken = Tasking::TaskManager::create();
    pal::setThreadCreationRefused(false);
    expectAssertion("workerThread != nullptr");
    EXPECT_EQ(1, countLogLines("TaskManager: cannot start the worker thread"));

    boost::shared_ptr<ProbeTask> task = make("task");
    broken->schedule(task, 0);
    expectAssertion("workerThread != nullptr");
    broken->wait(task, true);
    expectAssertion("workerThread != nullptr");
    // Toggling the mode on the broken manager raises no assertion.
    broken->enableLowProirityMode();
    broken->disableLowPriorityMode();
    broken.reset();
    // The refused schedule kept no reference to the task.
    EXPECT_EQ(1, task.use_count());

    // Refused, the task was never held: a working manager takes it.
    manager->schedule(task, 0);
    ASSERT_TRUE(pumpUntilNotified(task));
    EXPECT_EQ(Names{"task"}, journal.read("finished"));
}

TEST_F(TaskManagerTest, WaitingForACancelledRunningTaskIsAnAssertionAndReturns) {
    boost::shared_ptr<GateTask> running = runGate(1000);
    manager->cancel(running);
    // wait() on a cancelled running task asserts and returns at once instead of blocking for the
    // run.
    manager->wait(running, true);
    expectAssertion("!currentTaskAborted");
    running->open();
    boost::shared_ptr<ProbeTask> marker = scheduled("marker", 0);
    ASSERT_TRUE(pumpUntilNotified(marker));
    // The cancelled task ran to its end but was never notified.
    EXPECT_EQ(0, running->finishedCount);
}

TEST_F(TaskManagerTest, DestroyedManagerRunsAndNotifiesNothingMore) {
    // Events of a dead manager would land here.
    kdInstallCallback(&countUserEvent, KD_EVENT_USER, nullptr);
    userEventsWithoutBinding = 0;
    // Holds the queued task back whenever the worker gets free, so that it is
    // still queued when the destruction begins.
    manager->enableLowProirityMode();
    // Priority 2 and 1 run in this mode; earlier runs first, then the gate holds the worker.
    boost::shared_ptr<ProbeTask> earlier = scheduled("earlier", 2);
    boost::shared_ptr<GateTask> running = scheduled<GateTask>("running", 1);
    ASSERT_TRUE(running->waitUntilRunning());
    // With no notification outstanding, the running task's end posts one,
    // which must not outlive the manager.
    ASSERT_TRUE(pumpUntilNotified(earlier));
    // Only a weak pointer is kept, so the manager holds the sole reference to the queued task.
    const boost::weak_ptr<ProbeTask> queued = scheduled("queued", 0);

    // The gate opens from another thread while the manager's destruction is under way on this one.
    Helper opener([&running] { running->open(); });
    manager.reset();
    pump();

    EXPECT_EQ((Names{"earlier", "running"}), journal.read("run"));
    EXPECT_EQ(Names{"earlier"}, journal.read("finished"));
    // The queued task was released without running, and the gate's end posted no notification that
    // reached the unbound callback.
    EXPECT_TRUE(queued.expired());
    EXPECT_EQ(1, running.use_count());
    EXPECT_EQ(0, userEventsWithoutBinding);
    // Removes the counting callback, so later tests are not affected.
    kdInstallCallback(nullptr, KD_EVENT_USER, nullptr);
}

TEST_F(TaskManagerTest, ManagerDestroyedInANotificationNotifiesNoMore) {
    boost::shared_ptr<ProbeTask> first = scheduled("first", 0);
    boost::shared_ptr<ProbeTask> second = scheduled("second", 0);
    boost::shared_ptr<ProbeTask> last = scheduled("last", 0);
    // All three run; first's notification destroys the manager from within the pump.
    manager->wait(last, false);
    first->onFinishedHook = [this] { manager.reset(); };
    ASSERT_TRUE(pumpUntil("the manager's destruction in the first notification", [this] { return !manager; },
                          kRealPeerLimit));
    pump();
    EXPECT_EQ(Names{"first"}, journal.read("finished"));
    // Second was released by the destroyed manager and never notified.
    EXPECT_EQ(1, second.use_count());
}

TEST_F(TaskManagerTest, ProcessWideManagerOutlivesSeparateOnesAndRunsTasksUntilPlatformShutdown) {
    // The process-wide instance is separate from the test's manager and outlives its reset.
    Tasking::TaskManager* shared = Tasking::TaskManager::getInstance();
    manager.reset();
    EXPECT_EQ(shared, Tasking::TaskManager::getInstance());
    boost::shared_ptr<ProbeTask> task = scheduled("task", 0, shared);
    ASSERT_TRUE(pumpUntilNotified(task));

    shared->enableLowProirityMode();
    // Priority 1 runs in the mode; queued, at 0, is held back.
    boost::shared_ptr<GateTask> running = scheduled<GateTask>("running", 1, shared);
    boost::shared_ptr<ProbeTask> queued = scheduled("queued", 0, shared);
    ASSERT_TRUE(running->waitUntilRunning());
    Helper opener([&running] { running->open(); });
    // Shutdown lets the running gate finish, opened by the helper, but runs and notifies nothing
    // more, and releases the queued task.
    shutdownPal();
    EXPECT_EQ(Names{"task"}, journal.read("finished"));
    EXPECT_EQ((Names{"task", "running"}), journal.read("run"));
    EXPECT_EQ(1, queued.use_count());
}
