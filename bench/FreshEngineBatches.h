// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "HttpFetcher.h"
#include "network/HttpEngine.h"

// Each iteration fetches `requests` URLs, `inFlight` at once, on an engine of
// its own, so that it opens every connection it uses: an application's first
// burst of requests. Counters: median_ms, and the first and the slowest
// batch against the median (a batch that waited on something stands out).
inline void runFreshEngineBatches(benchmark::State& state, const std::vector<std::string>& urls, int inFlight,
                                  int requests) {
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        {
            Network::HttpEngine engine;
            HttpFetcher fetcher(urls, inFlight);
            ok = fetcher.run(requests);
        }
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("request failed");
            return;
        }
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    state.counters["median_ms"] = median * 1000.0;
    state.counters["first_vs_median"] = seconds.front() / median;
    state.counters["slowest_vs_median"] = sorted.back() / median;
    state.SetItemsProcessed(state.iterations() * requests);
}
