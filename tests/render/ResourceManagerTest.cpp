// SPDX-License-Identifier: Apache-2.0
// The render resource manager on the main thread of a running platform
// layer: ready callbacks arrive through posted events, so pump() stands for
// the event loop between two frames.
#include <KD/kd.h>

#include <boost/make_shared.hpp>
#include <boost/scoped_ptr.hpp>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "render/Resource.h"
#include "render/ResourceDesc.h"
#include "render/ResourceFactory.h"
#include "render/ResourceManager.h"
#include "support/PalTest.h"

namespace {

using Render::ResourceDesc;

// Each step a test cares about (load, cache, clear, ready, frame) is appended here in order, and
// the tests compare it with an exact expected list, so any extra, missing or reordered step fails
// them.
typedef std::vector<std::string> Journal;

// The manager only hands the device on; the resources compare against this
// address.
char deviceToken;
// Taking the address of a char gives a unique, non-null pointer that is never dereferenced, so no
// real device has to be built for setDevice and the doCache check.
Render::API::GraphicsDevice* const kDevice = reinterpret_cast<Render::API::GraphicsDevice*>(&deviceToken);

// Each hook journals its step with the resource's name, which makes visible which resource the
// manager loaded, cached or cleared, and in what order.
class TestResource : public Render::Resource {
public:
    TestResource(const std::string& name, Journal& journal) : name(name), journal(journal) {}

    // Stays nullptr until doCache runs, then holds the device the manager passed in; the first
    // test expects it to equal kDevice.
    Render::API::GraphicsDevice* device = nullptr;

protected:
    void doLoad() override { journal.push_back("load " + name); }
    void doCache(Render::API::GraphicsDevice* cacheDevice) override {
        device = cacheDevice;
        journal.push_back("cache " + name);
    }
    void doClear(Render::API::GraphicsDevice*) override { journal.push_back("clear " + name); }

private:
    std::string name;
    // The journal is the fixture's first member, so it is destroyed after the factory, manager and
    // descriptors that write to it.
    Journal& journal;
};

// Names every resource after its descriptor and how many it made for it.
class TestFactory : public Render::ResourceFactory {
public:
    explicit TestFactory(Journal& journal) : journal(journal) {}

    // created is shared by all descriptors and is incremented before naming, so numbers run 1, 2,
    // 3 across the whole test: after "a#1" and "b#2", a re-created "a" becomes "a#3", and a
    // re-drawn "a" after removal becomes "a#2". operator[] gives an empty name for a descriptor
    // that makeDesc never registered.
    boost::shared_ptr<Render::Resource> create(const ResourceDesc* desc) override {
        ++created;
        return boost::make_shared<TestResource>(names[desc] + "#" + std::to_string(created), journal);
    }

    // Keyed by descriptor address and filled by makeDesc.
    std::map<const ResourceDesc*, std::string> names;
    int created = 0;

private:
    Journal& journal;
};

// Passed as userData to onReady; name is the label written as "ready <name>", which need not match
// the numbered resource name.
struct ReadyNote {
    Journal* journal;
    std::string name;
};

// The pointer given with the callback must still point to a live ReadyNote when the posted event
// is pumped.
void onReady(void* userData) {
    ReadyNote* note = static_cast<ReadyNote*>(userData);
    note->journal->push_back("ready " + note->name);
}

// A ready callback that hides the view, and the view's manager with it.
struct ManagerDestroyer {
    boost::scoped_ptr<Render::ResourceManager>* manager;
    Journal* journal;
};

// Resetting the scoped_ptr destroys the manager while it is still delivering ready callbacks; the
// test checks that no other callback runs after this.
void destroyManagerWhenReady(void* userData) {
    ManagerDestroyer* destroyer = static_cast<ManagerDestroyer*>(userData);
    destroyer->journal->push_back("ready, destroying the manager");
    destroyer->manager->reset();
}

class ResourceManagerTest : public PalTest {
protected:
    void SetUp() override {
        PalTest::SetUp();
        // The factory must exist before makeDesc builds any descriptor, and setDevice gives the
        // manager the device it later passes to doCache.
        factory = boost::make_shared<TestFactory>(journal);
        manager.reset(new Render::ResourceManager());
        manager->setDevice(kDevice);
    }

    void TearDown() override {
        // Descriptors are released before the manager is reset, so each one leaves a manager that
        // still exists.
        descs.clear();
        manager.reset();
        PalTest::TearDown();
    }

