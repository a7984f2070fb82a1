// Cost of a 40-instrument zero curve (10 deposits, 8 futures, 22 par swaps
// to 30 years) through the swap add-in's exports, and of a 30-year quarterly
// par swap rate on its real schedule off the stored curve. The parts of the
// build are timed beside it (the swaps' schedules, one secant value's lookup
// of an annual schedule on the finished curve, the blend weights of one
// merge date), the secant values per swap are counted by the add-in's own
// bootstrap compiled in, and the exact swap's schedule is timed beside it.
// When QuantLib is installed its piecewise log-linear discount bootstrap of
// the same instruments is timed in the same run; the goal is ours at least
// 20 times faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "frame/num_array.h"
#include "interp/qlr_api.h"
#include "kedo/kedoswap.h"
#include "swap/swap_curve.h"

#if defined(KEDO_WITH_QUANTLIB)
#include <ql/currencies/europe.hpp>
#include <ql/indexes/iborindex.hpp>
#include <ql/math/interpolations/loginterpolation.hpp>
#include <ql/quotes/simplequote.hpp>
#include <ql/settings.hpp>
#include <ql/termstructures/yield/piecewiseyieldcurve.hpp>
#include <ql/termstructures/yield/ratehelpers.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual360.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>
#include <ql/time/daycounters/thirty360.hpp>
#include <ql/time/imm.hpp>
#endif

namespace {

using kedo::NumArray;
using kedo::OwnedArray;
using kedo::ScalarArray;

constexpr double spot = 45306;  // 15 January 2024
constexpr int deposit_days[10] = {1, 7, 14, 21, 28, 35, 42, 49, 56, 65};
constexpr double deposit_rates[10] = {5.30, 5.31, 5.32, 5.33, 5.34, 5.35, 5.36, 5.37, 5.37, 5.38};
// From one IMM date to the next, from 20 March 2024.
constexpr double futures_dates[9] = {45371, 45462, 45553, 45644, 45735, 45826, 45917, 46008, 46099};
constexpr double futures_prices[8] = {94.70, 94.80, 94.95, 95.10, 95.25, 95.40, 95.50, 95.60};
constexpr double swap_maturities[22] = {46402, 46767, 47133, 47498, 47863, 48228, 48594, 48959,
                                        49324, 49689, 50055, 50420, 50785, 51150, 51516, 51881,
                                        52246, 52611, 53342, 54438, 55168, 56264};
constexpr int swap_years[22] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 25, 27, 30};
constexpr double swap_rates[22] = {4.30, 4.20, 4.15, 4.12, 4.10, 4.10, 4.11, 4.12, 4.13, 4.14, 4.15,
                                   4.16, 4.17, 4.18, 4.18, 4.19, 4.19, 4.20, 4.20, 4.18, 4.15, 4.10};
constexpr double maturity_30y = 56264;
constexpr int32_t deposit_key = 91, futures_key = 92, curve_key = 93;

// The quotes as worksheet ranges, and the keys the curves are kept under.
struct Market {
    OwnedArray deposits{10, 3}, futures{8, 3}, swaps{22, 9}, blend{6, 6};
    ScalarArray deposit_cell{deposit_key}, futures_cell{futures_key}, curve_cell{curve_key};

    Market() {
        for (int i = 0; i < 10; ++i) set(deposits, i, {spot, spot + deposit_days[i], deposit_rates[i]});
        for (int i = 0; i < 8; ++i) set(futures, i, {futures_dates[i], futures_dates[i + 1], futures_prices[i]});
        // Annual, 30/360, unadjusted, backward from the maturity.
        for (int i = 0; i < 22; ++i) set(swaps, i, {swap_maturities[i], swap_rates[i], 1, spot, 0, 0, 3, 1, 1});
        const double d = futures_dates[0], f = futures_dates[8];
        set(blend, 0, {spot, 1, 0, 0, 0, 0});
        set(blend, 1, {d, 1, 0, 0, 0, 0});
        set(blend, 2, {d + 1, 0, 1, 0, 0, 0});
        set(blend, 3, {f, 0, 1, 0, 0, 0});
        set(blend, 4, {f + 1, 0, 0, 0, 0, 1});
        set(blend, 5, {maturity_30y, 0, 0, 0, 0, 1});
        build();
    }

