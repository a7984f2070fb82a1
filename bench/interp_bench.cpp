// Cost of QLR_LOOKUP_COLS per lookup point on a 50-node curve with 1000
// lookup times, for techniques 0, 1, 2 and -5, against an inline straight
// line over the same nodes and points timed in the same run. A summary of
// ratios follows the run; the straight line's target is 3x the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frame/num_array.h"
#include "interp/qlr_api.h"

namespace {

constexpr std::size_t kNodes = 50;
constexpr std::size_t kPoints = 1000;

// A curve as the swap add-in passes it: times in column 1, discount factors
// in column 2; lookup times ascending across and a little beyond the nodes.
struct Curve {
    kedo::OwnedArray table{kNodes, 2};
    kedo::OwnedArray points{kPoints, 1};
    std::vector<double> t, v, x;

    Curve() {
        for (std::size_t i = 0; i < kNodes; ++i) {
            const double time = 0.08 + 0.012 * static_cast<double>(i * i);  // denser at the short end
            t.push_back(time);
            v.push_back(std::exp(-(0.03 + 0.0004 * static_cast<double>(i)) * time));
            table.get()->values[2 * i] = time;
            table.get()->values[2 * i + 1] = v.back();
        }
        const double lo = t.front() - 0.5, hi = t.back() + 0.5;
        for (std::size_t k = 0; k < kPoints; ++k) {
            x.push_back(lo + (hi - lo) * static_cast<double>(k) / (kPoints - 1));
            points.get()->values[k] = x.back();
        }
    }
};

const Curve& curve() {
    static const Curve c;
    return c;
}

void per_point(benchmark::State& state) {
    state.counters["ns_per_point"] =
        benchmark::Counter(static_cast<double>(kPoints),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: bisection for the bracket and the straight line, flat outside.
void Floor_StraightLine(benchmark::State& state) {
    const Curve& c = curve();
    std::vector<double> out(kPoints);
    for (auto _ : state) {
        for (std::size_t k = 0; k < kPoints; ++k) {
            const double x = c.x[k];
            const auto it = std::lower_bound(c.t.begin(), c.t.end() - 1, x);
            const std::size_t i = static_cast<std::size_t>(it - c.t.begin());
            double r;
            if (i == 0) {
                r = c.v.front();
            } else if (x > c.t[i]) {
                r = c.v.back();
            } else {
                const double u = (x - c.t[i - 1]) / (c.t[i] - c.t[i - 1]);
                r = u * c.v[i] + (1 - u) * c.v[i - 1];
            }
            out[k] = r;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_point(state);
}
BENCHMARK(Floor_StraightLine);

void QLR_LOOKUP_COLS_Technique(benchmark::State& state) {
    const Curve& c = curve();
    const auto code = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        const NumArray* r = QLR_LOOKUP_COLS(c.points.get(), c.table.get(), c.table.get(), code, 0.0, 2);
        benchmark::DoNotOptimize(r->values[0]);
        benchmark::ClobberMemory();
    }
    per_point(state);
}
BENCHMARK(QLR_LOOKUP_COLS_Technique)->ArgName("technique")->Arg(0)->Arg(1)->Arg(2)->Arg(-5);

// Prints each lookup's cost against the floor after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto c = run.counters.find("ns_per_point");
            if (c != run.counters.end()) ns_[run.benchmark_name()] = c->second.value * 1e9;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto floor = ns_.find("Floor_StraightLine");
        if (floor == ns_.end() || floor->second <= 0) return;
        std::printf("\n%-40s %12s %8s %s\n", "QLR_LOOKUP_COLS, 50 nodes, 1000 points", "ns/point", "ratio",
                    "target");
        std::printf("%-40s %12.2f %8s\n", "inline straight line (floor)", floor->second, "1.0x");
        for (const auto& [name, ns] : ns_) {
            if (name == floor->first) continue;
            const double ratio = ns / floor->second;
            const bool linear = name.find("technique:0") != std::string::npos;
            std::printf("%-40s %12.2f %7.1fx %s\n", name.c_str(), ns, ratio,
                        linear ? (ratio <= 3.0 ? "3.0x met" : "3.0x MISSED") : "-");
        }
    }

private:
    std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
