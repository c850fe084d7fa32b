// SPDX-License-Identifier: Apache-2.0
// Requests per second over keep-alive loopback connections to a cpp-httplib
// server started here: our HttpConnection (engine thread, callbacks posted to
// the starting thread) against plain libcurl with one reused easy handle
// fetching the same URLs in the same run. Both receive the whole body. The
// summary at the end gives the ratios to plain libcurl and how much slower
// than the median the slowest first batch of a fresh engine was.
//
// "--fetch=plain N" or "--fetch=engine:K N" only fetches N URLs one way (K in
// flight) and exits, for counting instructions, which a busy machine does
// not disturb as it does times: scripts/http-engine-cost.sh runs it under
// callgrind.
#include <KD/kd.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <sys/socket.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FreshEngineBatches.h"
#include "HttpFetcher.h"
#include "RateReporter.h"
#include "network/HttpConnection.h"
#include "network/HttpEngine.h"
#include "network/HttpRequest.h"

namespace {

const int kRequestsPerIteration = 200;
const int kDistinctUrls = 50;
const int kFreshEngineBatches = 20;
// More workers than connections any benchmark keeps open: cpp-httplib holds a
// worker for each keep-alive connection, and connections of an engine just
// stopped may still hold theirs for a moment.
const int kServerWorkers = 32;

class LoopbackServer {
public:
    LoopbackServer() {
        server.set_tcp_nodelay(true);
        server.set_keep_alive_max_count(1000000);
        server.new_task_queue = [] { return new httplib::ThreadPool(kServerWorkers); };
        server.set_socket_options([this](socket_t socket) {
            httplib::default_socket_options(socket);
            listener = socket;
        });
        server.Get(R"(/item/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content("item " + request.matches[1].str() + std::string(200, '.'), "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        // cpp-httplib listens with a queue of five connections. A client that
        // opens eight at once overflows it: the kernel drops the last SYNs and
        // their clients send them again only after a second.
        ::listen(listener, SOMAXCONN);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < kDistinctUrls; ++i) {
            urls.push_back("http://127.0.0.1:" + std::to_string(port) + "/item/" + std::to_string(i));
        }
    }
    ~LoopbackServer() {
        server.stop();
        thread.join();
    }

    std::vector<std::string> urls;

private:
    httplib::Server server;
    socket_t listener = INVALID_SOCKET;
    int port = 0;
    std::thread thread;
};

LoopbackServer& loopback() {
    static LoopbackServer instance;
    return instance;
}

size_t appendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The plain path: one easy handle, reused, so its connection stays open.
class PlainFetcher {
public:
    explicit PlainFetcher(const std::vector<std::string>& urls) : urls(urls), handle(curl_easy_init()) {
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    }
    ~PlainFetcher() { curl_easy_cleanup(handle); }

    bool run(int requests) {
        for (int i = 0; i < requests; ++i) {
            body.clear();
            curl_easy_setopt(handle, CURLOPT_URL, urls[next++ % urls.size()].c_str());
            if (curl_easy_perform(handle) != CURLE_OK) {
                return false;
            }
            bytes += body.size();
        }
        return true;
    }

