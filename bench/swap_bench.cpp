// Per-call cost of the swap add-in's date hot paths through its exports:
// business-day adjustment under modified following with a 30-holiday list,
// and accrued interest under 30E/360, actual/365 and actual/actual by coupon
// period from a reference coupon date.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "frame/num_array.h"
#include "swap/qwr_api.h"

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

BENCHMARK(BM_QWR_ADJUSTDATE_rule1_30hols);
BENCHMARK(BM_QWR_ADJUSTDATE_rule1_nohols);
BENCHMARK(BM_QWR_ACCRUED_type0);
BENCHMARK(BM_QWR_ACCRUED_type3);
BENCHMARK(BM_QWR_ACCRUED_type4_coupon_period);
BENCHMARK(BM_QWR_ACCRUED_type4_calendar_year);

}  // namespace

BENCHMARK_MAIN();
