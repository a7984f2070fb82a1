// Cost of the exotic engine's hot paths against inline floors timed in the
// same run: a 1000-step lattice down-and-out call (per node) against a plain
// barrier induction over the same nodes, a 100,000-path, 100-step Gaussian
// Monte Carlo average-price call (per path step) against an inline loop of the
// same generator, polar normals and geometric steps with a running average,
// and QXR_CALC_ALL of a lattice barrier with all its Greeks. Targets: the
// lattice within 1.5x its floor, the Monte Carlo within 2x its floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/num_array.h"

namespace {

constexpr int kSteps = 1000;
constexpr int kPaths = 100000;
constexpr int kPathSteps = 100;
constexpr double kNodes = (kSteps + 1.0) * (kSteps + 2.0) / 2.0;

void per(benchmark::State& state, const char* name, double count) {
    state.counters[name] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: payoff and backward induction of a down-and-out call on the same
// CRR nodes, knock test by node price.
void Floor_LatticeBarrier(benchmark::State& state) {
    const double S = 100, K = 100, B = 90, r = 0.05, sigma = 0.2, T = 1;
    const double dt = T / kSteps, u = std::exp(sigma * std::sqrt(dt)), d = 1 / u;
    const double p = (std::exp(r * dt) - d) / (u - d), disc = std::exp(-r * dt);
    const double pu = p * disc, pd = (1 - p) * disc;
    std::vector<double> v(kSteps + 1);
    for (auto _ : state) {
        double x = S * std::pow(d, kSteps);
        for (int i = 0; i <= kSteps; ++i, x *= u * u) v[i] = x <= B ? 0.0 : std::max(x - K, 0.0);
        for (int k = kSteps - 1; k >= 0; --k) {
            double y = S * std::pow(d, k);
            for (int i = 0; i <= k; ++i, y *= u * u) v[i] = y <= B ? 0.0 : pu * v[i + 1] + pd * v[i];
        }
        benchmark::DoNotOptimize(v[0]);
    }
    per(state, "ns_per_node", kNodes);
}
BENCHMARK(Floor_LatticeBarrier)->Unit(benchmark::kMillisecond);

void QXR_CALC_PRICE_LatticeBarrier(benchmark::State& state) {
    const auto e = qxr::row({4, 90, 0});
    for (auto _ : state) {
        benchmark::DoNotOptimize(QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 1, e.get(), kSteps, -1, nullptr, nullptr));
    }
    per(state, "ns_per_node", kNodes);
}
BENCHMARK(QXR_CALC_PRICE_LatticeBarrier)->Unit(benchmark::kMillisecond);

// The floor: the generator, polar normals and geometric steps with a running
// average of every step's price.
void Floor_MonteCarloAverage(benchmark::State& state) {
    const double S0 = 100, K = 100, r = 0.05, sigma = 0.2, T = 1;
    const double dt = T / kPathSteps, s = sigma * std::sqrt(dt), g = std::exp(r * dt) / std::cosh(s);
    for (auto _ : state) {
        int64_t x = 3;
        double spare = 0;
        bool has_spare = false;
        double sum = 0;
        for (int path = 0; path < kPaths; ++path) {
            double S = S0, average = S0;
            for (int k = 1; k <= kPathSteps; ++k) {
                double z;
                if (has_spare) {
                    z = spare;
                    has_spare = false;
                } else {
                    double v1, v2, w;
                    do {
                        x = (4096 * x + 150889) % 714025;
                        v1 = 2.0 * x / 714025 - 1;
                        x = (4096 * x + 150889) % 714025;
                        v2 = 2.0 * x / 714025 - 1;
                        w = v1 * v1 + v2 * v2;
                    } while (w >= 1 || w == 0);
                    const double f = std::sqrt(-2 * std::log(w) / w);
                    z = f * v1;
                    spare = f * v2;
                    has_spare = true;
                }
                S = S * g * std::exp(s * z);
                average = (k * average + S) / (k + 1);
            }
            sum += std::max(average - K, 0.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    per(state, "ns_per_path_step", static_cast<double>(kPaths) * kPathSteps);
}
BENCHMARK(Floor_MonteCarloAverage)->Unit(benchmark::kMillisecond);

void QXR_CALC_PRICE_MonteCarloAverage(benchmark::State& state) {
    // Gaussian geometric walk, fixings at every step from today, seed 3, no
    // antithetic half.
    const auto e = qxr::row({0, 0, kPathSteps + 1, 0, 3});
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 100, e.get(), kPathSteps, -kPaths, nullptr, nullptr));
    }
    per(state, "ns_per_path_step", static_cast<double>(kPaths) * kPathSteps);
}
BENCHMARK(QXR_CALC_PRICE_MonteCarloAverage)->Unit(benchmark::kMillisecond);

// The whole vector of a 200-step lattice barrier: paired lattices, the two
// one-day shifts and the rate and volatility bumps.
void QXR_CALC_ALL_LatticeBarrierGreeks(benchmark::State& state) {
    const auto e = qxr::row({4, 90, 1});
    for (auto _ : state) {
        const NumArray* r =
            QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0.01, 1, 1, e.get(), 200, 0, nullptr, nullptr, 1, 0, 0, 0, 0);
        benchmark::DoNotOptimize(r->values[0]);
    }
}
BENCHMARK(QXR_CALC_ALL_LatticeBarrierGreeks)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            for (const char* counter : {"ns_per_node", "ns_per_path_step"}) {
                const auto c = run.counters.find(counter);
                if (c != run.counters.end()) ns_[run.benchmark_name()] = c->second.value * 1e9;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        report("lattice barrier, 1000 steps", "ns/node", "Floor_LatticeBarrier", "QXR_CALC_PRICE_LatticeBarrier", 1.5);
        report("Monte Carlo average, 100k x 100", "ns/step", "Floor_MonteCarloAverage",
               "QXR_CALC_PRICE_MonteCarloAverage", 2.0);
    }

private:
    void report(const char* what, const char* unit, const char* floor, const char* ours, double target) {
        const auto f = ns_.find(floor), o = ns_.find(ours);
        if (f == ns_.end() || o == ns_.end() || f->second <= 0) return;
        const double ratio = o->second / f->second;
        std::printf("%-34s floor %8.3f %s, ours %8.3f %s, ratio %5.2fx (target %.1fx %s)\n", what, f->second, unit,
                    o->second, unit, ratio, target, ratio <= target ? "met" : "MISSED");
    }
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
