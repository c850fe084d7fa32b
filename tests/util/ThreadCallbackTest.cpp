// SPDX-License-Identifier: Apache-2.0
#include <boost/make_shared.hpp>
#include <boost/scoped_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <vector>

#include "support/PalTest.h"
#include "util/ThreadCallback.h"

namespace {

// A shared pointer keeps a context alive. The weak pointers in Watched only observe it, so a test
// can check that each context was freed without holding it itself.
typedef boost::shared_ptr<Util::ThreadCallback::Context> Context;
typedef std::vector<boost::weak_ptr<Util::ThreadCallback::Context> > Watched;

// The number lets the receiver check the order in which the calls arrive.
class NumberContext : public Util::ThreadCallback::Context {
public:
    explicit NumberContext(int number) : number(number) {}
    int number;
};

std::vector<Context> numberedContexts(int count) {
    std::vector<Context> contexts;
    for (int i = 0; i < count; ++i) {
        contexts.push_back(boost::make_shared<NumberContext>(i));
    }
    return contexts;
}

// Receives the calls and remembers where and with what they ran.
class Receiver {
public:
    // The ThreadCallback is created on the test's own thread. The first test expects getThread()
    // to report that thread as the owner.
    Receiver() : threadCallback(new Util::ThreadCallback()) {}

    // The bound function holds a raw this, so the Receiver must outlive every call still queued
    // for it.
    Util::ThreadCallback::Function function() {
        return Util::ThreadCallback::Function::make<Receiver, &Receiver::onCall>(this);
    }

    // For each call, three things are recorded at the same index: the raw pointer, the number, and
    // the thread. The number is -1 for a null context or one of another type.
    void onCall(Context context) {
        contexts.push_back(context.get());
        // Read now: the call releases its context, so the pointer above is only an identity.
        const NumberContext* numbered = dynamic_cast<const NumberContext*>(context.get());
        numbers.push_back(numbered != nullptr ? numbered->number : -1);
        threads.push_back(kdThreadSelf());
        // This destroys the ThreadCallback from inside one of its own calls. The last test expects
        // the calls still queued to be dropped.
        if (destroyOnCall) {
            threadCallback.reset();
        }
    }

    // Posts the contexts from a thread of its own; only the posted calls keep them.
    Watched postFromWorker(std::vector<Context> posted) {
        // The weak pointers are taken before the swap, so they watch the very objects handed over.
        // After the swap, pending owns them and the argument holds pending's old, empty contents.
        const Watched watched(posted.begin(), posted.end());
        pending.swap(posted);
        KDThread* worker = kdThreadCreate(nullptr, &Receiver::postPending, this);
        EXPECT_NE(nullptr, worker);
        // Joining waits until every post is done. The test then sees only queued calls, and none
        // still being posted.
        kdThreadJoin(worker, nullptr);
        return watched;
    }

    boost::scoped_ptr<Util::ThreadCallback> threadCallback;
    std::vector<Util::ThreadCallback::Context*> contexts;
    std::vector<int> numbers;
    std::vector<KDThread*> threads;
    bool destroyOnCall = false;
    KDThread* postedFrom = nullptr;

private:
    // This runs on the worker thread. Posting from there makes the owner and the calling thread
    // differ, so each call must be queued.
    static void* postPending(void* self) {
        Receiver* receiver = static_cast<Receiver*>(self);
        receiver->postedFrom = kdThreadSelf();
        for (const Context& context : receiver->pending) {
            receiver->threadCallback->asyncPerformIfDifferentThread(receiver->function(), context);
        }
        // Once cleared, only the queued calls keep the contexts alive. Their expiry then shows
        // whether the calls released them.
        receiver->pending.clear();
        return nullptr;
    }

    std::vector<Context> pending;
};

// An empty list counts as all expired.
bool allExpired(const Watched& watched) {
    for (const auto& context : watched) {
        if (!context.expired()) {
            return false;
        }
    }
    return true;
}

class ThreadCallbackTest : public PalTest {};

}  // namespace

