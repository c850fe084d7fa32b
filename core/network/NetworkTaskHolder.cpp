// SPDX-License-Identifier: Apache-2.0
#include "network/NetworkTaskHolder.h"

#include <KD/kd.h>

#include <boost/make_shared.hpp>

#include "network/NetworkManager.h"
#include "network/NetworkTaskBasicRetryPolicy.h"

namespace Network {

namespace {

// 1 s between attempts. 1 means a single attempt and -1 means no limit, as
// NetworkTaskBasicRetryPolicy reads them.
const int kRetryInterval = 1000;
const int kNoRetries = 1;
const int kInfiniteRetries = -1;

}  // namespace

NetworkTaskHolder::~NetworkTaskHolder() {
    // Withdraws a task still held, so none of its callbacks reach an owner that is gone.
    if (task) {
        cancel();
    }
}

void NetworkTaskHolder::submit(const boost::shared_ptr<NetworkTask>& newTask) {
    KD_ASSERT(!task);
    // If the assertion is compiled out, a second submit is ignored and the first task stays held.
    if (task) {
        return;
    }
    task = newTask;
    NetworkManager::getInstance()->submit(newTask);
}

void NetworkTaskHolder::submit(const boost::shared_ptr<NetworkTask>& newTask,
                               const boost::shared_ptr<NetworkTaskRetryPolicy>& retryPolicy) {
    KD_ASSERT(!task);
    if (task) {
        return;
    }
    task = newTask;
    NetworkManager::getInstance()->submit(newTask, retryPolicy);
}

void NetworkTaskHolder::submitNoRetries(const boost::shared_ptr<NetworkTask>& newTask) {
    // A single attempt with no overall task timeout.
    submit(newTask, boost::make_shared<NetworkTaskBasicRetryPolicy>(kRetryInterval, kNoRetries, false));
}

void NetworkTaskHolder::submitInfRetries(const boost::shared_ptr<NetworkTask>& newTask) {
    // No limit, so the waits grow with backoff; there is no overall task timeout.
    submit(newTask, boost::make_shared<NetworkTaskBasicRetryPolicy>(kRetryInterval, kInfiniteRetries, false));
}

void NetworkTaskHolder::cancel() {
    KD_ASSERT(task);
    if (!task) {
        return;
    }
    boost::shared_ptr<NetworkTask> cancelled;
    // The holder is already empty, and isWorking() false, by the time the manager is called.
    cancelled.swap(task);
    NetworkManager::getInstance()->cancel(cancelled);
}

// The task may have finished offline and be queued to run again; a holder
// that lets it go must withdraw it, or that run would reach a gone owner.
void NetworkTaskHolder::onFinished() {
    KD_ASSERT(task != __null);
    boost::shared_ptr<NetworkTask> finished;
    // Emptied first; the manager accepts cancel() after completion and from inside onFinished, so
    // this works from the task's own callback.
    finished.swap(task);
    // An already empty holder, possible only when the assertion is compiled out, does nothing.
    if (finished) {
        NetworkManager::getInstance()->cancel(finished);
    }
}

}  // namespace Network