    // The whole road: deposits, the futures strip from the deposits' factor
    // at its start, then the final curve.
    const NumArray* build() const {
        QWR_CREATE_ZERO(deposits.get(), spot, 360, 0, 0, nullptr, deposit_key);
        const ScalarArray start(futures_dates[0]);
        const double stub = QWR_CALC_DF(start.get(), deposit_cell.get(), 2, 1)->values[0];
        QWR_CREATE_ZERO(futures.get(), spot, 360, stub, 1, nullptr, futures_key);
        return final_curve();
    }
    const NumArray* final_curve() const {
        return QWR_CREATE_SWAPZERO(deposit_cell.get(), futures_cell.get(), nullptr, nullptr, swaps.get(), blend.get(),
                                   2, 1, 0, nullptr, nullptr, curve_key);
    }

private:
    static void set(OwnedArray& a, int row, std::initializer_list<double> v) {
        double* p = a.get()->values + row * a.get()->columns;
        for (double x : v) *p++ = x;
    }
};

const Market& market() {
    static const Market m;
    return m;
}

// Secant values of one build, counted by the bootstrap compiled in here. It
// has a curve store of its own, so the cash curves go in as arrays.
kedo::swap::SwapCurveStats bootstrap_stats() {
    const Market& m = market();
    m.build();
    OwnedArray deposits, futures;
    deposits.copy_of(QWR_CREATE_ZERO(m.deposits.get(), spot, 360, 0, 0, nullptr, 0));
    const ScalarArray start(futures_dates[0]);
    const double stub = QWR_CALC_DF(start.get(), m.deposit_cell.get(), 2, 1)->values[0];
    futures.copy_of(QWR_CREATE_ZERO(m.futures.get(), spot, 360, stub, 1, nullptr, 0));
    kedo::swap::WorkingCurve curve;
    kedo::swap::SwapCurveStats stats;
    const kedo::swap::SwapCurveRequest request{
        {deposits.get(), futures.get(), nullptr, nullptr}, m.swaps.get(), m.blend.get(), {2, 1, 0, nullptr}, nullptr};
    kedo::swap::build_swap_curve(curve, request, &stats);
    return stats;
}

void BM_Curve40_FromQuotes(benchmark::State& state) {
    const Market& m = market();
    for (auto _ : state) benchmark::DoNotOptimize(m.build());
}

void BM_QWR_CREATE_SWAPZERO_40(benchmark::State& state) {
    const Market& m = market();
    const NumArray* r = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(r = m.final_curve());
    std::size_t rows = 0;
    while (rows < r->rows && r->values[3 * rows] != 0) ++rows;
    state.counters["rows"] = static_cast<double>(rows);
    const auto stats = bootstrap_stats();
    state.counters["swaps"] = static_cast<double>(stats.solved);
    state.counters["values_per_swap"] = static_cast<double>(stats.values) / static_cast<double>(stats.bootstrapped);
}

// The schedules the bootstrap lays out: the 22 swaps' coupon dates.
void BM_Schedules_22Swaps(benchmark::State& state) {
    for (auto _ : state)
        for (double maturity : swap_maturities)
            benchmark::DoNotOptimize(
                QWR_CREATEDATES(spot, spot, maturity, spot, 1, 1, 3, 0, nullptr, nullptr, nullptr, 0));
}

