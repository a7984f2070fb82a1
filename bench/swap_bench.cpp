// Per-call cost of the swap add-in's date hot paths through its exports:
// business-day adjustment under modified following with a 30-holiday list,
// accrued interest under 30E/360, actual/365 and actual/actual by coupon
// period from a reference coupon date, and a 30-year quarterly schedule, as
// dates alone and as a fixed leg with coupons and exchanges (ns per date).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "kedo/kedoswap.h"

namespace {

constexpr unsigned kMask = 63;

// Month-end and mid-month dates over 2001 and 2002, cycled per iteration.
struct Ymd {
    int16_t y, m, d;
};
struct Dates {
    Ymd ymd[64];
    double serial[64];
    Dates() {
        for (unsigned i = 0; i < 64; ++i) {
            const int month = static_cast<int>(i / 3 % 12) + 1;
            const int16_t days[3] = {31, 30, 15};
            ymd[i] = {static_cast<int16_t>(2001 + i / 36), static_cast<int16_t>(month), days[i % 3]};
            serial[i] = QWR_ADJUSTDATE(ymd[i].y, ymd[i].m, ymd[i].d, 3, 0, nullptr, nullptr, nullptr);
        }
    }
};

const Dates& dates() {
    static const Dates d;
    return d;
}

// Thirty holidays over the two years, month ends among them.
const kedo::NumArray* holidays() {
    static kedo::OwnedArray list = [] {
        kedo::OwnedArray a(30, 1);
        for (unsigned i = 0; i < 30; ++i) a.get()->values[i] = dates().serial[(i * 2 + 1) & kMask];
        return a;
    }();
    return list.get();
}

void BM_QWR_ADJUSTDATE_rule1_30hols(benchmark::State& state) {
    const Dates& d = dates();
    const kedo::NumArray* hols = holidays();
    unsigned i = 0;
    for (auto _ : state) {
        const Ymd& x = d.ymd[i++ & kMask];
        benchmark::DoNotOptimize(QWR_ADJUSTDATE(x.y, x.m, x.d, 1, 3, hols, nullptr, nullptr));
    }
}

void BM_QWR_ADJUSTDATE_rule1_nohols(benchmark::State& state) {
    const Dates& d = dates();
    unsigned i = 0;
    for (auto _ : state) {
        const Ymd& x = d.ymd[i++ & kMask];
        benchmark::DoNotOptimize(QWR_ADJUSTDATE(x.y, x.m, x.d, 1, 3, nullptr, nullptr, nullptr));
    }
}

// Accrual periods of 1 to 8 months from the cycled dates, with a semi-annual
// reference coupon date of 15 January 2000.
void accrual_loop(benchmark::State& state, int16_t type, int32_t reference) {
    const Dates& d = dates();
    unsigned i = 0;
    for (auto _ : state) {
        const unsigned j = i++ & kMask;
        const double from = d.serial[j];
        const double to = from + 30.0 * (1 + (j & 7));
        benchmark::DoNotOptimize(QWR_ACCRUED(from, to, type, 0.05, 1e6, 0, 0.0, reference, 2));
    }
}

constexpr int32_t kReference = 36540;  // 15 January 2000

void BM_QWR_ACCRUED_type0(benchmark::State& state) { accrual_loop(state, 0, kReference); }
void BM_QWR_ACCRUED_type3(benchmark::State& state) { accrual_loop(state, 3, kReference); }
void BM_QWR_ACCRUED_type4_coupon_period(benchmark::State& state) { accrual_loop(state, 4, kReference); }
void BM_QWR_ACCRUED_type4_calendar_year(benchmark::State& state) { accrual_loop(state, 4, 0); }

// 30-year quarterly schedule from 17 January 2000 (121 dates), modified
// following on the Saturday-Sunday calendar.
constexpr double kValue = 36526.0;      // 1 January 2000
constexpr double kEffective = 36542.0;  // 17 January 2000
constexpr double kMaturity = 47500.0;   // 17 January 2030

// Reports the time per generated date next to the per-call time.
void count_dates(benchmark::State& state, const kedo::NumArray* last) {
    std::size_t dates = 0;
    while (dates < last->rows && last->values[dates * last->columns] != 0.0) ++dates;
    state.counters["dates"] = static_cast<double>(dates);
    state.counters["per_date"] = benchmark::Counter(static_cast<double>(dates),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void BM_QWR_CREATEDATES_30y_quarterly(benchmark::State& state) {
    const kedo::NumArray* hols = state.range(0) ? holidays() : nullptr;
    const kedo::NumArray* result = nullptr;
    for (auto _ : state) {
        result = QWR_CREATEDATES(kValue, kEffective, kMaturity, 0, 0, 4, 1, 3, hols, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(result);
    }
    count_dates(state, result);
}

void BM_QWR_CREATEALL_30y_quarterly(benchmark::State& state) {
    const kedo::NumArray* result = nullptr;
    for (auto _ : state) {
        result = QWR_CREATEALL(kValue, kEffective, kMaturity, 0, 0, 4, 1, 3, nullptr, nullptr, nullptr, 0, 0, 0.05,
                               1e6, 0, 0.0, 0, 3, 0.0, 0.0);
        benchmark::DoNotOptimize(result);
    }
    count_dates(state, result);
}

BENCHMARK(BM_QWR_ADJUSTDATE_rule1_30hols);
BENCHMARK(BM_QWR_ADJUSTDATE_rule1_nohols);
BENCHMARK(BM_QWR_ACCRUED_type0);
BENCHMARK(BM_QWR_ACCRUED_type3);
BENCHMARK(BM_QWR_ACCRUED_type4_coupon_period);
BENCHMARK(BM_QWR_ACCRUED_type4_calendar_year);
BENCHMARK(BM_QWR_CREATEDATES_30y_quarterly)->Arg(0)->Arg(1);
BENCHMARK(BM_QWR_CREATEALL_30y_quarterly);

}  // namespace

BENCHMARK_MAIN();
