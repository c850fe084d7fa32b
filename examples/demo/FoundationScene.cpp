// SPDX-License-Identifier: Apache-2.0
// Foundations: singletons created on first use, a periodic timer, and a call
// made on a worker thread that arrives on the main thread.

#include <KD/kdext.h>
#include <mapcore/util/Singleton.h>
#include <mapcore/util/ThreadCallback.h>
#include <mapcore/util/Timer.h>

#include <boost/make_shared.hpp>
#include <boost/scoped_ptr.hpp>

#include "DemoScene.h"

namespace {

// 200 ms expressed in nanoseconds.
const long long kTickNs = 200ll * 1000000ll;
// After five ticks, about one second, the worker thread is started.
const int kTicks = 5;

// Three services that say when they come and go, to show the teardown order.
class TileCatalog : public Util::Singleton<TileCatalog> {
public:
    // Created on the first getInstance(); the messages in the constructor and destructor show the
    // order of creation and teardown.
    TileCatalog() { demo::say("singleton TileCatalog created"); }
    ~TileCatalog() override { demo::say("singleton TileCatalog destroyed"); }
};

class TileCache : public Util::Singleton<TileCache> {
public:
    TileCache() { demo::say("singleton TileCache created"); }
    ~TileCache() override { demo::say("singleton TileCache destroyed"); }
};

class TripJournal : public Util::Singleton<TripJournal> {
public:
    TripJournal() { demo::say("singleton TripJournal created"); }
    ~TripJournal() override { demo::say("singleton TripJournal destroyed"); }
};

// Carries the worker's result to the main thread; the shared pointer keeps it alive until onSum
// has read it.
class SumContext : public Util::ThreadCallback::Context {
public:
    explicit SumContext(long long sum) : sum(sum) {}
    long long sum;
};

// Main thread, apart from workerMain.
class FoundationScene : public DemoScene {
public:
    // The timer is bound to this object's onTick.
    FoundationScene()
        : ticker(callback<void (*)()>::make<FoundationScene, &FoundationScene::onTick>(this)),
          ticks(0),
          worker(nullptr) {}

    // Joining waits for workerMain, which still uses this object's mainThread, to finish before
    // the members go away.
    ~FoundationScene() override {
        if (worker != nullptr) {
            kdThreadJoin(worker, nullptr);
        }
    }

    void run(Done done) override {
        // Stored before the timer starts; onSum calls it to end the scene.
        finished = done;
        // The three instances are created here in this order.
        TileCatalog::getInstance();
        TileCache::getInstance();
        TripJournal::getInstance();
        demo::say("starting a periodic Util::Timer, every %lld ms", kTickNs / 1000000);
        ticker.start(Util::Timer::PeriodicAverage, kTickNs);
    }

private:
    void onTick() {
        ++ticks;
        demo::say("timer tick %d of %d", ticks, kTicks);
        if (ticks < kTicks) {
            return;
        }
        // Stops further ticks before the worker starts, so onTick does no more work.
        ticker.cancel();
        // Created on the main thread before the worker exists, so the worker always finds it set.
        mainThread.reset(new Util::ThreadCallback());
        demo::say("starting a worker thread that posts its result through Util::ThreadCallback");
        worker = kdThreadCreate(nullptr, &FoundationScene::workerMain, this);
    }

    static void* workerMain(void* argument) {
        FoundationScene* self = static_cast<FoundationScene*>(argument);
        long long sum = 0;
        // 1 + 2 + … + 1000000 = 500000500000, which fits in a long long.
        for (int i = 1; i <= 1000000; ++i) {
            sum += i;
        }
        demo::say("worker: computed %lld, posting it to the main thread (on main thread: %s)", sum,
                  kdThreadIsMainZVR() ? "yes" : "no");
        // Posts onSum with its context, to run later on the main thread.
        self->mainThread->asyncPerformIfDifferentThread(
            Util::ThreadCallback::Function::make<FoundationScene, &FoundationScene::onSum>(self),
            boost::make_shared<SumContext>(sum));
        return nullptr;
    }

    void onSum(boost::shared_ptr<Util::ThreadCallback::Context> context) {
        demo::say("received %lld (on main thread: %s)", static_cast<SumContext*>(context.get())->sum,
                  kdThreadIsMainZVR() ? "yes" : "no");
        // Called once, after the result has arrived on the main thread.
        finished();
    }

    Util::Timer ticker;
    int ticks;
    boost::scoped_ptr<Util::ThreadCallback> mainThread;
    KDThread* worker;
    Done finished;
};

// Registers during static initialisation with order 10.
DemoSceneRegistration<FoundationScene> registration("Foundations", 10);

}  // namespace