// One secant value's lookup: the dates of an annual swap of `years` read off
// the finished curve (the curve a bootstrap reads is shorter, which changes
// little). The swaps' schedules have 15 dates on average.
void BM_SecantLookup(benchmark::State& state) {
    const Market& m = market();
    const double maturity = swap_maturities[state.range(0) == 30 ? 21 : 12];  // 30 or 15 years
    const NumArray* dates = QWR_CREATEDATES(spot, spot, maturity, spot, 1, 1, 3, 0, nullptr, nullptr, nullptr, 0);
    std::size_t n = 0;
    while (n < dates->rows && dates->values[n] != 0) ++n;
    OwnedArray schedule(n, 1);
    for (std::size_t i = 0; i < n; ++i) schedule.get()->values[i] = dates->values[i];
    OwnedArray curve;
    curve.copy_of(m.final_curve());
    std::size_t rows = 0;
    while (rows < curve.get()->rows && curve.get()->values[3 * rows] != 0) ++rows;
    curve.get()->rows = static_cast<uint16_t>(rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(QLR_LOOKUP_COLS(schedule.get(), curve.get(), curve.get(), 2, spot, 2));
    state.counters["dates"] = static_cast<double>(n);
}

// The blend weights of one merge date: five one-point lookups.
void BM_BlendWeights_OneDate(benchmark::State& state) {
    const Market& m = market();
    const ScalarArray date(45500);
    for (auto _ : state)
        for (int16_t col = 2; col <= 6; ++col)
            benchmark::DoNotOptimize(QLR_LOOKUP_COLS(date.get(), m.blend.get(), m.blend.get(), 0, -99.9, col));
}

void BM_QWR_SWAP_EXACT_30yQuarterly(benchmark::State& state) {
    const Market& m = market();
    m.build();
    double r = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            r = QWR_SWAP_EXACT(spot, maturity_30y, 1, 4, 1, 0, 0, m.curve_cell.get(), 2, 1, 3, nullptr));
    state.counters["rate"] = r;
}

// The schedule QWR_SWAP_EXACT lays out: 121 quarterly dates, modified
// following on the Saturday-Sunday calendar.
void BM_Schedule_30yQuarterly(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QWR_CREATEDATES(spot, spot, maturity_30y, spot, 1, 4, 1, 3, nullptr, nullptr, nullptr, 0));
}

BENCHMARK(BM_Curve40_FromQuotes);
BENCHMARK(BM_QWR_CREATE_SWAPZERO_40);
BENCHMARK(BM_Schedules_22Swaps);
BENCHMARK(BM_SecantLookup)->ArgName("years")->Arg(15)->Arg(30);
BENCHMARK(BM_BlendWeights_OneDate);
BENCHMARK(BM_QWR_SWAP_EXACT_30yQuarterly);
BENCHMARK(BM_Schedule_30yQuarterly);

#if defined(KEDO_WITH_QUANTLIB)
namespace ql = QuantLib;

// The same instruments, dates, day counts and interpolation, bootstrapped
// from the quotes every time (the helpers lay out their schedules as ours do).
void BM_QuantLib_Curve40_FromQuotes(benchmark::State& state) {
    const ql::Date d0(15, ql::January, 2024);
    ql::Settings::instance().evaluationDate() = d0;
    const ql::Calendar calendar = ql::NullCalendar();
    for (auto _ : state) {
        std::vector<ql::ext::shared_ptr<ql::RateHelper>> helpers;
        for (int i = 0; i < 10; ++i)
            helpers.push_back(ql::ext::make_shared<ql::DepositRateHelper>(
                ql::Handle<ql::Quote>(ql::ext::make_shared<ql::SimpleQuote>(deposit_rates[i] / 100)),
                ql::Period(deposit_days[i], ql::Days), 0, calendar, ql::Unadjusted, false, ql::Actual360()));
        for (int i = 0; i < 8; ++i)
            helpers.push_back(ql::ext::make_shared<ql::FuturesRateHelper>(
                ql::Handle<ql::Quote>(ql::ext::make_shared<ql::SimpleQuote>(futures_prices[i])),
                ql::Date(static_cast<ql::Date::serial_type>(futures_dates[i])),
                ql::Date(static_cast<ql::Date::serial_type>(futures_dates[i + 1])), ql::Actual360()));
        const auto index = ql::ext::make_shared<ql::IborIndex>("Annual", ql::Period(1, ql::Years), 0, ql::EURCurrency(),
                                                               calendar, ql::Unadjusted, false, ql::Actual360());
        for (int i = 0; i < 22; ++i)
            helpers.push_back(ql::ext::make_shared<ql::SwapRateHelper>(
                ql::Handle<ql::Quote>(ql::ext::make_shared<ql::SimpleQuote>(swap_rates[i] / 100)),
                ql::Period(swap_years[i], ql::Years), calendar, ql::Annual, ql::Unadjusted,
                ql::Thirty360(ql::Thirty360::BondBasis), index,
                ql::Handle<ql::Quote>(), 0 * ql::Days, ql::Handle<ql::YieldTermStructure>(), 0));
        ql::PiecewiseYieldCurve<ql::Discount, ql::LogLinear> curve(d0, helpers, ql::Actual365Fixed());
        benchmark::DoNotOptimize(curve.discount(curve.maxDate()));
    }
}
BENCHMARK(BM_QuantLib_Curve40_FromQuotes);
#endif

