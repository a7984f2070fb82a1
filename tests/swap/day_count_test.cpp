// Day counts and accrued interest through the swap add-in's exports, against
// day counters written here from the conventions on the std::chrono calendar.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "swap/calendar_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using namespace std::chrono;
using swap_test::day_of;
using swap_test::serial;

namespace {

constexpr double top_serial = 2147483640.0;

struct Parts {
    long y, m, d;
};
Parts parts(sys_days day) {
    const year_month_day ymd{day};
    return {int{ymd.year()}, unsigned{ymd.month()}, unsigned{ymd.day()}};
}

long actual(sys_days a, sys_days b) { return (b - a).count(); }

long thirty(Parts a, long d1, Parts b, long d2) { return 360 * (b.y - a.y) + 30 * (b.m - a.m) + (d2 - d1); }

// 30E/360: every 31st counts as the 30th.
long thirty_e(sys_days a, sys_days b) {
    const Parts p = parts(a), q = parts(b);
    return thirty(p, std::min(p.d, 30L), q, std::min(q.d, 30L));
}

// 30/360: the end's 31st counts as the 30th only after a start on the 30th or 31st.
long thirty_us(sys_days a, sys_days b) {
    const Parts p = parts(a), q = parts(b);
    const long d1 = std::min(p.d, 30L);
    return thirty(p, d1, q, q.d == 31 && d1 == 30 ? 30 : q.d);
}

// 30E/360 to the day after the end (two days after when that is a 31st).
long thirty_e_plus_one(sys_days a, sys_days b) {
    sys_days end = b + days{1};
    if (parts(end).d == 31) end += days{1};
    return thirty_e(a, end);
}

// Actual days less every 29 February on or after the start and before the end.
long no_leap(sys_days a, sys_days b) {
    if (b < a) return -no_leap(b, a);
    long n = actual(a, b);
    for (long y = parts(a).y; y <= parts(b).y; ++y) {
        const year_month_day feb29{year{static_cast<int>(y)} / February / 29};
        if (feb29.ok() && sys_days{feb29} >= a && sys_days{feb29} < b) --n;
    }
    return n;
}

// Actual/actual by calendar year: each day accrued counts 1 / (length of the
// year it ends in).
double by_year(sys_days a, sys_days b) {
    if (b < a) return -by_year(b, a);
    std::map<int, long> days_ending_in;
    for (sys_days d = a; d < b; d += days{1}) ++days_ending_in[int{year_month_day{d + days{1}}.year()}];
    double sum = 0.0;
    for (const auto& [y, n] : days_ending_in) sum += n / (year{y}.is_leap() ? 366.0 : 365.0);
    return sum;
}

double round5(double x) { return std::round(x * 1e5) / 1e5; }

// Actual/actual by coupon period: the overlap with each period of the grid
// (the reference date moved by whole periods of `months`, day clamped to the
// month end) over (period days x periods a year).
sys_days grid_date(sys_days reference, int months_from_reference) {
    const year_month_day r{reference};
    const year_month ym = year_month{r.year(), r.month()} + months{months_from_reference};
    const unsigned last_day = unsigned{year_month_day{ym / last}.day()};
    return sys_days{ym / day{std::min(unsigned{r.day()}, last_day)}};
}
double by_coupon_period(sys_days a, sys_days b, sys_days reference, int cpa) {
    if (b < a) return -by_coupon_period(b, a, reference, cpa);
    const int step = 12 / cpa;
    double sum = 0.0;
    for (int k = -1300; k <= 1300; ++k) {
        const sys_days p0 = grid_date(reference, k * step), p1 = grid_date(reference, (k + 1) * step);
        const long overlap = actual(std::max(a, p0), std::min(b, p1));
        if (overlap > 0) sum += static_cast<double>(overlap) / (static_cast<double>(actual(p0, p1)) * cpa);
    }
    return sum;
}

// Start dates every 11 days over ten years, plus every month end and the day
// before it over three years; spans from a day to eight years.
std::vector<sys_days> start_dates() {
    std::vector<sys_days> starts;
    for (sys_days d = sys_days{year{1995} / December / 1}; d < sys_days{year{2005} / December / 1}; d += days{11})
        starts.push_back(d);
    for (int y = 1999; y <= 2001; ++y)
        for (unsigned m = 1; m <= 12; ++m) {
            const sys_days end{year{y} / month{m} / last};
            starts.push_back(end);
            starts.push_back(end - days{1});
        }
    return starts;
}
constexpr int spans[] = {1, 2, 27, 29, 59, 181, 365, 366, 400, 1000, 2922};

}  // namespace

