// Cost of the rate tree through the swap add-in's exports: an American call
// at par on a 10-year 5% semi-annual bond (clean price), exercisable over 3
// years, at 100, 200 and 400 steps; the same bond callable by its issuer
// every month for 3 years; and a 10-year quarterly cap with its options
// add-in figures timed beside it. The tree is compiled in here as well to
// count its nodes and coupon prices and to time its forward construction
// alone. When QuantLib is installed its Hull-White tree engine values the
// same callable bond (called monthly at par over 3 years) at the same steps
// in the same run, on one thread as ours runs (the Debian build spreads its
// lattices over OpenMP threads, and CPU time would count them all); the
// goal is a tree valuation at least 5 times faster.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "frame/num_array.h"
#include "kedo/kedoopt.h"
#include "kedo/kedoswap.h"
#include "swap/rate_tree.h"
#include "swap/tree_bond.h"

#if defined(KEDO_WITH_QUANTLIB)
#include <dlfcn.h>

#include <ql/experimental/callablebonds/callablebond.hpp>
#include <ql/experimental/callablebonds/treecallablebondengine.hpp>
#include <ql/models/shortrate/onefactormodels/hullwhite.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>
#include <ql/time/daycounters/actualactual.hpp>
#include <ql/time/schedule.hpp>
#endif


