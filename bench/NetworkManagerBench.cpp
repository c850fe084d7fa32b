// SPDX-License-Identifier: Apache-2.0
// The network manager against the bare HTTP engine on keep-alive loopback
// connections to a cpp-httplib server started here, in the same run:
// (a) requests per second with eight in flight, the two paths alternating in
//     small batches so both see the same machine load; the ratio is the
//     figure to read (target: the manager at most 10 % slower);
// (b) 10,000 tasks submitted at once and admitted through the connection
//     slots: time and heap per queued task, against creating and draining the
//     same number of bare connections eight at a time.
#include <KD/kd.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <malloc.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "network/HttpConnection.h"
#include "network/HttpEngine.h"
#include "network/HttpRequest.h"
#include "network/NetworkManager.h"
#include "network/NetworkTask.h"
#include "network/NetworkTaskBasicRetryPolicy.h"

namespace {

const int kInFlight = 8;
const int kBatch = 40;
const int kQueuedTasks = 10000;

// Serves a fixed 200-byte body on a loopback port so both request paths fetch the same small
// response over keep-alive connections.
class LoopbackServer {
public:
    LoopbackServer() {
        server.set_tcp_nodelay(true);
        server.set_keep_alive_max_count(1000000);
        server.Get("/item", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(200, '.'), "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
        url = "http://127.0.0.1:" + std::to_string(port) + "/item";
    }
    // stop must come before join, since listen_after_bind blocks the thread until the server
    // stops.
    ~LoopbackServer() {
        server.stop();
        thread.join();
    }

    std::string url;

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// The function-local static starts the server on first use, shares it among all benchmarks, and
// destroys it at program exit.
LoopbackServer& loopback() {
    static LoopbackServer instance;
    return instance;
}

// Uses glibc mallinfo2: uordblks is the bytes in use from the malloc arenas and hblkhd the bytes
// in mmapped blocks, so the sum covers small and large allocations.
std::size_t heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Counts finishes and keeps up to `inFlight` requests open by starting the
// next one from each finish. Derived classes say how a request starts.
class Driver {
public:
    explicit Driver(int inFlight) : inFlight(inFlight) {}
    virtual ~Driver() {}

    // Starts min(inFlight, requests) requests, then each finish starts another until started
    // reaches requests. For example, run(40) with eight in flight starts 8 here and 32 from
    // onDone. Returns false if any request reported failure; run(0) starts nothing and returns at
    // once.
    bool run(int requests) {
        started = 0;
        finished = 0;
        failed = false;
        remaining = requests;
        while (started < inFlight && started < remaining) {
            startNext();
        }
        waitAll();
        return !failed;
    }
    // Blocks in kdWaitEvent until finished reaches remaining, so remaining must be set before
    // waiting; finishes are counted only through onDone.
    void waitAll() {
        while (finished < remaining) {
            kdWaitEvent(static_cast<KDust>(-1));
        }
    }
    // failed stays set once any request fails. With inFlight at 0, finishes are only counted and
    // nothing new starts, which lets a caller queue all work itself.
    void onDone(bool ok) {
        failed = failed || !ok;
        ++finished;
        if (started < remaining && inFlight > 0) {
            startNext();
        }
    }

    // Body bytes received; both derived paths add to it, and run does not reset it.
    std::size_t bytes = 0;
    int started = 0;
    int finished = 0;
    int remaining = 0;
    bool failed = false;

protected:
    virtual void startNext() = 0;
    const int inFlight;
};

class EngineDriver : public Driver {
public:
    explicit EngineDriver(int inFlight) : Driver(inFlight) {}

    // Builds a connection for a GET on the loopback URL with its body and finish callbacks bound
    // to this driver, but does not start it.
    boost::shared_ptr<Network::HttpConnection> make() {
        boost::shared_ptr<Network::HttpRequest> request =
            Network::HttpRequest::create(loopback().url.c_str(), "GET", 30000, false);
        boost::shared_ptr<Network::HttpConnection> connection = boost::make_shared<Network::HttpConnection>(
            request, boost::weak_ptr<Network::NetworkSpeedCollector>(), started);
        connection->setOnBodyDataReceivedCallback(
            Network::HttpConnection::OnBodyDataReceivedCallback::make<EngineDriver, &EngineDriver::onBody>(
                this),
            true);
        connection->setOnFinishedCallback(
            Network::HttpConnection::OnFinishedCallback::make<EngineDriver, &EngineDriver::onFinished>(this));
        return connection;
    }
    void startNext() override {
        boost::shared_ptr<Network::HttpConnection> connection = make();
        connection->start();
        // open keeps a reference to each started connection until its finish callback removes it.
        open.push_back(connection);
        ++started;
    }

    std::vector<boost::shared_ptr<Network::HttpConnection> > open;

private:
    void onBody(boost::shared_ptr<Network::HttpConnection>, boost::shared_ptr<Network::DataChunk> chunk) {
        bytes += chunk->size();
    }
    // Swaps the finished connection with the last entry and pops it; order in open does not
    // matter, and the search is short because at most inFlight entries are open. The engine path
    // counts code 0 as success, while the task path counts HTTP 200.
    void onFinished(boost::shared_ptr<Network::HttpConnection> connection, int code) {
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i] == connection) {
                open[i] = open.back();
                open.pop_back();
                break;
            }
        }
        onDone(code == 0);
    }
};

