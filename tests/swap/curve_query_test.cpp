// Curve queries on flat curves with known answers: forward money-market
// rates and futures prices, the annually compounded money-market rate of a
// negative day basis, zero rates, par swap rates and annuities with short
// first and short last periods, the exact queries on real schedules where
// they must agree with the quick ones, discount factors with and without a
// spread, and the inputs that give 0.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "swap/curve_fixture.h"
#include "frame/error_value.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using swap_test::curve_table;
using swap_test::table;

namespace {

constexpr double s = 45306;   // spot: Monday 15 January 2024
constexpr double y1 = 45672;  // 15 January 2025
constexpr double y3 = 46402;  // 15 January 2027

std::vector<double> every(double step, double last) { return swap_test::every(s, step, last); }

// df = 1 / (1 + 5% d / 360) at money-market dates.
const kedo::OwnedArray& money_market_curve() {
    static const kedo::OwnedArray c =
        curve_table(s, {s, s + 30, s + 90, s + 180, s + 270, s + 360}, swap_test::simple_discount(0.05, 360));
    return c;
}

constexpr double r = 0.05;
double e(double days) { return std::exp(-r * days / 365.0); }

// df = exp(-5% t) every 73 days to 12 years: technique 2 (constant forwards)
// reads it exactly between the nodes, and so does technique 0 on its
// constant zero yields.
const kedo::OwnedArray& continuous_curve() {
    static const kedo::OwnedArray c = curve_table(s, every(73, 4380), swap_test::continuous_discount(r));
    return c;
}

TEST(QuickQueries, MoneyMarketRatesAndFuturesOnAFlatCurve) {
    const kedo::NumArray* c = money_market_curve().get();
    for (double d : {30.0, 90.0, 180.0, 360.0}) {
        SCOPED_TRACE(d);
        EXPECT_NEAR(QWR_CALC_FRA(s, s + d, 360, c, 0, 1), 0.05, 1e-15);
        EXPECT_NEAR(QWR_CALC_FTR(s, s + d, 360, c, 0, 1), 95.0, 1e-13);
        EXPECT_EQ(QWR_CALC_DEPOSIT(s, s + d, 360, c, 0, 1), QWR_CALC_FRA(s, s + d, 360, c, 0, 1));
    }
    // A forward period, and the same period given backwards.
    const double forward = (1 + 0.05 * 180 / 360) / (1 + 0.05 * 90 / 360) - 1;
    EXPECT_NEAR(QWR_CALC_FRA(s + 90, s + 180, 360, c, 0, 1), forward * 360 / 90, 1e-15);
    EXPECT_EQ(QWR_CALC_FRA(s + 180, s + 90, 360, c, 0, 1), QWR_CALC_FRA(s + 90, s + 180, 360, c, 0, 1));
    // The basis of the answer: 365 days.
    EXPECT_NEAR(QWR_CALC_FRA(s, s + 90, 365, c, 0, 1), 0.05 * 365 / 360, 1e-15);
    // A flat futures price of 100 for a curve without interest.
    const kedo::OwnedArray flat = curve_table(s, {s, s + 400}, [](double) { return 1.0; });
    EXPECT_EQ(QWR_CALC_FTR(s, s + 90, 360, flat.get(), 0, 1), 100.0);
}

// Beyond 370 days a negative basis compounds annually on |B| with a simple
// stub: three corrections from the compounded guess (1e-4 off) solve the
// growth for the forward ratio to about 5e-10; two would leave 3e-8.
TEST(QuickQueries, ANegativeDayBasisCompoundsAnnuallyBeyond370Days) {
    const kedo::NumArray* c = continuous_curve().get();
    const double ratio = 1 / e(400);
    auto growth = [](double rate) { return (1 + rate * 365 / 360) * (1 + rate * (400.0 / 365 - 1) * 365 / 360); };
    // The root by bisection.
    double lo = 0, hi = 0.2;
    for (int i = 0; i < 200; ++i) (growth((lo + hi) / 2) < ratio ? lo : hi) = (lo + hi) / 2;
    const double rate = QWR_CALC_FRA(s, s + 400, -360, c, 2, 1);
    EXPECT_NEAR(rate, lo, 1e-9);
    EXPECT_NEAR(growth(rate) / ratio, 1.0, 1e-9);
    const double guess = (std::pow(ratio, 365.0 / 400) - 1) * 360 / 365;
    EXPECT_GT(std::fabs(rate - guess), 1e-6);  // the corrections moved it
    // Up to 370 days a negative basis is simple on |B|; so is a positive one beyond.
    EXPECT_EQ(QWR_CALC_FRA(s, s + 300, -360, c, 2, 1), QWR_CALC_FRA(s, s + 300, 360, c, 2, 1));
    EXPECT_NEAR(QWR_CALC_FRA(s, s + 400, 360, c, 2, 1), (ratio - 1) * 360 / 400, 1e-15);
    EXPECT_NEAR(QWR_CALC_FTR(s, s + 400, -360, c, 2, 1), 100 - 100 * rate, 1e-12);
}

TEST(QuickQueries, ZeroRatesCompoundedUTimesAYear) {
    const kedo::NumArray* c = continuous_curve().get();
    EXPECT_NEAR(QWR_CALC_ZERO(s, s + 365, 1, c, 2, 1), 1 / e(365) - 1, 1e-15);  // C - 1
    EXPECT_NEAR(QWR_CALC_ZERO(s, s + 730, 2, c, 2, 1), 2 * (std::exp(r / 2) - 1), 1e-14);
    EXPECT_NEAR(QWR_CALC_ZERO(s + 365, s + 1095, 12, c, 2, 1), 12 * (std::exp(r / 12) - 1), 1e-14);
    EXPECT_EQ(QWR_CALC_ZERO(s + 1095, s + 365, 12, c, 2, 1), QWR_CALC_ZERO(s + 365, s + 1095, 12, c, 2, 1));
}

// Coupons in steps of 365/u days. Over a whole number of periods nothing
// falls on From; with a broken period phi, it comes first (phi/u on the
// date 365 phi / u after From) or last (phi/u on To).
TEST(QuickQueries, SwapRatesAndAnnuitiesWithShortFirstAndShortLastPeriods) {
    const kedo::NumArray* c = continuous_curve().get();
    struct Case {
        const char* name;
        double days, u;
        std::vector<std::pair<double, double>> first, last;  // (days from From, weight)
    };
    const double phi = 2 * 800 / 365.0 - 4;  // 800 days semi-annually: 4 periods and 0.3836
    const Case cases[] = {
        {"two years semi-annually",
         730,
         2,
         {{0, 0}, {182.5, 0.5}, {365, 0.5}, {547.5, 0.5}, {730, 0.5}},
         {{730, 0}, {730, 0.5}, {547.5, 0.5}, {365, 0.5}, {182.5, 0.5}}},
        {"800 days semi-annually",
         800,
         2,
         {{70, phi / 2}, {252.5, 0.5}, {435, 0.5}, {617.5, 0.5}, {800, 0.5}},
         {{800, phi / 2}, {730, 0.5}, {547.5, 0.5}, {365, 0.5}, {182.5, 0.5}}},
        {"100 days annually: the broken period alone", 100, 1, {{100, 100 / 365.0}}, {{100, 100 / 365.0}}},
    };
    const double from = s + 30;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double a_first = 0, a_last = 0;
        for (const auto& [d, w] : k.first) a_first += w * e(30 + d);
        for (const auto& [d, w] : k.last) a_last += w * e(30 + d);
        EXPECT_NEAR(QWR_ANNUITY(from, from + k.days, k.u, c, 2, 1), a_first, 1e-14);
        EXPECT_NEAR(QWR_ANNUITY_SL(from, from + k.days, k.u, c, 2, 1), a_last, 1e-14);
        const double pq = e(30) - e(30 + k.days);
        EXPECT_NEAR(QWR_CALC_SWAP(from, from + k.days, k.u, c, 2, 1), pq / a_first, 1e-13);
        EXPECT_NEAR(QWR_CALC_SWAP_SL(from, from + k.days, k.u, c, 2, 1), pq / a_last, 1e-13);
        EXPECT_EQ(QWR_CALC_SWAP(from + k.days, from, k.u, c, 2, 1), QWR_CALC_SWAP(from, from + k.days, k.u, c, 2, 1));
    }
    // Without interest the annuity is the length in years.
    const kedo::OwnedArray flat = curve_table(s, {s, s + 2000}, [](double) { return 1.0; });
    EXPECT_NEAR(QWR_ANNUITY(s, s + 800, 2, flat.get(), 0, 1), 800 / 365.0, 1e-14);
    EXPECT_NEAR(QWR_ANNUITY_SL(s, s + 800, 4, flat.get(), 0, 1), 800 / 365.0, 1e-14);
}