    // Keeps the descriptor in descs until TearDown, so a test may drop its own copy without
    // destroying it.
    boost::shared_ptr<ResourceDesc> makeDesc(const std::string& name, ResourceDesc::Usage usage) {
        boost::shared_ptr<ResourceDesc> desc = boost::make_shared<ResourceDesc>(factory, usage);
        factory->names[desc.get()] = name;
        descs.push_back(desc);
        return desc;
    }

    // An optional descriptor loaded ahead and queued for caching.
    boost::shared_ptr<ResourceDesc> queueOptional(const std::string& name) {
        // The load happens right away and is journaled at once; "cache" only appears during a
        // later process().
        boost::shared_ptr<ResourceDesc> desc = makeDesc(name, ResourceDesc::OPTIONAL);
        desc->setResourceManager(manager.get());
        desc->loadResource();
        cache(desc, name);
        return desc;
    }

    void cache(const boost::shared_ptr<ResourceDesc>& desc, const std::string& name) {
        // std::list keeps &notes.back() valid while more notes are pushed; a growing vector could
        // move earlier notes and leave queued callbacks pointing at freed memory.
        notes.push_back(ReadyNote{&journal, name});
        desc->cacheResource(ResourceDesc::ReadyCallback::make<&onReady>(), &notes.back());
    }

    // process() does one frame's resource work, "frame" marks the boundary, and pump() runs the
    // posted events, which is why each "ready" entry lands after "frame".
    void frame() {
        manager->process();
        journal.push_back("frame");
        pump();
    }

