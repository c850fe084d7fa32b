// SPDX-License-Identifier: Apache-2.0
// A server on 127.0.0.1 that streams a 600 MB answer to a connection that
// wants the body whole. The figure is the peak memory the process gains
// (peak_growth_MB) against the bound it must stay within: the connection's
// body limit plus 16 MiB (bound_MB). The transfer ends with the body-too-large
// failure once the limit is passed, and the server stops when we leave.
#include <KD/kd.h>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <boost/make_shared.hpp>
#include <string>
#include <thread>

#include "PeakMemory.h"
#include "network/HttpConnection.h"
#include "network/HttpEngine.h"
#include "network/HttpFinishCodes.h"
#include "network/HttpRequest.h"

namespace {

const std::size_t kAnswerSize = 600u * 1000 * 1000;
const std::size_t kPieceSize = 64 * 1024;

class EndlessServer {
public:
    EndlessServer() : piece(kPieceSize, 'b') {
        server.Get("/answer", [this](const httplib::Request&, httplib::Response& response) {
            // The provider is called with the offset already sent and writes one 64 KiB piece per
            // call until the offset reaches kAnswerSize: 600,000,000 / 65,536 rounds up to 9,156
            // pieces, so 600,047,616 bytes in all. A failed write returns false, which ends the
            // stream once the client stops reading.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= kAnswerSize) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return sink.write(piece.data(), piece.size());
                                                  });
        });
        port = server.bind_to_any_port("127.0.0.1");
        // The spin keeps the constructor from returning, and the url from being handed out, before
        // the server listens.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::yield();
        }
        url = "http://127.0.0.1:" + std::to_string(port) + "/answer";
    }
    ~EndlessServer() {
        server.stop();
        thread.join();
    }

    std::string url;

private:
    std::string piece;
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

class WholeBodyCaller {
public:
    // Each call resets finished, starts a new connection with both callbacks bound to this object,
    // and waits for events until onFinished has run; it returns that finish code.
    int run(const std::string& url) {
        finished = false;
        boost::shared_ptr<Network::HttpConnection> connection = boost::make_shared<Network::HttpConnection>(
            Network::HttpRequest::create(url.c_str(), "GET", 30000, false),
            boost::weak_ptr<Network::NetworkSpeedCollector>(), 0);
        connection->setOnBodyDataReceivedCallback(
            Network::HttpConnection::OnBodyDataReceivedCallback::make<WholeBodyCaller,
                                                                      &WholeBodyCaller::onBody>(this),
            true);
        connection->setOnFinishedCallback(
            Network::HttpConnection::OnFinishedCallback::make<WholeBodyCaller, &WholeBodyCaller::onFinished>(
                this));
        connection->start();
        while (!finished) {
            kdWaitEvent(static_cast<KDust>(-1));
        }
        return code;
    }

private:
    // The body is dropped here, so any memory growth measured belongs to the connection itself and
    // not to this caller.
    void onBody(boost::shared_ptr<Network::HttpConnection>, boost::shared_ptr<Network::DataChunk>) {}
    void onFinished(boost::shared_ptr<Network::HttpConnection>, int finishCode) {
        code = finishCode;
        finished = true;
    }

    bool finished = false;
    // 1 is only a starting value; onFinished always overwrites it before run returns.
    int code = 1;
};

void BM_StreamedAnswerInWholeBodyMode(benchmark::State& state) {
    // The server, engine and caller are made before the loop, so their setup is not part of the
    // measured growth.
    EndlessServer server;
    Network::HttpEngine engine;
    WholeBodyCaller caller;
    double worstGrowth = 0;
    for (auto _ : state) {
        // The probe is made per iteration, so growth counts from just before the request.
        PeakMemoryProbe probe;
        const int code = caller.run(server.url);
        worstGrowth = std::max(worstGrowth, probe.growthMb());
        // Any other code, success included, means the whole answer got through instead of being
        // cut off.
        if (code != Network::HTTP_BODY_TOO_LARGE_ERROR_CODE) {
            state.SkipWithError("the answer was not cut off at the body limit");
            break;
        }
    }
    // The bound is the default whole-body limit in MiB plus 16.
    const double limitMb = static_cast<double>(Network::HttpConnection::kDefaultMaxWholeBodySize) / (1 << 20);
    state.counters["peak_growth_MB"] = worstGrowth;
    state.counters["bound_MB"] = limitMb + 16;
}
BENCHMARK(BM_StreamedAnswerInWholeBodyMode)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