// --- day counts ----------------------------------------------------------------

TEST(DayCount, WorkedExamples) {
    struct Case {
        sys_days from, to;
        int16_t type;
        double expected;
    };
    const auto d = [](int y, unsigned m, unsigned dd) { return sys_days{year{y} / month{m} / day{dd}}; };
    const Case cases[] = {
        {d(2001, 1, 31), d(2001, 3, 31), 0, 60},  // 30E/360
        {d(2001, 1, 30), d(2001, 3, 31), 1, 60},  // 30/360
        {d(2001, 1, 29), d(2001, 3, 31), 1, 62},
        {d(2001, 3, 31), d(2001, 1, 29), 1, -61},  // reversed: the end's 31st stays
        {d(2001, 1, 1), d(2001, 1, 30), 6, 30},    // the end becomes 31 January, then 1 February
        {d(2001, 1, 1), d(2001, 1, 30), 0, 29},
        {d(2001, 1, 30), d(2001, 1, 1), 6, -28},  // reversed: the end becomes 2 January
        {d(2000, 2, 1), d(2000, 3, 1), 7, 28},    // 29 February left out
        {d(2000, 2, 29), d(2000, 3, 1), 7, 0},
        {d(2004, 2, 28), d(2004, 2, 29), 7, 1},
        {d(1999, 1, 1), d(2005, 1, 1), 7, 2190},  // 2192 days less 2000's and 2004's leap days
        {d(2100, 2, 1), d(2100, 3, 1), 7, 28},    // 2100 has no 29 February
        {d(2096, 1, 1), d(2105, 1, 1), 7, 3285},  // 3287 days less 2096 and 2104
        {d(2000, 2, 1), d(2000, 3, 1), 2, 29},
        {d(2000, 2, 1), d(2000, 3, 1), 9, 29},  // unknown types count actual days
        {d(2000, 2, 1), d(2000, 3, 1), -1, 29},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QWR_DAYS_ACCRUED(serial(c.from), serial(c.to), c.type), c.expected)
            << swap_test::text(c.from) << " -> " << swap_test::text(c.to) << " type " << c.type;
}

// Every type over a sweep of start dates and spans, forward and backward,
// against the counters above: day counts, and accruals at 5 percent on a
// nominal of one million.
TEST(DayCount, EveryTypeAgainstIndependentCounters) {
    const double rate = 0.05, nominal = 1e6;
    for (const sys_days a : start_dates())
        for (const int span : spans)
            for (const int direction : {1, -1}) {
                const sys_days b = a + days{direction * span};
                const double sa = serial(a), sb = serial(b);
                const long expected_days[9] = {
                    thirty_e(a, b), thirty_us(a, b),         actual(a, b),  actual(a, b), actual(a, b),
                    actual(a, b),   thirty_e_plus_one(a, b), no_leap(a, b), actual(a, b)};
                const double year_fraction = by_year(a, b);
                const double expected_factor[9] = {expected_days[0] / 360.0,
                                                   expected_days[1] / 360.0,
                                                   expected_days[2] / 360.0,
                                                   expected_days[3] / 365.0,
                                                   year_fraction,
                                                   0.0,
                                                   expected_days[6] / 360.0,
                                                   expected_days[7] / 365.0,
                                                   year_fraction};
                for (int16_t type = 0; type <= 8; ++type) {
                    SCOPED_TRACE(testing::Message()
                                 << swap_test::text(a) << " -> " << swap_test::text(b) << " type " << type);
                    ASSERT_EQ(QWR_DAYS_ACCRUED(sa, sb, type), expected_days[type]);
                    const double amount = QWR_ACCRUED(sa, sb, type, rate, nominal, 0, 0.0, 0, 2);
                    if (type == 5)
                        ASSERT_NEAR(QWR_ACCRUED(sa, sb, type, rate, 1.0, 0, 0.0, 0, 2), round5(year_fraction * rate),
                                    1e-15);
                    else
                        ASSERT_NEAR(amount, expected_factor[type] * rate * nominal, 1e-7);
                }
            }
}