namespace {

using kedo::NumArray;
using kedo::OwnedArray;
using kedo::ScalarArray;

// 4% continuously compounded; a short-rate volatility of 25% of it (1%
// absolute), mean reversion 10%.
constexpr double rate = 0.04, vol_today = 0.25, mean_reversion = 0.1;
constexpr double expiry = 3, maturity = 10, coupon_rate = 5;
const int steps_list[] = {100, 200, 400};

const ScalarArray& flat_curve() {
    static const ScalarArray c(rate);
    return c;
}

// Times one valuation of the bond (its coupon as a 1 x 1 range) at the
// benchmark's step count and shows its value.
template <class Value>
void time_valuation(benchmark::State& state, Value value) {
    const ScalarArray coupon(coupon_rate);
    const auto steps = static_cast<int16_t>(state.range(0));
    double v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(v = value(steps, coupon.get()));
    state.counters["value"] = v;
}

void BM_QWR_BOND_OPTION_American(benchmark::State& state) {
    time_valuation(state, [](int16_t steps, const NumArray* coupon) {
        return QWR_BOND_OPTION(vol_today, mean_reversion, steps, 100, expiry, 1, 0, flat_curve().get(), 2, 1, 2, coupon,
                               maturity, 100, 3, nullptr);
    });
}

// The issuer's monthly calls at par for 3 years, to the holder.
const OwnedArray& monthly_calls() {
    static const OwnedArray rows = [] {
        OwnedArray a(36, 4);
        for (int m = 0; m < 36; ++m) {
            double* r = a.get()->values + 4 * m;
            r[0] = 100;
            r[1] = (m + 1) / 12.0;
            r[2] = 1;
            r[3] = -1;
        }
        return a;
    }();
    return rows;
}

void BM_QWR_VARIABLE_OPTION_MonthlyCalls(benchmark::State& state) {
    time_valuation(state, [](int16_t steps, const NumArray* coupon) {
        return QWR_VARIABLE_OPTION(vol_today, mean_reversion, steps, monthly_calls().get(), flat_curve().get(), 2, 1, 2,
                                   coupon, maturity, 100, 3, nullptr);
    });
}

kedo::swap::TreeSetup tree_setup(int steps) {
    return kedo::swap::TreeSetup{vol_today * rate, mean_reversion, expiry / steps, steps, false, false};
}

// The forward construction alone: the fit of every level and its branches.
void BM_RateTree_Build(benchmark::State& state) {
    const kedo::swap::FlatTreeCurve curve(rate);
    const auto setup = tree_setup(static_cast<int>(state.range(0)));
    kedo::swap::RateTree tree;
    for (auto _ : state) benchmark::DoNotOptimize(tree.build(setup, curve));
}

struct TreeCounts {
    double nodes = 0, coupon_prices = 0;
};

// The American valuation's nodes and the coupon prices of its bond values
// (every level is an exercise level).
TreeCounts tree_counts(int steps) {
    const kedo::swap::FlatTreeCurve curve(rate);
    kedo::swap::RateTree tree;
    tree.build(tree_setup(steps), curve);
    const ScalarArray coupon(coupon_rate);
    kedo::swap::TreeBondPricer pricer(tree, {2, coupon.get(), maturity, 100, 3, nullptr}, curve);
    TreeCounts c;
    c.nodes = static_cast<double>(tree.node_count());
    for (int n = 0; n <= steps; ++n) c.coupon_prices += static_cast<double>(tree.width(n) * pricer.coupons(n));
    return c;
}

// A 10-year quarterly cap at 4.5% from three months after spot on a curve
// of 41 nodes, 39 caplets.
constexpr double spot = 45306;  // 15 January 2024
const OwnedArray& cap_curve() {
    static const OwnedArray c = [] {
        OwnedArray a(41, 3);
        for (int i = 0; i <= 40; ++i) {
            const double days = 91.0 * i;
            const double y = 0.035 + 0.01 * (1 - std::exp(-days / 1500));
            double* r = a.get()->values + 3 * i;
            r[0] = spot + days;
            r[1] = std::exp(-y * days / 365);
            r[2] = y;
        }
        return a;
    }();
    return c;
}

void BM_QWR_CALC_CAPCOLFLR_10yQuarterly(benchmark::State& state) {
    const NumArray* r = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(r = QWR_CALC_CAPCOLFLR(spot + 91, spot + 91 + 3652, 4, 1, 0.2, 0, 0.04, 0.045, 360,
                                                        cap_curve().get(), 2, 1, 0));
    std::size_t rows = 0;
    while (rows < r->rows && r->values[8 * rows] != 0) ++rows;
    state.counters["caplets"] = static_cast<double>(rows - 2);
    state.counters["value"] = r->values[8 * rows + 2];
}

// The options add-in's figures of 39 caplets alone: the floor of the cap.
void BM_QPR_DARRAY_39Caplets(benchmark::State& state) {
    for (auto _ : state)
        for (int i = 1; i <= 39; ++i)
            benchmark::DoNotOptimize(QPR_DARRAY(0, 0.045, 0.045, 0.2, 0.25 * i, 0, 1, 2, nullptr, nullptr));
}

BENCHMARK(BM_QWR_BOND_OPTION_American)->ArgName("steps")->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QWR_VARIABLE_OPTION_MonthlyCalls)
    ->ArgName("steps")
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RateTree_Build)->ArgName("steps")->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QWR_CALC_CAPCOLFLR_10yQuarterly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPR_DARRAY_39Caplets)->Unit(benchmark::kMicrosecond);

#if defined(KEDO_WITH_QUANTLIB)
namespace ql = QuantLib;

// The same bond called monthly at par for 3 years, on a Hull-White tree of
// the same steps fitted to the same flat curve.
void BM_QuantLib_TreeCallableBond(benchmark::State& state) {
    const ql::Date today(15, ql::January, 2024);
    ql::Settings::instance().evaluationDate() = today;
    const ql::Handle<ql::YieldTermStructure> curve(
        ql::ext::make_shared<ql::FlatForward>(today, rate, ql::Actual365Fixed(), ql::Continuous, ql::NoFrequency));
    const auto model = ql::ext::make_shared<ql::HullWhite>(curve, mean_reversion, vol_today * rate);
    const ql::Schedule schedule(today, today + ql::Period(10, ql::Years), ql::Period(ql::Semiannual),
                                ql::NullCalendar(), ql::Unadjusted, ql::Unadjusted, ql::DateGeneration::Backward,
                                false);
    ql::CallabilitySchedule calls;
    for (int m = 1; m <= 36; ++m)
        calls.push_back(ql::ext::make_shared<ql::Callability>(
            ql::Bond::Price(100.0, ql::Bond::Price::Clean), ql::Callability::Call, today + ql::Period(m, ql::Months)));
    ql::CallableFixedRateBond bond(0, 100.0, schedule, std::vector<ql::Rate>(1, coupon_rate / 100),
                                   ql::ActualActual(ql::ActualActual::ISMA), ql::Unadjusted, 100.0, today, calls);
    bond.setPricingEngine(
        ql::ext::make_shared<ql::TreeCallableFixedRateBondEngine>(model, static_cast<ql::Size>(state.range(0)), curve));
    double v = 0;
    for (auto _ : state) {
        bond.recalculate();
        benchmark::DoNotOptimize(v = bond.cleanPrice());
    }
    state.counters["value"] = v;
}
BENCHMARK(BM_QuantLib_TreeCallableBond)->ArgName("steps")->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
#endif

