// A console reporter that also keeps every benchmark's CPU time in
// nanoseconds: the median of its repetitions (or of its single runs), for
// the summary a benchmark prints after the usual table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "bench/median.h"

namespace kedo::bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double ns = run.GetAdjustedCPUTime() * nanoseconds_per(run.time_unit);
            if (run.run_type == Run::RT_Iteration) samples_[run.run_name.str()].push_back(ns);
            else if (run.aggregate_name == "median") medians_[run.run_name.str()] = ns;
        }
    }

    // The median CPU time of the benchmark run under `name`; 0 when it did
    // not run.
    double ns(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        auto it = samples_.find(name);
        return it == samples_.end() ? 0.0 : median(it->second);
    }

private:
    static double nanoseconds_per(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
            default: return 1.0;
        }
    }
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace kedo::bench
