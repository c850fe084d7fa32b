// SPDX-License-Identifier: Apache-2.0
// A day of statistics on a flaky network, on the virtual clock: the collector
// at its default periods for 24 hours, against a loopback server, with the
// network failing half the time (alternating half hours; the bad ones take
// turns between the server answering 500 and the device being unreachable).
// Reported with the durable queue off and on: the peak heap growth (malloc's
// bytes in use, sampled every virtual minute), the peak resident growth, and
// the queue's peak bytes against its bound. The figures to read are the peaks
// against the stated bounds, not the run time.
#include <KD/kd.h>
#include <KD/kdext.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <malloc.h>
#include <pal/Simulation.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "PeakMemory.h"
#include "network/NetworkManager.h"
#include "statistics/wifipool/NetworkCollector.h"
#include "util/SingletonStorage.h"

namespace {

const int kHours = 24;
const KDust kStepNs = 2000000000ull;
const int kStepsPerMinute = 30;
const int kStepsPerHalfHour = 900;

// Answers uploads with 200, or with 500 while failing is set.
class UploadServer {
public:
    UploadServer() {
        server.Post("/wifipool/2.x/", [this](const httplib::Request&, httplib::Response& response) {
            response.status = failing ? 500 : 200;
            response.set_content("ok", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~UploadServer() {
        server.stop();
        thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

    std::atomic<bool> failing{false};

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

struct DayFigures {
    double peakHeapGrowthKb = 0;
    double peakRssGrowthMb = 0;
    double peakQueuedKb = 0;
    double droppedUploads = 0;
};

long long heapInUse() {
    return static_cast<long long>(mallinfo2().uordblks);
}

// Lets the radios answer and the exchanges on the wire end; an upload that
// waits for a retry waits on the virtual clock and is left to the next steps.
void settle(const Statistics::NetworkCollector& collector) {
    for (int pump = 0; pump < 3; ++pump) {
        kdPumpEvents();
    }
    Network::NetworkManager* manager = Network::NetworkManager::getInstance();
    while (collector.isUploadPending() &&
           manager->getNetworkActivityStatus() == Network::NetworkManager::NetworkActive) {
        kdWaitEvent(static_cast<KDust>(-1));
    }
}

DayFigures runDay(bool durable) {
    char pattern[] = "/tmp/mapcore-bench-queue-XXXXXX";
    const std::string root = mkdtemp(pattern);
    pal::setFileRoot(root);
    pal::resetSimulation();
    pal::useVirtualClock();
    pal::setLogSink([](const char*) {});
    Util::SingletonStorage::resetForNextPalCycle();
    pal::start();
    DayFigures figures;
    {
        UploadServer server;
        pal::postAppResumed();
        kdPumpEvents();
        pal::scriptSignalStrength(pal::Answer::after(0), true, -85);
        pal::scriptCellInfo(pal::Answer::after(0), {true, 23011, 4021, "26201", "262"});
        pal::scriptWifiScan(pal::Answer::after(0), {{"00:1a:2b:3c:4d:5e", "cafe", -71},
                                                    {"00:1a:2b:3c:4d:5f", "home", -80},
                                                    {"00:1a:2b:3c:4d:60", "office", -90}});
        Statistics::NetworkCollector collector;
        collector.setBaseUrl(server.url().c_str());
        if (durable) {
            collector.enableDurableQueue();
        }
        collector.start();
        PeakMemoryProbe probe;
        const long long heapAtStart = heapInUse();
        long long peakHeap = heapAtStart;
        std::size_t peakQueued = 0;
        for (int step = 0; step < kHours * 3600 * 1000000000ll / static_cast<long long>(kStepNs); ++step) {
            if (step % kStepsPerHalfHour == 0) {
                const int half = step / kStepsPerHalfHour;
                const bool bad = half % 2 == 1;
                server.failing = bad && half % 4 == 1;
                pal::setReachability(bad && half % 4 == 3 ? KD_NETWORK_NOT_REACHABLE_ZVR
                                                          : KD_NETWORK_REACHABLE_VIA_WIFI_ZVR);
            }
            pal::advanceTime(kStepNs);
            settle(collector);
            peakQueued = std::max(peakQueued, collector.getQueuedBytes());
            if (step % kStepsPerMinute == 0) {
                peakHeap = std::max(peakHeap, heapInUse());
            }
        }
        figures.peakHeapGrowthKb = static_cast<double>(peakHeap - heapAtStart) / 1024.0;
        figures.peakRssGrowthMb = probe.growthMb();
        figures.peakQueuedKb = static_cast<double>(peakQueued) / 1024.0;
        figures.droppedUploads = static_cast<double>(collector.getDroppedUploadCount());
    }
    pal::shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return figures;
}

void BM_DayOfFlakyNetwork(benchmark::State& state) {
    const bool durable = state.range(0) != 0;
    DayFigures figures;
    for (auto _ : state) {
        figures = runDay(durable);
    }
    state.SetLabel(durable ? "durable queue on" : "durable queue off");
    state.counters["peak_heap_growth_KB"] = figures.peakHeapGrowthKb;
    state.counters["peak_rss_growth_MB"] = figures.peakRssGrowthMb;
    state.counters["peak_queued_KB"] = figures.peakQueuedKb;
    state.counters["queue_bound_KB"] =
        durable ? static_cast<double>(Statistics::NetworkCollector::DURABLE_QUEUE_MAX_BYTES) / 1024.0 : 0.0;
    state.counters["uploads_dropped"] = figures.droppedUploads;
}

}  // namespace

BENCHMARK(BM_DayOfFlakyNetwork)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