// After the usual table: per node and per coupon price, growth with the
// steps, the cap against its option figures, and the goal against
// QuantLib, from the medians of the repetitions (or the single runs).
class TreeReporter : public kedo::bench::MedianReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto at = [](const char* name, int steps) { return std::string(name) + "/steps:" + std::to_string(steps); };
        std::printf("\nQWR_BOND_OPTION, American call at par on a 10y 5%% semi-annual bond, 3y (median CPU time)\n");
        std::printf("  steps      time      nodes   ns/node  coupon prices  ns/price  build  growth (time, nodes)\n");
        double previous = 0, previous_nodes = 0;
        for (int steps : steps_list) {
            const double t = ns(at("BM_QWR_BOND_OPTION_American", steps));
            const double build = ns(at("BM_RateTree_Build", steps));
            const TreeCounts c = tree_counts(steps);
            if (t <= 0) continue;
            std::printf("  %5d %8.0f us %9.0f %9.2f %14.0f %9.3f  %4.0f%%", steps, t / 1e3, c.nodes, t / c.nodes,
                        c.coupon_prices, t / c.coupon_prices, 100 * build / t);
            if (previous > 0) std::printf("  x%.2f, x%.2f", t / previous, c.nodes / previous_nodes);
            std::printf("\n");
            previous = t;
            previous_nodes = c.nodes;
        }
        const double cap = ns("BM_QWR_CALC_CAPCOLFLR_10yQuarterly"), figures = ns("BM_QPR_DARRAY_39Caplets");
        if (cap > 0 && figures > 0)
            std::printf(
                "QWR_CALC_CAPCOLFLR, 10y quarterly (39 caplets) %8.1f us, %6.2f us per caplet; "
                "its 39 QPR_DARRAY calls %.1f us: x%.2f of its option figures\n",
                cap / 1e3, cap / 39e3, figures / 1e3, cap / figures);
        bool any = false, met = true;
        for (int steps : steps_list) {
            const double peer = ns(at("BM_QuantLib_TreeCallableBond", steps));
            const double ours = ns(at("BM_QWR_BOND_OPTION_American", steps));
            const double called = ns(at("BM_QWR_VARIABLE_OPTION_MonthlyCalls", steps));
            if (peer <= 0 || ours <= 0) continue;
            if (!any) std::printf("QuantLib TreeCallableFixedRateBondEngine, the bond called monthly for 3y:\n");
            any = true;
            met = met && peer / ours >= 5;
            std::printf("  %5d steps %8.0f us: American x%.1f faster, monthly calls x%.1f faster\n", steps, peer / 1e3,
                        peer / ours, peer / called);
        }
        if (any)
            std::printf("  goal: a tree valuation at least 5x faster at every step count: %s\n",
                        met ? "met" : "MISSED");
        else
            std::printf("QuantLib not found at configure time: no comparison\n");
    }
};

}  // namespace

int main(int argc, char** argv) {
#if defined(KEDO_WITH_QUANTLIB)
    // The OpenMP runtime comes with QuantLib; one thread for its lattices.
    if (auto* set_threads = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set_threads(1);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TreeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
