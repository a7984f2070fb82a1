// Cost of QVR_CONVERTIBLE_OPTION at 100 steps (averaged with 101): the price
// alone ("P") and the price with its bumped figures ("PDGKkZz": deltas and
// gammas from the 3% and 6% runs, both vegas, both curve shifts), for a
// five-year convertible convertible at any time: with no calls (a share
// option per node, shared by a level's nodes when the share does not move
// with the rate), with the example's call schedule and soft call (whose
// levels spread each node over binomial share samples), and with the same
// calls and a share/rate correlation of 0.3 (each node a share price of its
// own). The floor is the options add-in's share option, QPR_PRICE, timed in
// the same run: a valuation without calls should cost no more than one of
// them per tree node, and the seven codes no more than 5 times the price
// alone: their six N-step runs, each worked out once whatever codes need
// it, beside the price's N and N + 1 step runs make 4, with room for the
// longer N + 1 run and the machine's noise. The rate tree is compiled in
// here to count the nodes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/median_reporter.h"
#include "convertible/qvr_api.h"
#include "kedo/kedoopt.h"
#include "swap/rate_tree.h"

namespace {

using qvr::Array;
using qvr::Convertible;

constexpr int16_t steps = 100;

// The example worksheet's convertible: 15 April 2024 to 15 January 2029,
// 4% semi-annual, 2 shares of 45 at 30%, a flat 5% yield compounded twice a
// year, rate volatility 10% of the rate, mean reversion 10%.
Convertible convertible(int schedule) {
    Convertible c;
    c.value_date = 45397;
    c.steps = steps;
    c.div = 0.01;
    if (schedule > 0)
        c.call_put = Array(4, 4, {103, 46037, 1, 130, 102.5, 46218, 1, 130, 102, 46402, 1, 0, 101, 46767, 1, 0});
    if (schedule > 1) c.bond_corr = Array::scalar(0.3);
    c.pv_divs = Array(2, 1, {0.9, 0.9});
    c.d_times = Array(2, 1, {45791, 46156});
    return c;
}

void time_codes(benchmark::State& state, const char* codes) {
    const Convertible c = convertible(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(c.call(codes));
    state.counters["price"] = c.value("P");
}

void BM_QVR_CONVERTIBLE_OPTION_P(benchmark::State& state) { time_codes(state, "P"); }
void BM_QVR_CONVERTIBLE_OPTION_PDGKkZz(benchmark::State& state) { time_codes(state, "PDGKkZz"); }

// The share option of one node: a 2.5-year call near the money.
void BM_QPR_PRICE(benchmark::State& state) {
    double spot = 45, v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v = QPR_PRICE(0.049, spot, 50, 0.3, 2.5, 0.01, 1, 0));
        spot = spot < 46 ? spot + 1e-3 : 45;
    }
    state.counters["value"] = v;
}

BENCHMARK(BM_QVR_CONVERTIBLE_OPTION_P)->ArgName("schedule")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QVR_CONVERTIBLE_OPTION_PDGKkZz)->ArgName("schedule")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPR_PRICE);

// Nodes of the convertible's trees of N and N + 1 steps.
double tree_nodes() {
    const Convertible c = convertible(0);
    const double rate = 2 * std::log(1.025), years = (c.mat_date - c.value_date) / 365;
    const kedo::swap::FlatTreeCurve curve(rate);
    double nodes = 0;
    for (int n : {int{steps}, steps + 1}) {
        kedo::swap::RateTree tree;
        tree.build({c.yld_vol * rate, c.mean_rev, years / n, n, false, false}, curve);
        nodes += static_cast<double>(tree.node_count());
    }
    return nodes;
}

class ConvertibleReporter : public kedo::bench::MedianReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double option = ns("BM_QPR_PRICE"), nodes = tree_nodes();
        std::printf("\nQVR_CONVERTIBLE_OPTION at %d steps, averaged with %d (median CPU time); QPR_PRICE %.0f ns\n",
                    steps, steps + 1, option);
        std::printf("  schedule             codes      time    ns/node  QPR_PRICE/node  x the price alone\n");
        bool met = option > 0;
        const char* names[] = {"none", "calls, soft call", "calls, correlated"};
        for (int schedule : {0, 1, 2}) {
            const std::string arg = "/schedule:" + std::to_string(schedule);
            const double p = ns("BM_QVR_CONVERTIBLE_OPTION_P" + arg);
            const double all = ns("BM_QVR_CONVERTIBLE_OPTION_PDGKkZz" + arg);
            if (p <= 0 || all <= 0 || option <= 0) {
                met = false;
                continue;
            }
            const char* name = names[schedule];
            std::printf("  %-20s %-8s %7.1f ms %9.0f %15.2f\n", name, "P", p / 1e6, p / nodes, p / nodes / option);
            std::printf("  %-20s %-8s %7.1f ms %9.0f %15.2f %12.2f\n", name, "PDGKkZz", all / 1e6, all / nodes,
                        all / nodes / option, all / p);
            met = met && all / p <= 5.0;
            if (schedule == 0) met = met && p / nodes / option <= 1.0;
        }
        std::printf("  %.0f nodes in the two trees\n", nodes);
        std::printf("  goals: no more than 1 QPR_PRICE per node without calls, seven codes within 5x the price: %s\n",
                    met ? "met" : "MISSED");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ConvertibleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