// A task that is always ready, reports body bytes and its finish to the owning driver, and asks
// for no statistics.
class BenchTask : public Network::NetworkTask {
public:
    BenchTask(Driver* driver, int priority) : driver(driver), priority(priority) {}

    bool isReadyToPerform() const override { return true; }
    int getPriority() const override { return priority; }
    boost::shared_ptr<Network::HttpRequest> issueRequest() const override {
        return Network::HttpRequest::create(loopback().url.c_str(), "GET", 30000, false);
    }
    bool needToGatherStatistics() const override { return false; }
    void onBytesReceived(const std::vector<unsigned char>& received) override {
        driver->bytes += received.size();
    }
    void onFinished(int code) override { driver->onDone(code == 200); }

private:
    Driver* driver;
    int priority;
};

// Priority 3 runs up to the manager's maximum of eight at once.
class ManagerDriver : public Driver {
public:
    explicit ManagerDriver(int inFlight, int priority = 3) : Driver(inFlight), priority(priority) {}

    // Each call submits a new task with its own retry policy and counts it as started, whether or
    // not the manager runs it at once.
    void submit() {
        Network::NetworkManager::getInstance()->submit(
            boost::make_shared<BenchTask>(this, priority),
            boost::make_shared<Network::NetworkTaskBasicRetryPolicy>(1000, 1, false));
        ++started;
    }
    void startNext() override { submit(); }

private:
    int priority;
};