// Posted from the owner's thread, the call runs inside asyncPerformIfDifferentThread and is
// recorded before it returns.
TEST_F(ThreadCallbackTest, CallOnTheOwnerThreadRunsBeforeReturning) {
    Receiver receiver;
    Context context = boost::make_shared<NumberContext>(1);
    receiver.threadCallback->asyncPerformIfDifferentThread(receiver.function(), context);
    ASSERT_EQ(1u, receiver.contexts.size());
    EXPECT_EQ(context.get(), receiver.contexts[0]);
    EXPECT_EQ(kdThreadSelf(), receiver.threads[0]);
    EXPECT_EQ(kdThreadSelf(), receiver.threadCallback->getThread());
}

TEST_F(ThreadCallbackTest, CallsFromAWorkerRunLaterOnTheOwnerInPostingOrderAndReleaseTheirContexts) {
    Receiver receiver;
    std::vector<Context> posted = numberedContexts(50);
    // A null context is posted last, to check that it is passed through as null and lands at index
    // 50.
    posted.push_back(Context());
    const Watched watched = receiver.postFromWorker(posted);
    // This drops the test's own references, so after the calls only expired pointers should
    // remain.
    posted.clear();
    EXPECT_TRUE(receiver.contexts.empty());
    EXPECT_NE(kdThreadSelf(), receiver.postedFrom);

    // The calls are expected only after pump() has run on this thread. They arrive in posting
    // order, and each one ran on this thread.
    pump();
    ASSERT_EQ(51u, receiver.contexts.size());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(i, receiver.numbers[i]);
        EXPECT_EQ(kdThreadSelf(), receiver.threads[i]);
    }
    EXPECT_EQ(nullptr, receiver.contexts[50]);
    EXPECT_TRUE(allExpired(watched));
}

int gLeftoverEvents = 0;
void countLeftoverEvent(const KDEvent*) {
    ++gLeftoverEvents;
}

TEST_F(ThreadCallbackTest, DestroyedWithCallsQueuedRunsNothingAndFreesTheirContexts) {
    Receiver receiver;
    const Watched watched = receiver.postFromWorker(numberedContexts(3));
    EXPECT_FALSE(watched[0].expired());
    // The address is kept only as a value, to bind callbacks to it after the object is gone.
    void* oldAddress = receiver.threadCallback.get();
    receiver.threadCallback.reset();
    EXPECT_TRUE(allExpired(watched));
    // Whatever is bound to the old address next (a new object may well get it) or as the fallback
    // must never see the old events.
    gLeftoverEvents = 0;
    // One callback is bound for user events carrying the old address and one for events carrying
    // no address. Any event the destroyed object left queued would then be counted.
    kdInstallCallback(&countLeftoverEvent, KD_EVENT_USER, oldAddress);
    kdInstallCallback(&countLeftoverEvent, KD_EVENT_USER, nullptr);
    pump();
    // Unbinding both callbacks keeps later tests from counting events here.
    kdInstallCallback(nullptr, KD_EVENT_USER, oldAddress);
    kdInstallCallback(nullptr, KD_EVENT_USER, nullptr);
    EXPECT_EQ(0, gLeftoverEvents);
    EXPECT_TRUE(receiver.contexts.empty());
}

TEST_F(ThreadCallbackTest, CallMayDestroyItsThreadCallbackAndTheRestIsDropped) {
    Receiver receiver;
    receiver.destroyOnCall = true;
    const Watched watched = receiver.postFromWorker(numberedContexts(3));
    pump();
    // Only the first of the three calls ran. It destroyed the ThreadCallback, and the other two
    // calls were dropped with their contexts freed.
    EXPECT_EQ(1u, receiver.contexts.size());
    EXPECT_EQ(nullptr, receiver.threadCallback.get());
    EXPECT_TRUE(allExpired(watched));
}
