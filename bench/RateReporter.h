// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints as usual and keeps each benchmark's counters (items_per_second among
// them), so that a suite can print the ratio of our path to the raw one at the
// end. With repetitions, the median replaces the single runs. A benchmark with
// arguments is also kept under its name and arguments ("BM_X/inFlight:8").
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) {
                continue;
            }
            keep(run.run_name.function_name, run);
            if (!run.run_name.args.empty()) {
                keep(run.run_name.function_name + "/" + run.run_name.args, run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double rate(const std::string& benchmark) const { return counter(benchmark, "items_per_second"); }

    double counter(const std::string& benchmark, const std::string& name) const {
        auto found = counters.find(benchmark);
        if (found == counters.end()) {
            return 0.0;
        }
        auto value = found->second.find(name);
        return value != found->second.end() ? value->second : 0.0;
    }

private:
    void keep(const std::string& key, const Run& run) {
        for (const auto& entry : run.counters) {
            counters[key][entry.first] = entry.second.value;
        }
    }

    std::map<std::string, std::map<std::string, double> > counters;
};