// After the usual table: the build's parts and the goal against QuantLib,
// from the medians of the repetitions (or the single runs).
class CurveReporter : public kedo::bench::MedianReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto stats = bootstrap_stats();
        const double whole = ns("BM_Curve40_FromQuotes"), merge = ns("BM_QWR_CREATE_SWAPZERO_40");
        const double schedules = ns("BM_Schedules_22Swaps"), lookup = ns("BM_SecantLookup/years:15");
        const double longest = ns("BM_SecantLookup/years:30");
        const double weights = ns("BM_BlendWeights_OneDate");
        if (whole <= 0 || merge <= 0) return;
        const double values = static_cast<double>(stats.values);
        std::printf("\n40-instrument curve (median CPU time)\n");
        std::printf("  from quotes (2 cash builds + final build)  %10.1f us\n", whole / 1e3);
        std::printf("  final build (QWR_CREATE_SWAPZERO)          %10.1f us\n", merge / 1e3);
        std::printf("  swaps bootstrapped %zu (%zu settled), secant values %zu, %.2f per swap\n", stats.bootstrapped,
                    stats.solved, stats.values, values / static_cast<double>(stats.bootstrapped));
        std::printf("  time per secant value: a lookup of 16 dates %8.2f us (31 dates: %.2f us)\n", lookup / 1e3,
                    longest / 1e3);
        std::printf("  secant values x that lookup                %10.1f us  (%4.1f%% of the final build)\n",
                    values * lookup / 1e3, 100 * values * lookup / merge);
        std::printf("  schedules of the 22 swaps                 %10.1f us  (%4.1f%% of the final build)\n",
                    schedules / 1e3, 100 * schedules / merge);
        std::printf("  blend weights of %zu merge dates          %10.1f us  (%4.1f%% of the final build)\n",
                    merge_dates(), merge_dates() * weights / 1e3, 100 * merge_dates() * weights / merge);
        const double exact = ns("BM_QWR_SWAP_EXACT_30yQuarterly"), exact_schedule = ns("BM_Schedule_30yQuarterly");
        std::printf("QWR_SWAP_EXACT, 30y quarterly                %10.2f us\n", exact / 1e3);
        if (exact > 0)
            std::printf("  its schedule of 121 dates                  %10.2f us  (%4.1f%%)\n", exact_schedule / 1e3,
                        100 * exact_schedule / exact);
        const double peer = ns("BM_QuantLib_Curve40_FromQuotes");
        if (peer > 0) {
            const double ratio = peer / whole;
            std::printf("QuantLib piecewise log-linear bootstrap      %10.1f us: ours %.1fx faster, goal 20x %s\n",
                        peer / 1e3, ratio, ratio >= 20 ? "met" : "MISSED");
        } else {
            std::printf("QuantLib not found at configure time: no comparison\n");
        }
    }

private:
    // Dates the merge visits: the final curve's rows and the blend dates
    // that add none (the strip's end + 1 and the last swap share a row).
    static std::size_t merge_dates() {
        const NumArray* r = market().final_curve();
        std::size_t rows = 0;
        while (rows < r->rows && r->values[3 * rows] != 0) ++rows;
        return rows + 1;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CurveReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
