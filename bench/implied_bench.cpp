// Cost of the implied volatility searches against the price they invert, timed
// in the same run: the closed-form search (model 0) and the tree search
// (model 1, default steps) next to QPR_PRICE of the same models. A summary of
// each search in units of its model's price follows the run; the closed-form
// search should cost at most 10 closed-form prices.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench/median.h"
#include "options/qpr_api.h"

namespace {

constexpr double kRate = 0.05;
constexpr double kDivRate = 0.02;
constexpr double kTime = 1.0;

// Strikes and volatilities cycled per iteration, so that no call can be
// hoisted out of the loop and the searches start at varying distances.
constexpr double kStrikes[8] = {90.0, 95.0, 98.0, 100.0, 102.0, 105.0, 110.0, 115.0};
constexpr double kVols[8] = {0.12, 0.18, 0.25, 0.3, 0.22, 0.4, 0.15, 0.35};
constexpr unsigned kMask = 7;

// Read afresh on every iteration, so that the spot is not a known constant.
volatile double spot_source = 100.0;

struct Targets {
    double price[8];
    explicit Targets(int16_t model) {
        for (unsigned i = 0; i <= kMask; ++i)
            price[i] = QPR_PRICE(kRate, 100.0, kStrikes[i], kVols[i], kTime, kDivRate, 1, model);
    }
};

void price_loop(benchmark::State& state, int16_t model) {
    unsigned i = 0;
    for (auto _ : state) {
        const double spot = spot_source;
        const unsigned j = i++ & kMask;
        benchmark::DoNotOptimize(QPR_PRICE(kRate, spot, kStrikes[j], kVols[j], kTime, kDivRate, 1, model));
    }
}

void implied_loop(benchmark::State& state, int16_t model) {
    const Targets targets(model);
    unsigned i = 0;
    for (auto _ : state) {
        const double spot = spot_source;
        const unsigned j = i++ & kMask;
        const double sigma =
            QPR_IMPLIEDVOL(kRate, spot, kStrikes[j], targets.price[j], kTime, kDivRate, 1, model, 0.0);
        if (sigma == -99999999.9) {
            state.SkipWithError("implied volatility failed");
            break;
        }
        benchmark::DoNotOptimize(sigma);
    }
}

void BM_QPR_PRICE_model0(benchmark::State& state) { price_loop(state, 0); }
void BM_QPR_IMPLIEDVOL_model0(benchmark::State& state) { implied_loop(state, 0); }
void BM_QPR_PRICE_model1(benchmark::State& state) { price_loop(state, 1); }
void BM_QPR_IMPLIEDVOL_model1(benchmark::State& state) { implied_loop(state, 1); }

BENCHMARK(BM_QPR_PRICE_model0);
BENCHMARK(BM_QPR_IMPLIEDVOL_model0);
BENCHMARK(BM_QPR_PRICE_model1);
BENCHMARK(BM_QPR_IMPLIEDVOL_model1);

struct Pairing {
    const char* search;
    const char* price;
    double target;  // at most this many prices; 0 for none
};

constexpr Pairing kPairings[] = {
    {"BM_QPR_IMPLIEDVOL_model0", "BM_QPR_PRICE_model0", 10.0},
    {"BM_QPR_IMPLIEDVOL_model1", "BM_QPR_PRICE_model1", 0.0},
    {"BM_QPR_IMPLIEDVOL_model1", "BM_QPR_PRICE_model0", 0.0},
};

class PriceUnitReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double ns = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            // Single runs, or only the median when the run reports aggregates.
            if (run.run_type == Run::RT_Iteration)
                samples_[run.run_name.str()].push_back(ns);
            else if (run.aggregate_name == "median")
                medians_[run.run_name.str()] = ns;
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        char line[256];
        std::snprintf(line, sizeof line, "\n%-28s %-22s %12s %12s %8s  %s\n", "search (median CPU time)",
                      "price", "search ns", "price ns", "prices", "target");
        out << line;
        for (const Pairing& p : kPairings) {
            const double sn = time_of(p.search), vn = time_of(p.price);
            if (sn <= 0.0 || vn <= 0.0) continue;
            const double ratio = sn / vn;
            char target[32] = "-";
            if (p.target > 0.0)
                std::snprintf(target, sizeof target, "%.0f %s", p.target, ratio <= p.target ? "met" : "MISSED");
            std::snprintf(line, sizeof line, "%-28s %-22s %12.1f %12.1f %8.2f  %s\n", p.search, p.price, sn, vn,
                          ratio, target);
            out << line;
        }
        out.flush();
        benchmark::ConsoleReporter::Finalize();
    }

private:
    static double median(std::vector<double> v) { return kedo::bench::median(std::move(v)); }
    double time_of(const std::string& name) const {
        const auto m = medians_.find(name);
        if (m != medians_.end()) return m->second;
        const auto s = samples_.find(name);
        return s == samples_.end() ? 0.0 : median(s->second);
    }
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PriceUnitReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                     : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
