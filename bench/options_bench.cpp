// Cost of the options add-in's hot paths, each set against a plain inline
// floor timed in the same run: the closed-form price against a bare
// Black-Scholes call, the tree price against a bare American binomial
// induction over the same nodes, the tree's AVX2 path against its scalar
// path (price only, and with fugit and spot weights), and QuantLib's
// Cox-Ross-Rubinstein tree where its Debian package is installed. A summary
// table of ratios follows the run.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench/black_scholes_floor.h"
#include "bench/median.h"
#include "frame/num_array.h"
#include "frame/vector_unit.h"
#include "options/qpr_api.h"
#include "options/tree.h"

#if defined(KEDO_WITH_QUANTLIB)
#include <ql/exercise.hpp>
#include <ql/instruments/vanillaoption.hpp>
#include <ql/methods/lattices/binomialtree.hpp>
#include <ql/pricingengines/vanilla/binomialengine.hpp>
#include <ql/processes/blackscholesprocess.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/volatility/equityfx/blackconstantvol.hpp>
#include <ql/termstructures/yield/flatforward.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>
#endif

namespace {

using kedo::FixedArray;
using kedo::ScalarArray;
using kedo::bench::floor_black_scholes_call;

constexpr double kErrorValue = -99999999.9;

// Strikes cycled per iteration so that no call can be hoisted out of the loop.
constexpr double kStrikes[8] = {99.0, 99.5, 100.0, 100.5, 101.0, 101.5, 102.0, 98.5};
constexpr unsigned kStrikeMask = 7;

// Closed-form inputs around r 0.05, S 100, K 100, vol 0.2, T 1, each varied a
// little from row to row.
struct Market {
    double rate, spot, strike, vol, expiry;
};
constexpr Market kMarkets[8] = {
    {0.0500, 100.0, 100.0, 0.200, 1.00}, {0.0502, 100.1, 99.5, 0.201, 0.99},
    {0.0498, 99.9, 100.5, 0.199, 1.01},  {0.0501, 100.2, 99.0, 0.202, 0.98},
    {0.0499, 99.8, 101.0, 0.198, 1.02},  {0.0503, 100.3, 98.5, 0.203, 0.97},
    {0.0497, 99.7, 101.5, 0.197, 1.03},  {0.0500, 100.0, 102.0, 0.200, 1.00},
};
constexpr unsigned kMarketMask = 7;

// ---------------------------------------------------------------------------
// Floors

// Floor kinds: the plain row, the split row, the split row on AVX2.
enum class FloorKind { plain, split, avx2 };

// Nodes 0 .. last of one step on AVX2, four at a time, with the scalar
// floor's operations; returns the first node left for the scalar loop.
__attribute__((target("avx2"))) int floor_step_avx2(double* V, const double* row, int last, double pu, double pd) {
    const __m256d vpu = _mm256_set1_pd(pu), vpd = _mm256_set1_pd(pd);
    int m = 0;
    for (; m + 3 <= last; m += 4) {
        const __m256d cont =
            _mm256_add_pd(_mm256_mul_pd(vpd, _mm256_loadu_pd(V + m)), _mm256_mul_pd(vpu, _mm256_loadu_pd(V + m + 1)));
        _mm256_storeu_pd(V + m, _mm256_max_pd(_mm256_loadu_pd(row + m), cont));
    }
    return m;
}

// American option on a CRR tree of n steps: the exercise row over all 2n + 1
// prices is filled once, node m of step i reads L[n + 2m - i], and every node
// of every step is visited. Working arrays are allocated per call, as the
// add-in does. With a split row the row is stored as its even and odd
// elements apart, so that the nodes of one step read it contiguously (the
// tighter floor); the AVX2 floor is the split row four nodes at a time, the
// floor of the dispatched path.
template <FloorKind Kind>
double floor_american(double s, double k, double r, double q, double sigma, double t, int n, bool put) {
    constexpr bool split_row = Kind != FloorKind::plain;
    const double dt = t / n;
    const double u = std::exp(sigma * std::sqrt(dt));
    const double d = 1.0 / u;
    const double p = (std::exp((r - q) * dt) - d) / (u - d);
    const double disc = std::exp(-r * dt);
    const double pu = disc * p, pd = disc * (1.0 - p);

    const std::size_t row_size = 2 * static_cast<std::size_t>(n) + 1;
    std::vector<double> L(row_size + 1);
    std::vector<double> V(static_cast<std::size_t>(n) + 1);
    double* const even = L.data();
    double* const odd = L.data() + (n + 1);
    double x = s * std::pow(d, n);
    for (int j = 0; j <= 2 * n; ++j) {
        const double e = put ? k - x : x - k;
        const double ex = e > 0.0 ? e : 0.0;
        if constexpr (split_row) {
            ((j & 1) ? odd : even)[j >> 1] = ex;
        } else {
            L[j] = ex;
        }
        x *= u;
    }
    for (int m = 0; m <= n; ++m) V[m] = split_row ? even[m] : L[2 * m];
    for (int i = n - 1; i >= 0; --i) {
        const int offset = n - i;
        if constexpr (split_row) {
            const double* row = ((offset & 1) ? odd : even) + (offset >> 1);
            const int first = Kind == FloorKind::avx2 ? floor_step_avx2(V.data(), row, i, pu, pd) : 0;
            for (int m = first; m <= i; ++m) {
                const double cont = pd * V[m] + pu * V[m + 1];
                const double ex = row[m];
                V[m] = ex > cont ? ex : cont;
            }
        } else {
            const double* row = L.data() + offset;
            for (int m = 0; m <= i; ++m) {
                const double cont = pd * V[m] + pu * V[m + 1];
                const double ex = row[2 * m];
                V[m] = ex > cont ? ex : cont;
            }
        }
    }
    return V[0];
}

// Nodes of the two trees behind a worksheet step count n (n/2 and n/2 - 1 steps).
double two_tree_nodes(int n) {
    auto nodes = [](double m) { return (m + 1.0) * (m + 2.0) / 2.0; };
    return nodes(n / 2) + nodes(n / 2 - 1);
}

void set_node_counter(benchmark::State& state, int steps) {
    state.counters["per_node"] = benchmark::Counter(two_tree_nodes(steps),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------------------
// Inputs

constexpr double kRate = 0.05, kSpot = 100.0, kVol = 0.2, kExpiry = 1.0;

struct CurveInputs {
    FixedArray<10> rate{5, 2}, vol{5, 2}, div_rate{5, 2};
    FixedArray<2> amounts{2, 1}, times{2, 1};
    CurveInputs() {
        const double t[5] = {0.25, 0.5, 1.0, 2.0, 5.0};
        const double r[5] = {0.040, 0.045, 0.050, 0.055, 0.060};
        const double v[5] = {0.22, 0.21, 0.20, 0.19, 0.18};
        const double q[5] = {0.010, 0.012, 0.015, 0.018, 0.020};
        for (int i = 0; i < 5; ++i) {
            rate[2 * i] = vol[2 * i] = div_rate[2 * i] = t[i];
            rate[2 * i + 1] = r[i];
            vol[2 * i + 1] = v[i];
            div_rate[2 * i + 1] = q[i];
        }
        amounts[0] = 1.0;
        amounts[1] = 1.0;
        times[0] = 0.3;
        times[1] = 0.7;
    }
};

struct TreeCase {
    int16_t option_class;
    double div_rate;
};
constexpr TreeCase kAmericanPut{0, 0.0};
constexpr TreeCase kAmericanCall{1, 0.03};

double tree_price(const TreeCase& c, double strike, int steps) {
    const ScalarArray rate(kRate), vol(kVol), q(c.div_rate);
    return QPR_XPRICE(rate.get(), kSpot, strike, vol.get(), kExpiry, q.get(), c.option_class, 1, nullptr, nullptr,
                      nullptr, 0, steps, 0, 0.0, 0.0, 0.0);
}

double floor_tree(FloorKind kind, double s, double k, double q, int n, bool put) {
    switch (kind) {
        case FloorKind::plain: return floor_american<FloorKind::plain>(s, k, kRate, q, kVol, kExpiry, n, put);
        case FloorKind::split: return floor_american<FloorKind::split>(s, k, kRate, q, kVol, kExpiry, n, put);
        case FloorKind::avx2: return floor_american<FloorKind::avx2>(s, k, kRate, q, kVol, kExpiry, n, put);
    }
    return 0.0;
}

template <FloorKind Kind>
double floor_two_tree(const TreeCase& c, double strike, int steps) {
    const bool put = c.option_class == 0;
    return floor_tree(Kind, kSpot, strike, c.div_rate, steps / 2, put) +
           floor_tree(Kind, kSpot, strike, c.div_rate, steps / 2 - 1, put);
}

// The floors must price the same trees as the add-in, or the comparison means
// nothing. The add-in's value is the mean of the two trees, each raised to the
// European closed form where the tree falls below it.
bool floor_matches(benchmark::State& state, const TreeCase& c, int steps) {
    const double lib = tree_price(c, 100.0, steps);
    const ScalarArray rate(kRate), vol(kVol), q(c.div_rate);
    const double european = QPR_XPRICE(rate.get(), kSpot, 100.0, vol.get(), kExpiry, q.get(), c.option_class, 0,
                                       nullptr, nullptr, nullptr, 0, 0, 0, 0.0, 0.0, 0.0);
    const bool put = c.option_class == 0;
    double flo = 0.0;
    bool same = true;
    for (int n : {steps / 2, steps / 2 - 1}) {
        const double plain = floor_tree(FloorKind::plain, kSpot, 100.0, c.div_rate, n, put);
        const double split = floor_tree(FloorKind::split, kSpot, 100.0, c.div_rate, n, put);
        same = same && plain == split;
        if (kedo::frame::wide_lattice()) same = same && floor_tree(FloorKind::avx2, kSpot, 100.0, c.div_rate, n, put) == plain;
        flo += std::max(plain, european) / 2.0;
    }
    if (!same || lib == kErrorValue || std::fabs(lib - flo) > 1e-9 * std::fabs(flo) + 1e-12) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "tree %.12g differs from floor %.12g", lib, flo);
        state.SkipWithError(msg);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// 1. Closed-form price against the Black-Scholes floor

// Floor and function read the same table row on each iteration, so neither
// can fold e^(-rT) or sqrt(T) to a constant or hoist any of the work.
void Floor_BlackScholes(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        const Market& m = kMarkets[i++ & kMarketMask];
        double v = floor_black_scholes_call(m.rate, m.spot, m.strike, m.vol, m.expiry);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(Floor_BlackScholes);

void QPR_PRICE_ClosedForm(benchmark::State& state) {
    unsigned i = 0;
    for (auto _ : state) {
        const Market& m = kMarkets[i++ & kMarketMask];
        double v = QPR_PRICE(m.rate, m.spot, m.strike, m.vol, m.expiry, 0.0, 1, 0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(QPR_PRICE_ClosedForm);

// ---------------------------------------------------------------------------
// 2. Closed-form price with term curves and two cash dividends

void QPR_XPRICE_CurvesDividends(benchmark::State& state) {
    const CurveInputs in;
    unsigned i = 0;
    for (auto _ : state) {
        double v = QPR_XPRICE(in.rate.get(), kSpot, kStrikes[i++ & kStrikeMask], in.vol.get(), kExpiry,
                              in.div_rate.get(), 1, 0, in.amounts.get(), in.times.get(), nullptr, 0, 0, 1, 0.0, 0.0,
                              0.0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(QPR_XPRICE_CurvesDividends);

// ---------------------------------------------------------------------------
// 3. Tree price at 5000 steps against the plain induction

template <const TreeCase& C, FloorKind Kind>
void Floor_Tree(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    if (Kind == FloorKind::avx2 && !kedo::frame::wide_lattice()) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    if (!floor_matches(state, C, steps)) return;
    // Read through a volatile so the strike is opaque to the optimiser.
    volatile double strike_source = 100.0;
    for (auto _ : state) {
        const double strike = strike_source;
        double v = floor_two_tree<Kind>(C, strike, steps);
        benchmark::DoNotOptimize(v);
    }
    set_node_counter(state, steps);
}

template <const TreeCase& C>
void QPR_XPRICE_Tree(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    if (!floor_matches(state, C, steps)) return;
    // Read through a volatile so the strike is opaque to the optimiser.
    volatile double strike_source = 100.0;
    for (auto _ : state) {
        const double strike = strike_source;
        double v = tree_price(C, strike, steps);
        benchmark::DoNotOptimize(v);
    }
    set_node_counter(state, steps);
}

BENCHMARK_TEMPLATE(Floor_Tree, kAmericanPut, FloorKind::plain)
    ->Name("Floor_Tree_AmericanPut")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Floor_Tree, kAmericanPut, FloorKind::split)
    ->Name("Floor_Tree_AmericanPut_SplitRow")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Floor_Tree, kAmericanPut, FloorKind::avx2)
    ->Name("Floor_Tree_AmericanPut_SplitRow_AVX2")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(QPR_XPRICE_Tree, kAmericanPut)
    ->Name("QPR_XPRICE_Tree_AmericanPut")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Floor_Tree, kAmericanCall, FloorKind::plain)
    ->Name("Floor_Tree_AmericanCall_q3")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Floor_Tree, kAmericanCall, FloorKind::split)
    ->Name("Floor_Tree_AmericanCall_q3_SplitRow")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Floor_Tree, kAmericanCall, FloorKind::avx2)
    ->Name("Floor_Tree_AmericanCall_q3_SplitRow_AVX2")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(QPR_XPRICE_Tree, kAmericanCall)
    ->Name("QPR_XPRICE_Tree_AmericanCall_q3")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// 3b. The tree's AVX2 path against its scalar path, through the routine
// behind the exports (compiled in here, so that the scalar path can be
// forced): the price alone, and the full tree with two cash dividends, whose
// induction carries the expected exercise step and the spot weights.

struct RoutineInputs {
    ScalarArray rate{kRate}, vol{kVol}, q{0.0};
    FixedArray<2> amounts{2, 1}, times{2, 1};
    kedo::options::OptionInputs in;
    RoutineInputs(int steps, bool dividends) {
        in.rate = rate.get();
        in.vol = vol.get();
        in.div_rate = q.get();
        in.spot = kSpot;
        in.strike = 100.0;
        in.expiry = in.value_time = kExpiry;
        in.option_class = 0;
        in.model = 1;
        in.steps = steps;
        if (dividends) {
            amounts[0] = amounts[1] = 1.0;
            times[0] = 0.3;
            times[1] = 0.7;
            kedo::options::DividendSchedule& dv = in.dividends;
            dv.has_amounts = dv.has_times = true;
            dv.amounts = amounts.get()->values;
            dv.times = times.get()->values;
            dv.amount_count = dv.time_count = 2;
        }
    }
};

template <bool Full, bool Scalar>
void Routine_Tree(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    RoutineInputs inputs(steps, Full);
    const kedo::options::TreeNeeds needs{Full, Full};
    if (!Scalar && !kedo::frame::wide_lattice()) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    kedo::frame::force_scalar_lattice(Scalar);
    // Read through a volatile so the strike is opaque to the optimiser.
    volatile double strike_source = 100.0;
    for (auto _ : state) {
        inputs.in.strike = strike_source;
        const kedo::options::TreeResult r = kedo::options::two_tree(inputs.in, false, needs);
        benchmark::DoNotOptimize(r.price);
    }
    kedo::frame::force_scalar_lattice(false);
    set_node_counter(state, steps);
}

BENCHMARK_TEMPLATE(Routine_Tree, false, false)->Name("Tree_PriceOnly_Dispatched")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Routine_Tree, false, true)->Name("Tree_PriceOnly_Scalar")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Routine_Tree, true, false)->Name("Tree_Full_Dispatched")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Routine_Tree, true, true)->Name("Tree_Full_Scalar")->Arg(5000)->Unit(benchmark::kMillisecond);

#if defined(KEDO_WITH_QUANTLIB)
namespace ql = QuantLib;

// The same American put on QuantLib's Cox-Ross-Rubinstein tree of the given
// steps (2500: the finer of our two 5000-step trees has as many), the spot
// moved by a hair each time so that the instrument is valued afresh.
void QuantLib_CRR_AmericanPut(benchmark::State& state) {
    const ql::Size steps = static_cast<ql::Size>(state.range(0));
    const ql::Date today(15, ql::January, 2024);
    ql::Settings::instance().evaluationDate() = today;
    const ql::DayCounter dc = ql::Actual365Fixed();
    const auto spot = ql::ext::make_shared<ql::SimpleQuote>(kSpot);
    const ql::Handle<ql::YieldTermStructure> r(ql::ext::make_shared<ql::FlatForward>(today, kRate, dc));
    const ql::Handle<ql::YieldTermStructure> q(ql::ext::make_shared<ql::FlatForward>(today, 0.0, dc));
    const ql::Handle<ql::BlackVolTermStructure> vol(
        ql::ext::make_shared<ql::BlackConstantVol>(today, ql::NullCalendar(), kVol, dc));
    const auto process = ql::ext::make_shared<ql::BlackScholesMertonProcess>(ql::Handle<ql::Quote>(spot), q, r, vol);
    ql::VanillaOption option(ql::ext::make_shared<ql::PlainVanillaPayoff>(ql::Option::Put, 100.0),
                             ql::ext::make_shared<ql::AmericanExercise>(today, today + 365));
    option.setPricingEngine(ql::ext::make_shared<ql::BinomialVanillaEngine<ql::CoxRossRubinstein>>(process, steps));
    const double ours = tree_price(kAmericanPut, 100.0, 5000);
    if (std::fabs(option.NPV() - ours) > 5e-3) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "QuantLib %.6f differs from ours %.6f", option.NPV(), ours);
        state.SkipWithError(msg);
        return;
    }
    unsigned i = 0;
    for (auto _ : state) {
        spot->setValue(kSpot + ((i++ & 1) ? 1e-9 : 0.0));
        double v = option.NPV();
        benchmark::DoNotOptimize(v);
    }
    const double m = static_cast<double>(steps);
    state.counters["per_node"] =
        benchmark::Counter((m + 1.0) * (m + 2.0) / 2.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(QuantLib_CRR_AmericanPut)->Arg(2500)->Unit(benchmark::kMillisecond);
#endif

// ---------------------------------------------------------------------------
// 4. Growth with the step count: the cost per node stays flat while the
// total grows as n^2.

BENCHMARK_TEMPLATE(QPR_XPRICE_Tree, kAmericanPut)
    ->Name("Growth_QPR_XPRICE_Tree_AmericanPut")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Floor_Tree, kAmericanPut, FloorKind::plain)
    ->Name("Growth_Floor_Tree_AmericanPut")
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// 5. Greeks for reference: tree delta, closed-form theta and rho

void QPR_XDELTA_Tree200(benchmark::State& state) {
    const ScalarArray rate(kRate), vol(kVol), q(0.0);
    // Read through a volatile so the strike is opaque to the optimiser.
    volatile double strike_source = 100.0;
    for (auto _ : state) {
        const double strike = strike_source;
        double v = QPR_XDELTA(rate.get(), kSpot, strike, vol.get(), kExpiry, q.get(), 0, 1, nullptr, nullptr,
                              nullptr, 0, 200, 0, 0.0, 0.0, 0.0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(QPR_XDELTA_Tree200)->Unit(benchmark::kMicrosecond);

template <double (*F)(QPR_X_ARGS)>
void ClosedFormGreek(benchmark::State& state) {
    const ScalarArray rate(kRate), vol(kVol), q(0.0);
    unsigned i = 0;
    for (auto _ : state) {
        double v = F(rate.get(), kSpot, kStrikes[i++ & kStrikeMask], vol.get(), kExpiry, q.get(), 1, 0, nullptr,
                     nullptr, nullptr, 0, 0, 0, 0.0, 0.0, 0.0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK_TEMPLATE(ClosedFormGreek, QPR_XTHETA)->Name("QPR_XTHETA_ClosedForm");
BENCHMARK_TEMPLATE(ClosedFormGreek, QPR_XRHO)->Name("QPR_XRHO_ClosedForm");

// ---------------------------------------------------------------------------
// Summary: each function against its floor, with the target ratio.

struct Pairing {
    const char* function;
    const char* floor;
    double target;  // 0: for reference only
};

const Pairing kPairings[] = {
    {"QPR_PRICE_ClosedForm", "Floor_BlackScholes", 1.5},
    {"QPR_XPRICE_CurvesDividends", "Floor_BlackScholes", 4.0},
    {"QPR_XPRICE_Tree_AmericanPut/5000", "Floor_Tree_AmericanPut/5000", 1.5},
    {"QPR_XPRICE_Tree_AmericanPut/5000", "Floor_Tree_AmericanPut_SplitRow/5000", 1.5},
    {"QPR_XPRICE_Tree_AmericanPut/5000", "Floor_Tree_AmericanPut_SplitRow_AVX2/5000", 1.5},
    {"QPR_XPRICE_Tree_AmericanCall_q3/5000", "Floor_Tree_AmericanCall_q3/5000", 1.5},
    {"QPR_XPRICE_Tree_AmericanCall_q3/5000", "Floor_Tree_AmericanCall_q3_SplitRow/5000", 1.5},
    {"QPR_XPRICE_Tree_AmericanCall_q3/5000", "Floor_Tree_AmericanCall_q3_SplitRow_AVX2/5000", 1.5},
    {"Growth_QPR_XPRICE_Tree_AmericanPut/500", "Growth_Floor_Tree_AmericanPut/500", 0.0},
    {"Growth_QPR_XPRICE_Tree_AmericanPut/1000", "Growth_Floor_Tree_AmericanPut/1000", 0.0},
    {"Growth_QPR_XPRICE_Tree_AmericanPut/2000", "Growth_Floor_Tree_AmericanPut/2000", 0.0},
    {"Growth_QPR_XPRICE_Tree_AmericanPut/4000", "Growth_Floor_Tree_AmericanPut/4000", 0.0},
    {"Growth_QPR_XPRICE_Tree_AmericanPut/5000", "Growth_Floor_Tree_AmericanPut/5000", 0.0},
    {"Tree_PriceOnly_Dispatched/5000", "Tree_PriceOnly_Scalar/5000", 0.0},
    {"Tree_Full_Dispatched/5000", "Tree_Full_Scalar/5000", 0.0},
    // At least 20 times faster than QuantLib's 2500-step tree.
    {"QPR_XPRICE_Tree_AmericanPut/5000", "QuantLib_CRR_AmericanPut/2500", 0.05},
    {"QPR_XTHETA_ClosedForm", "Floor_BlackScholes", 0.0},
    {"QPR_XRHO_ClosedForm", "Floor_BlackScholes", 0.0},
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Sample& s = samples_[run.benchmark_name()];
            s.ns.push_back(run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9);
            const auto c = run.counters.find("per_node");
            if (c != run.counters.end()) s.ns_per_node.push_back(c->second.value * 1e9);
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        std::ostream& out = GetOutputStream();
        char line[256];
        std::snprintf(line, sizeof line, "\n%-40s %-44s %12s %12s %10s %10s %7s  %s\n", "function (median CPU time)",
                      "floor", "function ns", "floor ns", "fn ns/node", "fl ns/node", "ratio", "target");
        out << line;
        for (const Pairing& p : kPairings) {
            const auto f = samples_.find(p.function);
            const auto b = samples_.find(p.floor);
            if (f == samples_.end() || b == samples_.end()) continue;
            const double fn = f->second.time(), bn = b->second.time();
            const double ratio = fn / bn;
            char target[32] = "-";
            if (p.target > 0.0)
                std::snprintf(target, sizeof target, "%.2fx %s", p.target, ratio <= p.target ? "met" : "MISSED");
            char fpn[16] = "-", bpn[16] = "-";
            if (!f->second.ns_per_node.empty()) std::snprintf(fpn, sizeof fpn, "%.3f", f->second.per_node());
            if (!b->second.ns_per_node.empty()) std::snprintf(bpn, sizeof bpn, "%.3f", b->second.per_node());
            std::snprintf(line, sizeof line, "%-40s %-44s %12.1f %12.1f %10s %10s %7.3f  %s\n", p.function, p.floor,
                          fn, bn, fpn, bpn, ratio, target);
            out << line;
        }
        out.flush();
        benchmark::ConsoleReporter::Finalize();
    }

private:
    static double median(std::vector<double> v) { return kedo::bench::median(std::move(v)); }
    struct Sample {
        std::vector<double> ns;
        std::vector<double> ns_per_node;
        double time() const { return median(ns); }
        double per_node() const { return median(ns_per_node); }
    };
    std::map<std::string, Sample> samples_;
};

}  // namespace

int main(int argc, char** argv) {
    bool own_format = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_format", 0) == 0) own_format = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (own_format) {
        RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                     : benchmark::ConsoleReporter::OO_Tabular);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
