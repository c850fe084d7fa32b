// SPDX-License-Identifier: Apache-2.0
#include <boost/make_shared.hpp>

#include "support/PalTest.h"
#include "tasking/TaskHolder.h"
#include "tasking/TaskManager.h"
#include "tasking/TaskProbes.h"
#include "util/Singleton.h"

namespace {

// A service made before the task manager, so that the singleton store
// deletes it, and its holders, after the manager.
class EarlyService : public Util::Singleton<EarlyService> {
public:
    // The first holder takes true, the flag under which these tests see a destroyed holder drop
    // its queued task unrun; the second takes false, under which destruction otherwise waits for
    // the task to run.
    EarlyService() : cancelling(true), waiting(false) {}

    Tasking::TaskHolder cancelling;
    Tasking::TaskHolder waiting;
};

class TaskHolderTest : public PalTest {
protected:
    boost::shared_ptr<ProbeTask> probe(const std::string& name) {
        return boost::make_shared<ProbeTask>(journal, name);
    }
    // Tells the holder when it is done, as holders expect of their tasks.
    boost::shared_ptr<ProbeTask> held(const std::string& name, Tasking::TaskHolder& holder) {
        boost::shared_ptr<ProbeTask> task = probe(name);
        // The lambda keeps a reference to the holder, so the holder has to outlive every
        // notification of this task.
        task->onFinishedHook = [&holder] { holder.onFinished(); };
        return task;
    }
    boost::shared_ptr<GateTask> occupyWorker() {
        boost::shared_ptr<GateTask> blocker = boost::make_shared<GateTask>(journal, "gate");
        // Priority 1000 puts the gate ahead of whatever the test schedules next on the shared
        // manager, so those tasks stay queued until the gate opens.
        Tasking::TaskManager::getInstance()->schedule(blocker, 1000);
        EXPECT_TRUE(blocker->waitUntilRunning());
        return blocker;
    }

    Journal journal;
};

}  // namespace

TEST_F(TaskHolderTest, NotificationEmptiesTheHolderWhetherPumpedOrWaitedFor) {
    Tasking::TaskHolder holder(true);
    boost::shared_ptr<ProbeTask> task = held("task", holder);
    // Once pumping delivers this notification, the holder must be empty again, or the second
    // submit of the same task would assert.
    holder.submit(task, 0);
    ASSERT_TRUE(pumpUntilNotified(task));
    // The same task goes in again, and wait() runs and notifies it.
    holder.submit(task, 0);
    holder.wait();
    // A count of 2 right after wait() shows that wait() itself delivered the second notification,
    // on this thread.
    EXPECT_EQ(2, task->finishedCount);
    holder.submit(held("next", holder), 0);
    holder.wait();
    EXPECT_EQ((Names{"task", "task", "next"}), journal.read("finished"));
}

TEST_F(TaskHolderTest, CancelledOrDestroyedWithCancelOnDestroyRunsNothing) {
    // With the worker held by the gate, both probes are still queued when one is cancelled and the
    // other's holder is destroyed.
    boost::shared_ptr<GateTask> blocker = occupyWorker();
    boost::shared_ptr<ProbeTask> cancelled = probe("cancelled");
    boost::shared_ptr<ProbeTask> dropped = probe("dropped");
    Tasking::TaskHolder keeper(false);
    keeper.submit(cancelled, 0);
    keeper.cancel();
    {
        Tasking::TaskHolder holder(true);
        holder.submit(dropped, 0);
    }
    blocker->open();
    ASSERT_TRUE(pumpUntilNotified(blocker));
    EXPECT_EQ(Names{"gate"}, journal.read("run"));
    // A use count of 1 means only the test's pointer is left: neither the manager nor a holder
    // kept the task.
    EXPECT_EQ(1, cancelled.use_count());
    EXPECT_EQ(1, dropped.use_count());
}

TEST_F(TaskHolderTest, DestroyedWithoutCancelOnDestroyBlocksUntilTheTaskRan) {
    boost::shared_ptr<GateTask> blocker = occupyWorker();
    boost::shared_ptr<ProbeTask> task = probe("task");
    Signal destroying;
    // The gate opens only once the holder's destruction is about to begin, so a destructor that
    // did not block would return before the task ran.
    Helper opener([&] {
        EXPECT_TRUE(destroying.waitRaised()) << "the holder was never destroyed";
        blocker->open();
    });
    {
        Tasking::TaskHolder holder(false);
        holder.submit(task, 0);
        destroying.raise();
    }
    // Both names are present as soon as the block ends, so the destructor returned only after the
    // worker had run the task.
    EXPECT_EQ((Names{"gate", "task"}), journal.read("run"));
    ASSERT_TRUE(pumpUntilNotified(blocker));
    pump();
    // Destruction waited for the run, but no notification follows, even after pumping.
    EXPECT_EQ(0, task->finishedCount);
    EXPECT_EQ(1, task.use_count());
}

TEST_F(TaskHolderTest, UseWithoutATaskOrSubmittingASecondIsAnAssertion) {
    Tasking::TaskHolder holder(true);
    holder.cancel();
    // Each of cancel(), wait() and onFinished() on an empty holder must raise an assertion naming
    // "task".
    expectAssertion("task");
    holder.wait();
    expectAssertion("task");
    holder.onFinished();
    expectAssertion("task");

    boost::shared_ptr<GateTask> blocker = occupyWorker();
    holder.submit(probe("first"), 0);
    holder.submit(probe("second"), 0);
    // The second submit is refused while the first task is still held and queued behind the gate.
    expectAssertion("!task");
    blocker->open();
}

TEST_F(TaskHolderTest, HoldersOutlivingTheManagerAtShutdownDoNothing) {
    // Created before the manager is first requested in this test, so the singleton store destroys
    // it after the manager.
    EarlyService* service = EarlyService::getInstance();
    // Held back, so both tasks are still queued when the platform shuts down.
    Tasking::TaskManager::getInstance()->enableLowProirityMode();
    boost::shared_ptr<ProbeTask> cancelled = probe("cancelled");
    boost::shared_ptr<ProbeTask> waited = probe("waited");
    service->cancelling.submit(cancelled, 0);
    service->waiting.submit(waited, 0);

    shutdownPal();

    EXPECT_EQ(nullptr, EarlyService::getExistingInstance());
    // No such log line shows that the holders' destructors, running after the manager is gone, did
    // not ask for a new manager.
    EXPECT_EQ(0, countLogLines("adding singleton when isDestroying"));
    EXPECT_TRUE(journal.read("run").empty());
    // Neither task ran, and no reference to either remains after shutdown.
    EXPECT_EQ(1, cancelled.use_count());
    EXPECT_EQ(1, waited.use_count());
}