    Journal journal;
    boost::shared_ptr<TestFactory> factory;
    boost::scoped_ptr<Render::ResourceManager> manager;
    std::vector<boost::shared_ptr<ResourceDesc> > descs;
    std::list<ReadyNote> notes;
};

// The first getResource loads and caches synchronously; the second returns the same resource and
// journals nothing.
TEST_F(ResourceManagerTest, RequiredResourceIsLoadedAndCachedWhenFirstDrawn) {
    boost::shared_ptr<ResourceDesc> desc = makeDesc("a", ResourceDesc::REQUIRED);

    boost::shared_ptr<Render::Resource> first = desc->getResource(manager.get());
    boost::shared_ptr<Render::Resource> again = desc->getResource(manager.get());

    ASSERT_TRUE(first);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_TRUE(first->isCached());
    EXPECT_EQ(static_cast<TestResource*>(first.get())->device, kDevice);
    EXPECT_EQ(journal, (Journal{"load a#1", "cache a#1"}));
    EXPECT_TRUE(desc->isInitialized());
    EXPECT_EQ(manager->getResourceCount(), 1u);
}

// Three queued descriptors are cached one per process() call, and each ready callback arrives only
// once the frame's events are pumped; the fourth frame finds nothing left to cache.
TEST_F(ResourceManagerTest, OptionalResourcesBecomeReadyOnePerFrameWithCallbacksAfterEachFrame) {
    boost::shared_ptr<ResourceDesc> a = queueOptional("a");
    queueOptional("b");
    queueOptional("c");
    EXPECT_EQ(journal, (Journal{"load a#1", "load b#2", "load c#3"}));
    journal.clear();

    frame();
    frame();
    frame();
    frame();

    EXPECT_EQ(journal, (Journal{"cache a#1", "frame", "ready a", "cache b#2", "frame", "ready b", "cache c#3",
                                "frame", "ready c", "frame"}));
    EXPECT_EQ(manager->getResourceCount(), 3u);
    EXPECT_EQ(manager->getWaitingCount(), 0u);

    // Cached ahead, drawn without loading again.
    journal.clear();
    boost::shared_ptr<Render::Resource> resource = a->getResource(manager.get());
    ASSERT_TRUE(resource);
    EXPECT_TRUE(resource->isCached());
    EXPECT_TRUE(journal.empty());
}

// Cancelling a while it waits removes it from the queue: neither "cache a#1" nor "ready a"
// appears, and only b stays counted.
TEST_F(ResourceManagerTest, CancellingWaitingDescriptorRemovesBothQueueEntries) {
    boost::shared_ptr<ResourceDesc> a = queueOptional("a");
    queueOptional("b");
    journal.clear();

    a->cancelResource();
    frame();
    frame();

    EXPECT_EQ(journal, (Journal{"cache b#2", "frame", "ready b", "frame"}));
    EXPECT_FALSE(a->isInitialized());
    EXPECT_EQ(manager->getResourceCount(), 1u);

    // A cancelled descriptor may be queued again.
    journal.clear();
    a->loadResource();
    cache(a, "a");
    frame();
    // The factory has already made a#1 and b#2, so the re-created resource is a#3.
    EXPECT_EQ(journal, (Journal{"load a#3", "cache a#3", "frame", "ready a"}));
}

// process() caches a and posts its ready event; cancelling before pump() keeps that event from
// calling back and schedules a removal, which the next process() carries out with "clear a#1".
TEST_F(ResourceManagerTest, CancellingReadyDescriptorSchedulesRemovalAndItsCallbackNeverRuns) {
    boost::shared_ptr<ResourceDesc> a = queueOptional("a");
    journal.clear();
    manager->process();

    a->cancelResource();
    pump();
    EXPECT_EQ(journal, (Journal{"cache a#1"}));
    EXPECT_EQ(manager->getRemoveCount(), 1u);

    manager->process();
    EXPECT_EQ(journal, (Journal{"cache a#1", "clear a#1"}));
    EXPECT_EQ(manager->getResourceCount(), 0u);
}

// After frame() a is no longer waiting, so cancelResource asserts with the message below and
// leaves a registered.
TEST_F(ResourceManagerTest, CancellingUnknownDescriptorIsReported) {
    boost::shared_ptr<ResourceDesc> a = queueOptional("a");
    frame();

    a->cancelResource();

    expectAssertion("Could not cancel waiting resource");
    // Still registered: it leaves through shutdownResource().
    EXPECT_TRUE(a->isInitialized());
    EXPECT_EQ(manager->getResourceCount(), 1u);
}

// Two shutdowns register one removal and clear nothing yet; the first process() clears a#1, the
// second finds nothing, and a later getResource builds a#2 from scratch.
TEST_F(ResourceManagerTest, RemovalWaitsForNextProcessAndHappensOnceAndTheDescriptorCanBeDrawnAgain) {
    boost::shared_ptr<ResourceDesc> a = makeDesc("a", ResourceDesc::REQUIRED);
    a->getResource(manager.get());
    journal.clear();

    a->shutdownResource();
    a->shutdownResource();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(manager->getRemoveCount(), 1u);

    manager->process();
    manager->process();
    EXPECT_EQ(journal, (Journal{"clear a#1"}));
    EXPECT_EQ(manager->getResourceCount(), 0u);
    EXPECT_EQ(manager->getRemoveCount(), 0u);

    journal.clear();
    ASSERT_TRUE(a->getResource(manager.get()));
    EXPECT_EQ(journal, (Journal{"load a#2", "cache a#2"}));
}

// b's resource is a#2, so a's fresh resource after invalidate() is a#3; invalidate() journals no
// clear, drops b's pending removal and leaves one resource counted, and the following process()
// clears nothing.
TEST_F(ResourceManagerTest, InvalidateGivesEveryDescriptorFreshResourceWithoutClearing) {
    boost::shared_ptr<ResourceDesc> a = makeDesc("a", ResourceDesc::REQUIRED);
    boost::shared_ptr<ResourceDesc> b = makeDesc("b", ResourceDesc::REQUIRED);
    boost::shared_ptr<Render::Resource> lost = a->getResource(manager.get());
    b->getResource(manager.get());
    b->shutdownResource();
    journal.clear();

    manager->invalidate();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(manager->getResourceCount(), 1u);
    EXPECT_EQ(manager->getRemoveCount(), 0u);

    boost::shared_ptr<Render::Resource> fresh = a->getResource(manager.get());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, lost);
    EXPECT_TRUE(fresh->isCached());
    EXPECT_EQ(journal, (Journal{"load a#3", "cache a#3"}));

    manager->process();
    EXPECT_EQ(journal, (Journal{"load a#3", "cache a#3"}));
}

// Shutting down a queued descriptor takes it off the waiting queue, so the frame neither caches it
// nor calls back.
TEST_F(ResourceManagerTest, ShuttingDownQueuedDescriptorTakesItOutOfTheQueue) {
    boost::shared_ptr<ResourceDesc> a = queueOptional("a");
    journal.clear();

    a->shutdownResource();
    frame();

    EXPECT_EQ(journal, (Journal{"frame"}));
    EXPECT_EQ(manager->getWaitingCount(), 0u);
}

// Dropping the fixture's and the test's references destroys a after it was cached but before its
// ready event was pumped: the pump calls nobody back, process() clears a#1, and invalidate() adds
// nothing.
TEST_F(ResourceManagerTest, DestroyedDescriptorLeavesManagerAndIsNotCalledBack) {
    boost::shared_ptr<ResourceDesc> a = queueOptional("a");
    manager->process();
    journal.clear();

    descs.clear();
    a.reset();
    pump();
    manager->process();
    manager->invalidate();

    EXPECT_EQ(journal, (Journal{"clear a#1"}));
    EXPECT_EQ(manager->getResourceCount(), 0u);
}