// Reversed dates give the exact negative for every type whose day changes
// are symmetric; for 30/360 and the moved end they follow the day changes.
TEST(DayCount, ReversedDates) {
    for (const sys_days a : start_dates())
        for (const int span : spans) {
            const double sa = serial(a), sb = serial(a + days{span});
            for (int16_t type : {0, 2, 3, 4, 5, 7, 8}) {
                ASSERT_EQ(QWR_DAYS_ACCRUED(sb, sa, type), -QWR_DAYS_ACCRUED(sa, sb, type)) << type;
                ASSERT_EQ(QWR_ACCRUED(sb, sa, type, 0.07, 1e6, 0, 0.0, 0, 2),
                          -QWR_ACCRUED(sa, sb, type, 0.07, 1e6, 0, 0.0, 0, 2))
                    << swap_test::text(a) << " + " << span << " type " << type;
            }
        }
    const double jan29 = serial(2001, 1, 29), mar31 = serial(2001, 3, 31);
    EXPECT_DOUBLE_EQ(QWR_ACCRUED(jan29, mar31, 1, 3.6, 1.0, 0, 0.0, 0, 2), 62 * 3.6 / 360);
    EXPECT_DOUBLE_EQ(QWR_ACCRUED(mar31, jan29, 1, 3.6, 1.0, 0, 0.0, 0, 2), -61 * 3.6 / 360);
}

// --- accrual --------------------------------------------------------------------

TEST(Accrual, CalendarYearExample) {
    const double from = serial(1999, 7, 1), to = serial(2000, 7, 1);
    EXPECT_DOUBLE_EQ(QWR_ACCRUED(from, to, 8, 10, 1, 0, 0.0, 0, 2), 10 * (183.0 / 365 + 183.0 / 366));
    EXPECT_DOUBLE_EQ(QWR_ACCRUED(from, to, 4, 10, 1, 0, 0.0, 0, 2), 10 * (183.0 / 365 + 183.0 / 366));
    EXPECT_DOUBLE_EQ(QWR_ACCRUED(to, from, 8, 10, 1, 0, 0.0, 0, 2), -10 * (183.0 / 365 + 183.0 / 366));
    // Type 8 never uses a reference coupon date.
    EXPECT_EQ(QWR_ACCRUED(from, to, 8, 10, 1, 0, 0.0, static_cast<int32_t>(serial(1999, 1, 1)), 2),
              QWR_ACCRUED(from, to, 8, 10, 1, 0, 0.0, 0, 2));
}

