// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <KD/kd.h>
#include <KD/kdext.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/BoundedWaits.h"
#include "support/Signal.h"
#include "tasking/Task.h"

typedef std::vector<std::string> Names;

// The names of the tasks that ran ("run", on the worker) and were notified
// ("finished", on the owner), in order; any thread.
class Journal {
public:
    void add(const std::string& kind, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        entries[kind].push_back(name);
    }
    Names read(const std::string& kind) const {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = entries.find(kind);
        return found == entries.end() ? Names() : found->second;
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, Names> entries;
};

// Journals its run and notification and remembers the threads, the worker's
// scheduling class during the run, and the count of notifications.
class ProbeTask : public Tasking::Task {
public:
    ProbeTask(Journal& journal, const std::string& name) : journal(journal), name(name) {}
    ~ProbeTask() override {
        if (onDestroyed) {
            onDestroyed();
        }
    }

    void run() override {
        runThread = kdThreadSelf();
        kdThreadGetSchedParamZVR(runThread, &runPolicy, &runParam);
        journal.add("run", name);
    }
    void onFinished() override {
        finishedThread = kdThreadSelf();
        ++finishedCount;
        journal.add("finished", name);
        if (onFinishedHook) {
            onFinishedHook();
        }
    }

    Journal& journal;
    const std::string name;
    KDThread* runThread = nullptr;
    KDThread* finishedThread = nullptr;
    KDint runPolicy = -1;
    KDint runParam = -1;
    int finishedCount = 0;
    std::function<void()> onFinishedHook;
    std::function<void()> onDestroyed;
};

// A task whose run() holds the worker until the test opens it, so that the
// test decides what is queued, running or finished.
class GateTask : public ProbeTask {
public:
    using ProbeTask::ProbeTask;

    // A gate the test never opens lets the worker go after the limit, so
    // that the failing test still ends.
    void run() override {
        ProbeTask::run();
        started.raise();
        if (!opened.waitRaised()) {
            ADD_FAILURE() << "the gate \"" << name << "\" was never opened";
        }
    }
    [[nodiscard]] ::testing::AssertionResult waitUntilRunning() {
        if (started.waitRaised()) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the gate \"" << name << "\" never ran";
    }
    void open() { opened.raise(); }

private:
    Signal started;
    Signal opened;
};

// Pumps the calling thread's events until the task's notification.
[[nodiscard]] inline ::testing::AssertionResult pumpUntilNotified(const boost::shared_ptr<ProbeTask>& task,
                                                                  int count = 1) {
    return pumpUntil(
        "notification " + std::to_string(count) + " of \"" + task->name + "\"",
        [&task, count] { return task->finishedCount >= count; }, kRealPeerLimit);
}

// A thread of the test's own, joined when the object goes.
class Helper {
public:
    explicit Helper(std::function<void()> body) : body(std::move(body)) {
        thread = kdThreadCreate(nullptr, &Helper::start, this);
    }
    ~Helper() { kdThreadJoin(thread, nullptr); }

private:
    static void* start(void* self) {
        static_cast<Helper*>(self)->body();
        return nullptr;
    }

    std::function<void()> body;
    KDThread* thread;
};