// Real schedules, unadjusted, no holidays. A one-period swap is the simple
// forward rate on its basis; years of 365 days on actual/365 lay the
// coupons where the quick queries put them.
TEST(ExactQueries, AgreeWithTheQuickQueriesWhereTheSchedulesCoincide) {
    const kedo::NumArray* c = continuous_curve().get();
    // One semi-annual period of 181 days on actual/360.
    EXPECT_NEAR(QWR_SWAP_EXACT(s, s + 181, 1, 2, 3, 2, 0, c, 2, 1, 0, nullptr), QWR_CALC_FRA(s, s + 181, 360, c, 2, 1),
                1e-15);
    struct Case {
        const char* name;
        double from, to;
        int16_t cycle;
        bool short_last;
    };
    const Case cases[] = {
        {"two whole years of 365 days", y1, y3, 1, false},
        {"a short first period of 335 days", y1 + 30, y3, 1, false},
        {"a short last period of 335 days, generated forward", y1, y3 - 30, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const double quick = k.short_last ? QWR_CALC_SWAP_SL(k.from, k.to, 1, c, 2, 1) : QWR_CALC_SWAP(k.from, k.to, 1, c, 2, 1);
        const double annuity = k.short_last ? QWR_ANNUITY_SL(k.from, k.to, 1, c, 2, 1) : QWR_ANNUITY(k.from, k.to, 1, c, 2, 1);
        EXPECT_NEAR(QWR_SWAP_EXACT(k.from, k.to, k.cycle, 1, 3, 3, 0, c, 2, 1, 0, nullptr), quick, 1e-14);
        EXPECT_NEAR(QWR_ANNUITY_EXACT(k.from, k.to, k.cycle, 1, 3, 3, 0, c, 2, 1, 0, nullptr, 0), annuity, 1e-14);
    }
}

TEST(ExactQueries, TheRealScheduleMovesCouponsOffHolidays) {
    // Quarterly 30/360 over two years, modified following on weekends: the
    // par rate is (DF(t_0) - DF(t_n)) / sum c_k DF(t_k) on the adjusted dates.
    const kedo::NumArray* c = continuous_curve().get();
    const kedo::NumArray* dates = QWR_CREATEDATES(s, s, s + 731, s, 1, 4, 1, 3, nullptr, nullptr, nullptr, 0);
    std::vector<double> t;
    for (std::size_t i = 0; i < dates->rows && dates->values[i] != 0; ++i) t.push_back(dates->values[i]);
    ASSERT_EQ(t.size(), 9u);
    double annuity = 0;
    for (std::size_t k = 1; k < t.size(); ++k)
        annuity += QWR_DAYS_ACCRUED(t[k - 1], t[k], 0) / 360.0 * e(t[k] - s);
    EXPECT_NEAR(QWR_SWAP_EXACT(s, s + 731, 1, 4, 1, 0, 0, c, 2, 1, 3, nullptr), (1 - e(731)) / annuity, 1e-14);
    EXPECT_NEAR(QWR_ANNUITY_EXACT(s, s + 731, 1, 4, 1, 0, 0, c, 2, 1, 3, nullptr, 0), annuity, 1e-14);
}

TEST(DiscountFactors, ShapeOfTheDatesBothCurveKindsAndSpreads) {
    const kedo::NumArray* c = continuous_curve().get();
    const kedo::OwnedArray dates = table({{s, s + 10, s + 100}, {s + 1000, s + 4000, s - 10001}});
    for (int16_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // Technique 2 on factors and technique 0 on the constant yields are exact.
        const kedo::NumArray* df = QWR_CALC_DF(dates.get(), c, kind == 1 ? 2 : 0, kind);
        ASSERT_EQ(df->rows, 2u);
        ASSERT_EQ(df->columns, 3u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(df->values[i], e(dates.get()->values[i] - s), 1e-15) << i;
        EXPECT_EQ(df->values[5], 0.0);  // more than 10000 days before spot
    }
    // A spread is added to the annually compounded zero rate.
    const kedo::OwnedArray annual = curve_table(s, every(365, 3650), [](double d) { return std::pow(1.05, -d / 365); });
    const kedo::OwnedArray some = table({{s + 365, s + 1000, s + 2000}});
    const kedo::NumArray* spread = QWR_CALC_DF_SPREAD(some.get(), annual.get(), 2, 1, 0.01);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(spread->values[i], std::pow(1.06, -(some.get()->values[i] - s) / 365), 1e-14) << i;
    for (double none : {0.0, -1.0, -2.0}) {
        SCOPED_TRACE(none);
        const kedo::NumArray* plain = QWR_CALC_DF_SPREAD(some.get(), annual.get(), 2, 1, none);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(plain->values[i], std::pow(1.05, -(some.get()->values[i] - s) / 365), 1e-15);
    }
}

TEST(DiscountFactors, TheExactAnnuityTakesTheSpreadOnItsOwnCompounding) {
    // Semi-annual curves at 5 and 6 percent: the 5 percent curve with a
    // spread of 1 percent compounded semi-annually is the 6 percent curve.
    auto curve = [](double rate) {
        return curve_table(s, every(91, 3650), [=](double d) { return std::pow(1 + rate / 2, -2 * d / 365); });
    };
    const kedo::OwnedArray five = curve(0.05), six = curve(0.06);
    const double with_spread = QWR_ANNUITY_EXACT(s, s + 1826, 1, 2, 3, 3, 0, five.get(), 2, 1, 0, nullptr, 0.01);
    const double at_six = QWR_ANNUITY_EXACT(s, s + 1826, 1, 2, 3, 3, 0, six.get(), 2, 1, 0, nullptr, 0);
    EXPECT_NEAR(with_spread, at_six, 1e-12);
    EXPECT_GT(QWR_ANNUITY_EXACT(s, s + 1826, 1, 2, 3, 3, 0, five.get(), 2, 1, 0, nullptr, 0), at_six + 0.01);
}

TEST(QueryBadInput, UnusableInputsGiveZeroOrTheEmptyArray) {
    const kedo::NumArray* c = continuous_curve().get();
    const kedo::OwnedArray two_columns = table({{s, 1.0}, {s + 365, 0.95}});
    const kedo::OwnedArray zero_at_end = table({{s, 1.0, 0.0}, {s + 365, 0.0, 0.0}});
    const kedo::OwnedArray negative = table({{s, -1.0, 0.0}, {s + 365, 0.95, 0.0}});
    const kedo::ScalarArray unknown_key(987654321);
    struct Case {
        const char* name;
        std::function<double()> call;
    };
    const Case cases[] = {
        {"curve kind 0", [&] { return QWR_CALC_FRA(s, s + 90, 360, c, 2, 0); }},
        {"curve kind 3", [&] { return QWR_CALC_SWAP(s, s + 900, 2, c, 2, 3); }},
        {"equal dates", [&] { return QWR_CALC_FRA(s + 90, s + 90, 360, c, 2, 1); }},
        {"a zero date", [&] { return QWR_CALC_FRA(0, s + 90, 360, c, 2, 1); }},
        {"a basis of 0", [&] { return QWR_CALC_FRA(s, s + 90, 0, c, 2, 1); }},
        {"a frequency of 0", [&] { return QWR_CALC_SWAP(s, s + 900, 0, c, 2, 1); }},
        {"a negative frequency", [&] { return QWR_ANNUITY(s, s + 900, -2, c, 2, 1); }},
        {"a frequency beyond a million periods", [&] { return QWR_ANNUITY(s, s + 900, 1e300, c, 2, 1); }},
        {"a frequency beyond a million periods, short last", [&] { return QWR_CALC_SWAP_SL(s, s + 900, 1e12, c, 2, 1); }},
        {"a missing curve", [&] { return QWR_CALC_ZERO(s, s + 365, 1, nullptr, 2, 1); }},
        {"a key that holds nothing", [&] { return QWR_CALC_ZERO(s, s + 365, 1, unknown_key.get(), 2, 1); }},
        {"yields read off two columns", [&] { return QWR_CALC_FRA(s, s + 90, 360, two_columns.get(), 0, 2); }},
        {"a factor of 0 at the end", [&] { return QWR_CALC_FRA(s, s + 365, 360, zero_at_end.get(), 0, 1); }},
        {"a negative forward ratio for a zero rate", [&] { return QWR_CALC_ZERO(s, s + 365, 1, negative.get(), 0, 1); }},
        {"a negative forward ratio for a swap", [&] { return QWR_CALC_SWAP(s, s + 365, 1, negative.get(), 0, 1); }},
        {"an unknown technique", [&] { return QWR_CALC_FRA(s, s + 90, 360, c, 77, 1); }},
        {"exact: coupon cycle 5", [&] { return QWR_SWAP_EXACT(s, y3, 5, 1, 3, 3, 0, c, 2, 1, 0, nullptr); }},
        {"exact: a schedule of one date", [&] { return QWR_SWAP_EXACT(s, s, 1, 1, 3, 3, 0, c, 2, 1, 0, nullptr); }},
        {"exact: 1561 weekly dates, more than one lookup takes",
         [&] { return QWR_SWAP_EXACT(s, s + 10950, 1, 52, 3, 3, 0, c, 2, 1, 0, nullptr); }},
        {"exact: curve kind 0", [&] { return QWR_ANNUITY_EXACT(s, y3, 1, 1, 3, 3, 0, c, 2, 0, 0, nullptr, 0); }},
        {"exact: an accrual basis that accrues nothing",
         [&] { return QWR_SWAP_EXACT(s, y3, 1, 1, 3, 99, 0, c, 2, 1, 0, nullptr); }},
    };
    for (const Case& k : cases) EXPECT_EQ(k.call(), 0.0) << k.name;

    // Arrays: the empty array.
    std::vector<std::vector<double>> many(1001, std::vector<double>{s + 10});
    const kedo::OwnedArray too_many = table(many);
    const kedo::ScalarArray one(s + 10);
    for (const kedo::NumArray* a : {QWR_CALC_DF(too_many.get(), c, 2, 1), QWR_CALC_DF(one.get(), c, 2, 0),
                                    QWR_CALC_DF_SPREAD(one.get(), nullptr, 2, 1, 0.01),
                                    QWR_CALC_DF(one.get(), unknown_key.get(), 2, 1)}) {
        EXPECT_EQ(a->rows, 0u);
        EXPECT_EQ(a->columns, 0u);
    }
    // 1000 dates are one lookup.
    many.pop_back();
    const kedo::OwnedArray thousand = table(many);
    EXPECT_EQ(QWR_CALC_DF(thousand.get(), c, 2, 1)->rows, 1000u);
}

}  // namespace

namespace {

// A date that is not a number has no discount factor: the error value in its
// place, the other dates as before (found by the robustness driver:
// kedo_fuzz --seed 5 --replay QWR_CALC_DF_SPREAD 644 gave NaN in element 22).
TEST(DiscountFactors, NotANumberDateIsTheErrorValue) {
    const kedo::NumArray* c = continuous_curve().get();
    const kedo::OwnedArray dates = table({{s + 10, std::nan(""), s + 100}});
    for (int16_t kind : {1, 2}) {
        const kedo::NumArray* df = QWR_CALC_DF_SPREAD(dates.get(), c, kind == 1 ? 2 : 0, kind, 0.0);
        ASSERT_EQ(df->columns, 3u) << kind;
        EXPECT_NEAR(df->values[0], e(10), 1e-15) << kind;
        EXPECT_TRUE(kedo::is_error(df->values[1])) << kind << " gave " << df->values[1];
        EXPECT_NEAR(df->values[2], e(100), 1e-15) << kind;
    }
}

}  // namespace
