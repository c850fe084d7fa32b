// SPDX-License-Identifier: Apache-2.0
// Requests per second over HTTPS on loopback with HTTP/2 against HTTP/1.1 in
// the same run, 8 and 32 in flight, through our HttpConnection. nghttpx
// serves TLS in front of a cpp-httplib server started here, once offering
// HTTP/2 by ALPN and once HTTP/1.1 only; everything else is the same. Each
// run reports the connections the engine opened, each with its own TLS
// handshake, as the server logged them. Batches on fresh engines show what
// an application's first HTTPS requests wait for.
#include <KD/kd.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FreshEngineBatches.h"
#include "HttpFetcher.h"
#include "RateReporter.h"
#include "devserver/CertificateAuthority.h"
#include "devserver/Http2Gateway.h"
#include "network/HttpEngine.h"

namespace {

const int kRequestsPerIteration = 200;
const int kDistinctUrls = 50;
const int kServerWorkers = 64;
const int kFreshEngineBatches = 20;

// The backend and the two TLS fronts, made once for the whole run.
class HttpsServers {
public:
    HttpsServers() {
        startBackend();
        char pattern[] = "/tmp/mapcore-h2bench-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
        std::string error;
        authority = DevServer::CertificateAuthority::create(folder, error);
        DevServer::CertificateAuthority::Files certificate;
        if (!authority || !authority->issue(DevServer::CertificateAuthority::Leaf(), certificate, error)) {
            failure = "no certificate: " + error;
            return;
        }
        Network::HttpEngine::setCaBundle(authority->certificatePath());
        http2 = startGateway("h2,http/1.1", certificate);
        http1 = startGateway("http/1.1", certificate);
    }
    ~HttpsServers() {
        http2.reset();
        http1.reset();
        server.stop();
        thread.join();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string failure;
    std::unique_ptr<DevServer::Http2Gateway> http2;
    std::unique_ptr<DevServer::Http2Gateway> http1;

private:
    void startBackend() {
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
        // cpp-httplib's own queue of five would drop a burst of connections.
        ::listen(listener, SOMAXCONN);
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }

    std::unique_ptr<DevServer::Http2Gateway> startGateway(
        const std::string& alpn, const DevServer::CertificateAuthority::Files& files) {
        DevServer::Http2Gateway::Options options;
        options.backends = {{port, "/"}};
        options.certificateFile = files.certificate;
        options.keyFile = files.key;
        options.alpn = alpn;
        options.folder = folder + "/" + (alpn == "http/1.1" ? "http1" : "http2");
        std::filesystem::create_directories(options.folder);
        std::unique_ptr<DevServer::Http2Gateway> gateway(new DevServer::Http2Gateway(options));
        if (!gateway->error().empty()) {
            failure = gateway->error();
        }
        return gateway;
    }

    httplib::Server server;
    socket_t listener = INVALID_SOCKET;
    int port = 0;
    std::thread thread;
    std::string folder;
    std::unique_ptr<DevServer::CertificateAuthority> authority;
};

HttpsServers& servers() {
    static HttpsServers instance;
    return instance;
}

std::vector<std::string> urlsOf(const DevServer::Http2Gateway& gateway) {
    std::vector<std::string> urls;
    for (int i = 0; i < kDistinctUrls; ++i) {
        urls.push_back(gateway.url("/item/" + std::to_string(i)));
    }
    return urls;
}

// A fresh engine per run, so that each run opens the connections it needs.
void runOver(benchmark::State& state, DevServer::Http2Gateway* gateway) {
    if (!servers().failure.empty()) {
        state.SkipWithError(servers().failure.c_str());
        return;
    }
    const std::size_t logged = gateway->log().size();
    const std::vector<std::string> urls = urlsOf(*gateway);
    std::size_t requests = 0;
    {
        Network::HttpEngine engine;
        HttpFetcher fetcher(urls, static_cast<int>(state.range(0)));
        for (auto _ : state) {
            if (!fetcher.run(kRequestsPerIteration)) {
                state.SkipWithError("request failed");
                break;
            }
            requests += kRequestsPerIteration;
        }
    }
    std::vector<DevServer::Http2Gateway::Entry> log = gateway->waitForLog(logged + requests);
    log.erase(log.begin(), log.begin() + static_cast<long>(std::min(logged, log.size())));
    const double connections = static_cast<double>(DevServer::Http2Gateway::connectionCount(log));
    state.counters["connections"] = connections;
    state.counters["tls_handshakes"] = connections;
    state.SetItemsProcessed(static_cast<int64_t>(requests));
}

// An application's first requests over HTTPS: each batch on a fresh engine,
// which makes its TLS connections and reads its certificate authorities
// anew. The first batch of the process also pays the TLS library's start;
// neither should stand out against the median.
void BM_FreshEngineHttpsBatch(benchmark::State& state) {
    if (!servers().failure.empty()) {
        state.SkipWithError(servers().failure.c_str());
        return;
    }
    runFreshEngineBatches(state, urlsOf(*servers().http2), static_cast<int>(state.range(0)),
                          kRequestsPerIteration);
}
// Registered first, so that its first batch is the process's first over TLS.
BENCHMARK(BM_FreshEngineHttpsBatch)
    ->ArgName("inFlight")
    ->Arg(8)
    ->Iterations(kFreshEngineBatches)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_HttpsHttp2(benchmark::State& state) {
    runOver(state, servers().http2.get());
}
// The warm-up takes the first connection's one-time costs out of the figure.
BENCHMARK(BM_HttpsHttp2)
    ->ArgName("inFlight")
    ->Arg(8)
    ->Arg(32)
    ->MinWarmUpTime(0.5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_HttpsHttp1(benchmark::State& state) {
    runOver(state, servers().http1.get());
}
BENCHMARK(BM_HttpsHttp1)
    ->ArgName("inFlight")
    ->Arg(8)
    ->Arg(32)
    ->MinWarmUpTime(0.5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void printSummary(const RateReporter& reporter) {
    for (const char* inFlight : {"inFlight:8", "inFlight:32"}) {
        const std::string suffix = std::string("/") + inFlight;
        const double http2 = reporter.rate("BM_HttpsHttp2" + suffix);
        const double http1 = reporter.rate("BM_HttpsHttp1" + suffix);
        if (http2 > 0 && http1 > 0) {
            std::printf(
                "%s over HTTPS: HTTP/2 %.0f requests/s on %.0f connection(s), HTTP/1.1 %.0f requests/s on "
                "%.0f; ratio %.2f\n",
                inFlight, http2, reporter.counter("BM_HttpsHttp2" + suffix, "connections"), http1,
                reporter.counter("BM_HttpsHttp1" + suffix, "connections"), http2 / http1);
        }
    }
    const std::string fresh = "BM_FreshEngineHttpsBatch/inFlight:8";
    const double first = reporter.counter(fresh, "first_vs_median");
    if (first > 0) {
        std::printf(
            "fresh-engine HTTPS batches (%d): first %.2f, slowest %.2f of their median (target <= 3)\n",
            kFreshEngineBatches, first, reporter.counter(fresh, "slowest_vs_median"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printSummary(reporter);
    benchmark::Shutdown();
    return 0;
}