// a's callback destroys the manager; b's ready event is also pending, so without the guard it
// would be called back on a destroyed manager.
TEST_F(ResourceManagerTest, ManagerDestroyedByAReadyCallbackCallsNoMoreBack) {
    boost::shared_ptr<ResourceDesc> a = makeDesc("a", ResourceDesc::OPTIONAL);
    a->setResourceManager(manager.get());
    a->loadResource();
    ManagerDestroyer destroyer{&manager, &journal};
    a->cacheResource(ResourceDesc::ReadyCallback::make<&destroyManagerWhenReady>(), &destroyer);
    queueOptional("b");
    // Both ready before the event loop runs: one pass would call both back.
    manager->process();
    manager->process();
    journal.clear();

    pump();

    // An empty scoped_ptr shows the callback did destroy the manager.
    EXPECT_FALSE(manager);
    // The destroyed manager cleared its resources, and called nobody else.
    Journal readyCalls;
    // Only entries beginning with "ready" are kept, so the clear entries the manager writes while
    // being destroyed do not affect the comparison.
    for (const std::string& entry : journal) {
        if (entry.compare(0, 5, "ready") == 0) {
            readyCalls.push_back(entry);
        }
    }
    EXPECT_EQ(readyCalls, (Journal{"ready, destroying the manager"}));
}

// Replacing the manager destroys the old one; both its descriptors, the drawn one and the queued
// one, then report not initialized.
TEST_F(ResourceManagerTest, DescriptorOutlivingItsManagerCanJoinAnotherOne) {
    boost::shared_ptr<ResourceDesc> a = makeDesc("a", ResourceDesc::REQUIRED);
    boost::shared_ptr<ResourceDesc> queued = queueOptional("b");
    a->getResource(manager.get());

    manager.reset(new Render::ResourceManager());
    EXPECT_FALSE(a->isInitialized());
    EXPECT_FALSE(queued->isInitialized());

    // A descriptor left by its destroyed manager can register with the new one when first drawn.
    EXPECT_TRUE(a->getResource(manager.get()));
    a->shutdownResource();
    queued->shutdownResource();
}

TEST_F(ResourceManagerTest, OptionalResourceLoadedOnWorkerThreadIsCachedOnMainThread) {
    boost::shared_ptr<ResourceDesc> a = makeDesc("a", ResourceDesc::OPTIONAL);
    a->setResourceManager(manager.get());
    struct Loader {
        // Returns desc only when not on the main thread, so the check on result proves the load
        // ran on the worker.
        static void* run(void* desc) {
            static_cast<ResourceDesc*>(desc)->loadResource();
            return kdThreadIsMainZVR() ? nullptr : desc;
        }
    };
    KDThread* worker = kdThreadCreate(nullptr, &Loader::run, a.get());
    ASSERT_NE(worker, nullptr);
    void* result = nullptr;
    kdThreadJoin(worker, &result);
    EXPECT_EQ(result, a.get());

    // Caching is left to the main thread, through the frame's process() call.
    cache(a, "a");
    frame();

    EXPECT_EQ(journal, (Journal{"load a#1", "cache a#1", "frame", "ready a"}));
}

// Each misuse must raise the named assertion; the journal at the end shows that the refused second
// load and cache never reached doLoad or doCache.
TEST_F(ResourceManagerTest, MisuseIsReportedAndRefused) {
    boost::shared_ptr<ResourceDesc> required = makeDesc("r", ResourceDesc::REQUIRED);
    required->setResourceManager(manager.get());
    expectAssertion("usage == OPTIONAL");

    boost::shared_ptr<Render::Resource> resource = required->getResource(manager.get());
    resource->load();
    expectAssertion("!loaded");
    resource->cache(kDevice);
    expectAssertion("!cached");

    Render::ResourceManager other;
    // A descriptor already tied to manager returns no resource when drawn through another one.
    EXPECT_FALSE(required->getResource(&other));
    expectAssertion("resourceManager == manager");

    boost::shared_ptr<ResourceDesc> unqueued = makeDesc("u", ResourceDesc::OPTIONAL);
    unqueued->setResourceManager(manager.get());
    // cacheResource without a prior loadResource asserts and leaves the descriptor unregistered.
    unqueued->cacheResource(ResourceDesc::ReadyCallback(), nullptr);
    expectAssertion("loadingResource");
    EXPECT_FALSE(unqueued->isInitialized());

    EXPECT_EQ(journal, (Journal{"load r#1", "cache r#1"}));
}

}  // namespace
