// SPDX-License-Identifier: Apache-2.0
#include "TaskPool.h"

#include <boost/make_shared.hpp>

#include "ChaosServer.h"
#include "network/NetworkManager.h"
#include "network/NetworkTaskBasicRetryPolicy.h"

namespace {

// The range of script.pick(PolicyCount). DefaultPolicy means the manager's own default. Through a
// holder, FewQuickRetries also falls to the holder's plain submit.
enum Policy {
    DefaultPolicy,
    SingleAttempt,
    FewQuickRetries,
    EndlessRetries,
    RetriesWithTimeout,
    PolicyCount
};

Network::NetworkManager* manager() {
    return Network::NetworkManager::getInstance();
}

}  // namespace

// Until setHost runs, the shared URL is empty. Both vectors start with kSlots null entries.
TaskPool::TaskPool(InvariantReport& report)
    : report(report), url(boost::make_shared<std::string>()), slots(kSlots), holders(kSlots) {}

TaskPool::~TaskPool() {
    releaseAll();
}

void TaskPool::setHost(const std::string& host) {
    *url = host + ChaosServer::kTaskPath;
}

void TaskPool::submit(ByteScript& script) {
    // Every setting is read before the slot check, so each submit step reads the same number of
    // script bytes whatever the pool holds.
    const int slot = script.pick(kSlots);
    ChaosTask::Settings settings;
    settings.priority = script.pick(4);
    settings.byParts = script.chance(2);
    // About one task in six starts not ready and waits for makeReady or readyAll.
    settings.ready = !script.chance(6);
    settings.reentry = static_cast<ChaosTask::Reentry>(script.pick(ChaosTask::ReentryCount));
    settings.url = url;
    const int policy = script.pick(PolicyCount);
    const bool held = script.chance(3);
    // A taken slot is left untouched; the settings just read are discarded.
    if (!slots[slot]) {
        submitInto(slot, settings, policy, held);
    }
}

void TaskPool::submitInto(int slot, const ChaosTask::Settings& settings, int policy, bool held) {
    boost::shared_ptr<ChaosTask> task = boost::make_shared<ChaosTask>(
        settings, [this](ChaosTask& which, ChaosTask::Reentry reentry) { onReentry(which, reentry); },
        report);
    slots[slot] = task;
    // Any holder left from the slot's previous task is destroyed here, so holders[slot] is
    // non-null only for a held task.
    holders[slot].reset();
    if (held) {
        submitThroughHolder(slot, task, policy);
        return;
    }
    switch (policy) {
        case SingleAttempt:
            manager()->submit(task, boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(500, 1, false));
            break;
        case FewQuickRetries:
            manager()->submit(task, boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(200, 3, false));
            break;
        case EndlessRetries:
            manager()->submit(task,
                              boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(1000, -1, false));
            break;
        case RetriesWithTimeout:
            manager()->submit(task, boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(700, 4, true));
            break;
        default:
            manager()->submit(task);
            break;
    }
}

void TaskPool::submitThroughHolder(int slot, const boost::shared_ptr<ChaosTask>& task, int policy) {
    holders[slot].reset(new Network::NetworkTaskHolder());
    Network::NetworkTaskHolder* holder = holders[slot].get();
    // The hook captures the raw holder pointer. It reaches a live holder only while holders[slot]
    // still owns it.
    task->setFinalHook([holder] { holder->onFinished(); });
    switch (policy) {
        case SingleAttempt:
            holder->submitNoRetries(task);
            break;
        case EndlessRetries:
            holder->submitInfRetries(task);
            break;
        case RetriesWithTimeout:
            holder->submit(task, boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(700, 4, true));
            break;
        default:
            holder->submit(task);
            break;
    }
}

void TaskPool::cancel(ByteScript& script) {
    cancelSlot(script.pick(kSlots));
}

void TaskPool::cancelSlot(int slot) {
    boost::shared_ptr<ChaosTask> task = slots[slot];
    // Repeat calls do nothing: empty or already cancelled slots are skipped.
    if (!task || task->isCancelled()) {
        return;
    }
    // Marked first, so any callback the manager still makes is refused by the task's admit check
    // and reported as a breach.
    task->markCancelled();
    if (!holders[slot]) {
        manager()->cancel(task);
    } else if (holders[slot]->isWorking()) {
        holders[slot]->cancel();
    }
}

void TaskPool::release(ByteScript& script) {
    const int slot = script.pick(kSlots);
    // Cancelled before the pool drops its references to the task and its holder.
    cancelSlot(slot);
    slots[slot].reset();
    holders[slot].reset();
}

void TaskPool::makeReady(ByteScript& script) {
    const int slot = script.pick(kSlots);
    if (slots[slot]) {
        slots[slot]->setReady(true);
    }
}

void TaskPool::readyAll() {
    for (const boost::shared_ptr<ChaosTask>& task : slots) {
        if (task) {
            task->setReady(true);
        }
    }
}

// Counts the tasks still expected to hear a final callback.
int TaskPool::unfinishedCount() const {
    int count = 0;
    for (const boost::shared_ptr<ChaosTask>& task : slots) {
        if (task && !task->isCancelled() && !task->hasFinished()) {
            ++count;
        }
    }
    return count;
}

void TaskPool::releaseAll() {
    // Run by the destructor. A cancelled or finished task refuses its callbacks in admit before
    // reenterIf, so a task the manager still holds never reaches onReentry of a pool that is gone.
    for (int slot = 0; slot < kSlots; ++slot) {
        cancelSlot(slot);
        slots[slot].reset();
        holders[slot].reset();
    }
}

std::size_t TaskPool::bufferedBytes() const {
    std::size_t total = 0;
    for (const boost::shared_ptr<ChaosTask>& task : slots) {
        total += task ? task->bufferedBytes() : 0;
    }
    return total;
}

void TaskPool::onReentry(ChaosTask& task, ChaosTask::Reentry reentry) {
    // Acts only for a task still in a slot. A task already released or replaced returns -1 and is
    // ignored.
    const int slot = slotOf(task);
    if (slot < 0) {
        return;
    }
    switch (reentry) {
        case ChaosTask::CancelOnResponse:
        case ChaosTask::CancelOnBytes:
        case ChaosTask::CancelOnRetry:
            cancelSlot(slot);
            break;
        case ChaosTask::ReleaseOnFinish:
            cancelSlot(slot);
            // The task survives losing the slot's reference, because reenterIf holds its own
            // shared pointer until this hook returns.
            slots[slot].reset();
            break;
        case ChaosTask::SubmitOnFinish: {
            // A finished task frees its slot for the follow-up it asks for.
            slots[slot].reset();
            // Default settings: priority 1, ready, no re-entry. With a single attempt, the
            // follow-up cannot chain another follow-up.
            ChaosTask::Settings followUp;
            followUp.url = url;
            submitInto(slot, followUp, SingleAttempt, false);
            break;
        }
        default:
            break;
    }
}

int TaskPool::slotOf(const ChaosTask& task) const {
    for (int slot = 0; slot < kSlots; ++slot) {
        // Compared by address, because the hook passes the task by reference rather than as its
        // shared pointer.
        if (slots[slot].get() == &task) {
            return slot;
        }
    }
    return -1;
}