    std::size_t bytes = 0;

private:
    const std::vector<std::string>& urls;
    CURL* handle;
    std::string body;
    std::size_t next = 0;
};

void BM_PlainCurlReusedHandle(benchmark::State& state) {
    PlainFetcher plain(loopback().urls);
    for (auto _ : state) {
        if (!plain.run(kRequestsPerIteration)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    benchmark::DoNotOptimize(plain.bytes);
    state.SetItemsProcessed(state.iterations() * kRequestsPerIteration);
}
BENCHMARK(BM_PlainCurlReusedHandle)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HttpConnection(benchmark::State& state) {
    Network::HttpEngine engine;
    HttpFetcher fetcher(loopback().urls, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!fetcher.run(kRequestsPerIteration)) {
            state.SkipWithError("request failed");
            break;
        }
    }
    benchmark::DoNotOptimize(fetcher.bytes);
    state.SetItemsProcessed(state.iterations() * kRequestsPerIteration);
}
// One at a time is the like-for-like comparison with the plain handle: each
// request then crosses to the engine thread and back, two thread switches
// the plain handle does not make. Four and eight in flight (eight is the
// network manager's connection limit) show the engine multiplexing.
BENCHMARK(BM_HttpConnection)
    ->ArgName("inFlight")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Both paths one request at a time, alternating in small batches so that both
// see the same load on a shared machine; the ratio is the figure to read.
void BM_EngineVersusPlainAlternating(benchmark::State& state) {
    const int batch = 20;
    Network::HttpEngine engine;
    PlainFetcher plain(loopback().urls);
    HttpFetcher fetcher(loopback().urls, 1);
    std::chrono::duration<double> plainTime(0);
    std::chrono::duration<double> engineTime(0);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool plainOk = plain.run(batch);
        auto middle = std::chrono::steady_clock::now();
        bool engineOk = fetcher.run(batch);
        auto end = std::chrono::steady_clock::now();
        if (!plainOk || !engineOk) {
            state.SkipWithError("request failed");
            break;
        }
        plainTime += middle - start;
        engineTime += end - middle;
    }
    double requests = static_cast<double>(state.iterations()) * batch;
    double plainRate = requests / plainTime.count();
    double engineRate = requests / engineTime.count();
    state.counters["plain_per_s"] = plainRate;
    state.counters["engine_per_s"] = engineRate;
    state.counters["engine_vs_plain"] = engineRate / plainRate;
}
BENCHMARK(BM_EngineVersusPlainAlternating)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// An application starting with a burst of requests: each batch runs on a
// fresh engine, so all its connections are opened at once. A batch that
// waits on something (a lost connection attempt, a missed wake-up) stands
// out against the median.
void BM_FreshEngineBatch(benchmark::State& state) {
    runFreshEngineBatches(state, loopback().urls, static_cast<int>(state.range(0)), kRequestsPerIteration);
}
BENCHMARK(BM_FreshEngineBatch)
    ->ArgName("inFlight")
    ->Arg(8)
    ->Iterations(kFreshEngineBatches)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void printSummary(const RateReporter& reporter) {
    const double plain = reporter.rate("BM_PlainCurlReusedHandle");
    const double alternating = reporter.counter("BM_EngineVersusPlainAlternating", "engine_vs_plain");
    const double eight = reporter.rate("BM_HttpConnection/inFlight:8");
    const double slowest = reporter.counter("BM_FreshEngineBatch/inFlight:8", "slowest_vs_median");
    if (alternating > 0) {
        std::printf("one in flight vs plain libcurl (alternating batches): %.2f (target >= 0.8)\n",
                    alternating);
    }
    if (plain > 0 && eight > 0) {
        std::printf("eight in flight vs plain libcurl's single handle: %.2f (target >= 1)\n", eight / plain);
    }
    if (slowest > 0) {
        std::printf("slowest of %d fresh-engine batches vs their median: %.2f (target <= 3)\n",
                    kFreshEngineBatches, slowest);
    }
}

// Returns the exit status.
int fetchOnly(const char* path, int requests) {
    bool ok = false;
    if (std::strcmp(path, "plain") == 0) {
        PlainFetcher plain(loopback().urls);
        ok = plain.run(requests);
    } else if (std::strncmp(path, "engine:", 7) == 0 && std::atoi(path + 7) > 0) {
        Network::HttpEngine engine;
        HttpFetcher fetcher(loopback().urls, std::atoi(path + 7));
        ok = fetcher.run(requests);
    } else {
        std::fprintf(stderr, "--fetch takes plain or engine:K (K in flight), then a count\n");
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "a request failed\n");
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strncmp(argv[1], "--fetch=", 8) == 0) {
        return fetchOnly(argv[1] + 8, std::atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