// Types 4 and 5 with a reference coupon date (an equal-coupon value of 100 or
// more) accrue period by period on the unadjusted grid of that date.
TEST(Accrual, CouponPeriodActualActual) {
    struct Case {
        const char* what;
        sys_days from, to, reference;
        int cpa;
    };
    const auto d = [](int y, unsigned m, unsigned dd) { return sys_days{year{y} / month{m} / day{dd}}; };
    const Case cases[] = {
        {"inside one half year", d(2003, 1, 15), d(2003, 3, 10), d(2000, 1, 15), 2},
        {"across a coupon date", d(2003, 6, 1), d(2003, 9, 1), d(2000, 7, 15), 2},
        {"month-end quarterly grid", d(1999, 12, 10), d(2000, 6, 15), d(1999, 8, 31), 4},
        {"annual, over a leap year", d(2000, 2, 15), d(2001, 3, 15), d(1996, 3, 1), 1},
        {"monthly from a 31st", d(2000, 2, 15), d(2000, 4, 20), d(2000, 1, 31), 12},
        {"reference after the dates", d(2003, 2, 1), d(2004, 11, 30), d(2010, 5, 20), 2},
        {"reference inside the period", d(2003, 2, 1), d(2003, 11, 30), d(2003, 5, 20), 4},
        {"a hundred years of annual periods", d(2000, 2, 1), d(2000, 9, 30), d(1900, 5, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ref = static_cast<int32_t>(serial(c.reference));
        const double expected = by_coupon_period(c.from, c.to, c.reference, c.cpa);
        const auto cpa = static_cast<int16_t>(c.cpa);
        EXPECT_NEAR(QWR_ACCRUED(serial(c.from), serial(c.to), 4, 0.06, 1.0, 0, 0.0, ref, cpa), expected * 0.06, 1e-15);
        EXPECT_NEAR(QWR_ACCRUED(serial(c.from), serial(c.to), 5, 0.06, 1.0, 0, 0.0, ref, cpa), round5(expected * 0.06),
                    1e-15);
        EXPECT_EQ(QWR_ACCRUED(serial(c.to), serial(c.from), 4, 0.06, 1.0, 0, 0.0, ref, cpa),
                  -QWR_ACCRUED(serial(c.from), serial(c.to), 4, 0.06, 1.0, 0, 0.0, ref, cpa));
    }

    // A whole period accrues rate / cpa, whatever its length.
    const auto ref = static_cast<int32_t>(serial(2000, 1, 15));
    EXPECT_EQ(QWR_ACCRUED(serial(2003, 1, 15), serial(2003, 7, 15), 4, 0.06, 1.0, 0, 0.0, ref, 2), 0.03);
    EXPECT_EQ(QWR_ACCRUED(serial(2003, 7, 15), serial(2004, 1, 15), 4, 0.06, 1.0, 0, 0.0, ref, 2), 0.03);

    // Day grids: 13 a year steps 28 days, 250 business days without a
    // weekend, 400 calendar days: with one-day periods the fraction is days / cpa.
    const double from = serial(2003, 1, 15);
    EXPECT_NEAR(QWR_ACCRUED(from, from + 28, 4, 0.06, 1.0, 0, 0.0, ref, 13), 0.06 / 13, 1e-15);
    EXPECT_NEAR(QWR_ACCRUED(from, from + 40, 4, 0.06, 1.0, 0, 0.0, ref + 1000, 250), 40 * 0.06 / 250, 1e-15);
    EXPECT_NEAR(QWR_ACCRUED(from, from + 40, 4, 0.06, 1.0, 0, 0.0, ref + 1000, 400), 40 * 0.06 / 400, 1e-15);
}

// The grid must reach the dates within 999 periods; a frequency of 0 has no
// periods; an unusable reference or frequency gives 0 or a finite number.
TEST(Accrual, CouponPeriodLimits) {
    const double from = serial(2000, 2, 1), to = serial(2000, 9, 30);
    const auto ref_1900 = static_cast<int32_t>(serial(1900, 5, 1));
    EXPECT_EQ(QWR_ACCRUED(from, to, 4, 0.06, 1.0, 0, 0.0, ref_1900, 12), 0);  // 1197 months away
    EXPECT_NE(QWR_ACCRUED(from, to, 4, 0.06, 1.0, 0, 0.0, ref_1900, 2), 0);   // 199 half years
    EXPECT_EQ(QWR_ACCRUED(to, from, 4, 0.06, 1.0, 0, 0.0, ref_1900, 12), 0);
    const auto ref = static_cast<int32_t>(serial(1999, 5, 1));
    EXPECT_EQ(QWR_ACCRUED(from, to, 4, 0.06, 1.0, 0, 0.0, ref, 0), 0);
    EXPECT_EQ(QWR_ACCRUED(from, to, 5, 0.06, 1.0, 0, 0.0, ref, 0), 0);
    EXPECT_EQ(QWR_ACCRUED(from, to, 4, 0.06, 1.0, 0, 0.0, INT32_MAX, 2), 0);  // reference is no date
    for (int16_t cpa : {-1, -2, -13, INT16_MIN, 239, 359, INT16_MAX})
        EXPECT_TRUE(std::isfinite(QWR_ACCRUED(from, to, 4, 0.06, 1.0, 0, 0.0, ref, cpa))) << cpa;
}

TEST(Accrual, RoundingRuleTaxAndEqualCoupons) {
    const double from = serial(2001, 1, 1), to = from + 360;
    const double nominal = 1000.567;
    struct Case {
        const char* what;
        double rate;
        int16_t rule;
        double expected;
    };
    const Case cases[] = {
        {"truncate factor and amount to 2", 1.2399, 10000 + 200 + 10, 1230.69},
        {"round factor and amount to 2", 1.2399, 200 + 10, 1240.70},
        {"round amount to 0 decimals", 1.2399, 1000, 1241},
        {"truncate amount to 0 decimals", 1.2399, 11000, 1240},
        {"factor to 2, amount unrounded", 1.2399, 10, 1.24 * nominal},
        {"factor to 5 decimals", 0.0123456789, 3, 0.01235 * nominal},
        {"factor truncated to 5 decimals", 0.0123456789, 10003, 0.01234 * nominal},
        {"amount to thousands", 1.2399, -300, 1000},
        {"negative amounts round away from zero", -1.2399, 200 + 10, -1240.70},
        {"negative amounts truncate toward zero", -1.2399, 10000 + 200 + 10, -1230.69},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(QWR_ACCRUED(from, to, 2, c.rate, nominal, c.rule, 0.0, 0, 2), c.expected, 1e-9) << c.what;
    // Mode alone changes nothing.
    EXPECT_EQ(QWR_ACCRUED(from, to, 2, 1.2399, nominal, 10000, 0.0, 0, 2),
              QWR_ACCRUED(from, to, 2, 1.2399, nominal, 0, 0.0, 0, 2));

    // Halves: an equal coupon of 5 / 2 = 2.5 rounded to 0 decimals of the factor.
    EXPECT_EQ(QWR_ACCRUED(from, to, 2, 5, 1, -2, 0.0, 1, 2), 3);
    EXPECT_EQ(QWR_ACCRUED(from, to, 2, -5, 1, -2, 0.0, 1, 2), -3);
    EXPECT_EQ(QWR_ACCRUED(from, to, 2, 5, 1, -10002, 0.0, 1, 2), 2);
    EXPECT_EQ(QWR_ACCRUED(from, to, 2, -5, 1, -10002, 0.0, 1, 2), -2);

    // Withholding tax scales the factor before rounding.
    EXPECT_NEAR(QWR_ACCRUED(from, from + 365, 3, 0.08, 1000, 0, 0.25, 0, 2), 60, 1e-12);
    EXPECT_NEAR(QWR_ACCRUED(from, from + 365, 3, 0.08, 1000, 10, 0.333, 0, 2), 50, 1e-12);  // 0.05336 -> 0.05

    // Equal coupons: rate / cpa for any dates and type; cpa 0 counts as 1.
    for (int16_t type : {0, 3, 4, 8, 99})
        for (double to_date : {from + 1, from + 400, from - 50})
            EXPECT_EQ(QWR_ACCRUED(from, to_date, type, 6, 1, 0, 0.0, 1, 2), 3) << type;
    EXPECT_EQ(QWR_ACCRUED(from, to, 2, 6, 1, 0, 0.0, 1, 0), 6);
    EXPECT_NEAR(QWR_ACCRUED(from, to, 2, 6, 1, 0, 0.1, 1, 2), 2.7, 1e-15);

    // Unknown types accrue nothing.
    for (int16_t type : {9, -1, 100}) EXPECT_EQ(QWR_ACCRUED(from, to, type, 0.05, 1e6, 0, 0.0, 0, 2), 0) << type;
}

TEST(AccrualBadInput, DatesOutOfRange) {
    const double nan_value = std::numeric_limits<double>::quiet_NaN();
    const double good = serial(2001, 6, 15);
    for (double bad : {0.0, -5.0, top_serial + 1, 1e300, nan_value})
        for (int16_t type = -1; type <= 9; ++type) {
            EXPECT_TRUE(std::isfinite(QWR_DAYS_ACCRUED(bad, good, type))) << bad << " " << type;
            EXPECT_TRUE(std::isfinite(QWR_DAYS_ACCRUED(good, bad, type))) << bad << " " << type;
            EXPECT_TRUE(std::isfinite(QWR_ACCRUED(bad, good, type, 0.05, 1e6, 0, 0.0, 0, 2))) << bad;
            EXPECT_TRUE(std::isfinite(QWR_ACCRUED(good, bad, type, 0.05, 1e6, 0, 0.0, 12345, 2))) << bad;
        }
    // The whole serial range in calendar years.
    const double whole = QWR_ACCRUED(1, top_serial, 8, 1.0, 1.0, 0, 0.0, 0, 2);
    EXPECT_NEAR(whole, (top_serial - 2) / 365.2425, 1.0);
    EXPECT_EQ(QWR_DAYS_ACCRUED(61, top_serial, 2), top_serial - 61);
}

namespace {

// Actual/actual by coupon periods at a business-day frequency: the grid of
// the reference date is walked once, one grid day a point (the accrual
// used to walk k days again for each point, which made
// kedo call QWR_CREATEALL 45000 45000 46000 0 0 250 0 0 '' '' '' 0 4 0.05 100 0 0 100 0 0 0
// run for 14 s). One whole period is rate / cpa whatever its length; a
// stretch spanning periods sums their fractions; past 999 periods it is 0.
TEST(BusinessDayCouponPeriods, WholePeriodsFarFromTheReference) {
    const double reference = 45000;  // a Tuesday
    for (int16_t type : {4, 5}) {
        for (int16_t k : {1, 3, 250, 800, 998}) {
            const double from = QWR_JUMPDAYS(reference, k, 0, 0, nullptr, nullptr, nullptr);
            const double next = QWR_JUMPDAYS(reference, static_cast<int16_t>(k + 1), 0, 0, nullptr, nullptr, nullptr);
            const double back = QWR_JUMPDAYS(reference, static_cast<int16_t>(-k), 0, 0, nullptr, nullptr, nullptr);
            const double before = QWR_JUMPDAYS(reference, static_cast<int16_t>(-k + 1), 0, 0, nullptr, nullptr, nullptr);
            EXPECT_NEAR(QWR_ACCRUED(from, next, type, 0.05, 100, 0, 0, 45000, 250), 0.02, 1e-12) << type << " " << k;
            EXPECT_NEAR(QWR_ACCRUED(back, before, type, 0.05, 100, 0, 0, 45000, 250), 0.02, 1e-12) << type << " " << k;
        }
        const double far = QWR_JUMPDAYS(reference, 1200, 0, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(QWR_ACCRUED(far, far + 1, type, 0.05, 100, 0, 0, 45000, 250), 0.0) << type;
    }
    // Five grid periods, far out: five coupons.
    const double start = QWR_JUMPDAYS(reference, 600, 0, 0, nullptr, nullptr, nullptr);
    const double end = QWR_JUMPDAYS(reference, 605, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_NEAR(QWR_ACCRUED(start, end, 4, 0.05, 100, 0, 0, 45000, 250), 0.1, 1e-12);
}

}  // namespace