// Each iteration is one batch of 40 requests with eight in flight, so items processed is
// iterations times 40 and the reported rate is requests per second.
void BM_Engine8InFlight(benchmark::State& state) {
    Network::HttpEngine engine;
    EngineDriver driver(kInFlight);
    for (auto _ : state) {
        if (!driver.run(kBatch)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Engine8InFlight)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Manager8InFlight(benchmark::State& state) {
    // Creating the singleton here keeps its setup cost out of the timed loop.
    Network::NetworkManager::getInstance();
    ManagerDriver driver(kInFlight);
    for (auto _ : state) {
        if (!driver.run(kBatch)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Manager8InFlight)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both paths in turn, batch by batch, so that a busy neighbour slows both
// alike; per-request cost of each and their ratio.
void BM_ManagerVersusEngineAlternating(benchmark::State& state) {
    // Both drivers reuse the same loopback server. Each iteration times one bare batch and then
    // one managed batch, so load changes hit both in turn.
    Network::HttpEngine engine;
    Network::NetworkManager::getInstance();
    EngineDriver bare(kInFlight);
    ManagerDriver managed(kInFlight);
    std::chrono::duration<double> bareTime(0);
    std::chrono::duration<double> managedTime(0);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool bareOk = bare.run(kBatch);
        auto middle = std::chrono::steady_clock::now();
        bool managedOk = managed.run(kBatch);
        auto end = std::chrono::steady_clock::now();
        if (!bareOk || !managedOk) {
            state.SkipWithError("request failed");
            break;
        }
        bareTime += middle - start;
        managedTime += end - middle;
    }
    double requests = static_cast<double>(state.iterations()) * kBatch;
    state.counters["engine_us_per_request"] = bareTime.count() * 1e6 / requests;
    state.counters["manager_us_per_request"] = managedTime.count() * 1e6 / requests;
    // A ratio above 1 means the manager is slower; 1.08 means 8 % slower, within the 10 % target.
    state.counters["manager_vs_engine_time"] = managedTime.count() / bareTime.count();
}
BENCHMARK(BM_ManagerVersusEngineAlternating)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 10,000 tasks of priority 1 submitted at once: four start, the rest wait in
// the priority manager with a deadline timer each, and every finish admits
// the next. Baseline: the same number of bare connections made up front and
// drained eight at a time.
void BM_QueuedAdmission(benchmark::State& state) {
    Network::HttpEngine engine;
    Network::NetworkManager::getInstance();
    double submitSeconds = 0;
    double drainSeconds = 0;
    double queuedBytes = 0;
    double bareMakeSeconds = 0;
    double bareDrainSeconds = 0;
    double bareBytes = 0;
    for (auto _ : state) {
        // inFlight 0 means finishes only count and start nothing, so all 10,000 tasks come from
        // the submit loop below; remaining is set by hand because run is not used.
        ManagerDriver managed(0, 1);
        managed.remaining = kQueuedTasks;
        std::size_t heapBefore = heapInUse();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kQueuedTasks; ++i) {
            managed.submit();
        }
        auto submitted = std::chrono::steady_clock::now();
        // Heap growth is read right after submission, while tasks wait, and divided per task;
        // growth of 5,000,000 bytes gives 500 bytes per task.
        queuedBytes += static_cast<double>(heapInUse() - heapBefore) / kQueuedTasks;
        managed.waitAll();
        auto drained = std::chrono::steady_clock::now();
        submitSeconds += std::chrono::duration<double>(submitted - start).count();
        drainSeconds += std::chrono::duration<double>(drained - submitted).count();

        EngineDriver bare(kInFlight);
        heapBefore = heapInUse();
        start = std::chrono::steady_clock::now();
        std::vector<boost::shared_ptr<Network::HttpConnection> > made;
        made.reserve(kQueuedTasks);
        for (int i = 0; i < kQueuedTasks; ++i) {
            made.push_back(bare.make());
        }
        submitted = std::chrono::steady_clock::now();
        bareBytes += static_cast<double>(heapInUse() - heapBefore) / kQueuedTasks;
        // The connections made in advance are released before draining; run then builds and drains
        // its own 10,000 connections, eight at a time.
        made.clear();
        bare.run(kQueuedTasks);
        drained = std::chrono::steady_clock::now();
        bareMakeSeconds += std::chrono::duration<double>(submitted - start).count();
        bareDrainSeconds += std::chrono::duration<double>(drained - submitted).count();
        // The failure check comes after both halves, so a failed iteration still adds its timings
        // before the loop stops.
        if (managed.failed || bare.failed) {
            state.SkipWithError("request failed");
            break;
        }
    }
    // Totals are summed over iterations and divided by the iteration count and the task count;
    // with Iterations(2), each figure averages two runs.
    double runs = static_cast<double>(state.iterations());
    state.counters["submit_us_per_task"] = submitSeconds * 1e6 / runs / kQueuedTasks;
    state.counters["heap_bytes_per_queued_task"] = queuedBytes / runs;
    state.counters["drain_us_per_task"] = drainSeconds * 1e6 / runs / kQueuedTasks;
    state.counters["bare_make_us_per_connection"] = bareMakeSeconds * 1e6 / runs / kQueuedTasks;
    state.counters["bare_heap_bytes_per_connection"] = bareBytes / runs;
    state.counters["bare_drain_us_per_request"] = bareDrainSeconds * 1e6 / runs / kQueuedTasks;
}
BENCHMARK(BM_QueuedAdmission)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
