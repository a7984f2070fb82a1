// Cost of the exotic engine's hot paths against inline floors timed in the
// same run: a 1000-step lattice down-and-out call (per node) against a plain
// barrier induction over the same nodes, a 100,000-path, 100-step Gaussian
// Monte Carlo average-price call (per path step) against an inline loop of the
// same generator, polar normals and geometric steps with a running average,
// QXR_CALC_ALL of a lattice barrier with all its Greeks, the two-asset
// rainbow grid at 39 steps (40 x 40 rows, the largest that fits; 40 steps is
// over the limit and only refused) against an inline grid of the same
// levels and weights, and one correlated draw of 100 assets against an
// inline Cholesky factorisation and product. Targets: the lattice within 1.5x
// its floor, the Monte Carlo within 2x, the rainbow within 1.5x, the draws
// within 1.5x.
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

constexpr int kRainbowSteps = 39;
constexpr double kRainbowCells = (kRainbowSteps + 1.0) * (kRainbowSteps + 1.0);

// The floor: the same 40 x 40 grid of levels and probability products,
// binomial weights by the plain recurrence, into a local array.
void Floor_RainbowGrid(benchmark::State& state) {
    const int n = kRainbowSteps;
    const double T = 1, dt = T / n, s1 = 0.3 * std::sqrt(dt), s2 = 0.2 * std::sqrt(dt), rho = 0.5;
    const double w2 = std::sqrt(1 - rho * rho);
    const double c1 = 100 * std::exp(0.03 * T) / std::pow(std::cosh(s1), n);
    const double c2 = 90 * std::exp(0.04 * T) / std::pow(std::cosh(s2), n);
    std::vector<double> out(static_cast<std::size_t>(kRainbowCells) * 3), w(n + 1);
    for (auto _ : state) {
        w[0] = std::ldexp(1.0, -n);
        for (int k = 1; k <= n; ++k) w[k] = w[k - 1] * (n - k + 1) / k;
        std::size_t row = 0;
        for (int k = 0; k <= n; ++k) {
            const double first = c1 * std::exp((2 * k - n) * s1);
            for (int l = 0; l <= n; ++l, ++row) {
                out[3 * row] = first;
                out[3 * row + 1] = c2 * std::exp(s2 * (rho * (2 * k - n) + w2 * (2 * l - n)));
                out[3 * row + 2] = w[k] * w[l];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per(state, "ns_per_cell", kRainbowCells);
}
BENCHMARK(Floor_RainbowGrid)->Unit(benchmark::kMicrosecond);

void QXR_RAINBOW_TwoAssets39Steps(benchmark::State& state) {
    for (auto _ : state) {
        const NumArray* r = QXR_RAINBOW(0.05, 100, 0.3, 1, 0.02, 1, 0.05, 90, 0.2, 0.01, 1, 0.5, kRainbowSteps);
        benchmark::DoNotOptimize(r->values[0]);
    }
    per(state, "ns_per_cell", kRainbowCells);
}
BENCHMARK(QXR_RAINBOW_TwoAssets39Steps)->Unit(benchmark::kMicrosecond);

// 40 steps for two assets is 41 x 41 rows: over the 5,000-value limit, an
// empty result.
void QXR_RAINBOW_TwoAssets40StepsRefused(benchmark::State& state) {
    for (auto _ : state) {
        const NumArray* r = QXR_RAINBOW(0.05, 100, 0.3, 1, 0.02, 1, 0.05, 90, 0.2, 0.01, 1, 0.5, 40);
        benchmark::DoNotOptimize(r->rows);
    }
}
BENCHMARK(QXR_RAINBOW_TwoAssets40StepsRefused)->Unit(benchmark::kNanosecond);

constexpr std::size_t kAssets = 100;

// A positive definite covariance: volatilities from 10 % to 40 % with
// correlation 0.7^|i - j|.
std::vector<double> covariance_table() {
    std::vector<double> a(kAssets * kAssets);
    for (std::size_t i = 0; i < kAssets; ++i)
        for (std::size_t j = 0; j < kAssets; ++j) {
            const double vi = 0.1 + 0.3 * i / kAssets, vj = 0.1 + 0.3 * j / kAssets;
            a[i * kAssets + j] = vi * vj * std::pow(0.7, std::fabs(static_cast<double>(i) - static_cast<double>(j)));
        }
    return a;
}

std::vector<double> normal_draws() {
    std::vector<double> z(kAssets);
    for (std::size_t i = 0; i < kAssets; ++i) z[i] = std::sin(1.7 * i + 0.3) * 1.5;
    return z;
}

// The floor: a textbook Cholesky on a full row-major copy, then F exp(L z).
void Floor_CholeskyDraw100(benchmark::State& state) {
    const std::vector<double> a = covariance_table(), z = normal_draws();
    std::vector<double> l(kAssets * kAssets), out(kAssets);
    const std::size_t n = kAssets;
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j <= i; ++j) {
                double sum = a[j * n + i];
                for (std::size_t k = 0; k < j; ++k) sum -= l[i * n + k] * l[j * n + k];
                l[i * n + j] = i == j ? std::sqrt(sum) : sum / l[j * n + j];
            }
        }
        for (std::size_t c = 0; c < n; ++c) {
            double e = 0;
            for (std::size_t i = 0; i <= c; ++i) e += l[c * n + i] * z[i];
            out[c] = 100 * std::exp(e);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per(state, "ns_per_draw", 1);
}
BENCHMARK(Floor_CholeskyDraw100)->Unit(benchmark::kMicrosecond);

void QELT_MULTIASSET_MC_100Assets(benchmark::State& state) {
    const auto table = qxr::array(kAssets, kAssets, covariance_table());
    const auto z = qxr::row(normal_draws()), f = qxr::row(std::vector<double>(kAssets, 100.0));
    for (auto _ : state) {
        const NumArray* r = QELT_MULTIASSET_MC(f.get(), table.get(), z.get());
        benchmark::DoNotOptimize(r->values[0]);
    }
    per(state, "ns_per_draw", 1);
}
BENCHMARK(QELT_MULTIASSET_MC_100Assets)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            for (const char* counter : {"ns_per_node", "ns_per_path_step", "ns_per_cell", "ns_per_draw"}) {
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
        report("rainbow grid, 2 assets, 39 steps", "ns/cell", "Floor_RainbowGrid", "QXR_RAINBOW_TwoAssets39Steps", 1.5);
        report("correlated draw, 100 assets", "ns/draw", "Floor_CholeskyDraw100", "QELT_MULTIASSET_MC_100Assets",
               1.5);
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
