// Coupon schedules and fixed-leg cash flows through QWR_CREATEDATES and
// QWR_CREATEALL: the three coupon cycles, stubs, the end-of-month roll, the
// value-date rule, exchanges and premium, the zero-row padding of results and
// the limits of the result block. Expected dates are worked by hand on the
// Saturday-Sunday calendar (weekdays checked against std::chrono).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "swap/calendar_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using swap_test::HolidayList;
using swap_test::serial;

namespace {

// A calendar date for the case tables. Year 0 marks a date that is not given, so tables can leave
// out the first coupon date without a separate flag.
struct Ymd {
    int y;
    unsigned m, d;
    // Year 0 is tested before the conversion, so {0, 0, 0} becomes serial 0 and does not reach
    // serial() as an impossible date.
    double s() const { return y == 0 ? 0.0 : serial(y, m, d); }
};

// Stands in a date argument to show that a value which compares unequal to everything, itself
// included, ends in an empty schedule.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// The values of a returned block, checking the padding on the way: a result
// of n rows is max(n, 120) rows of `columns`, zero past row n.
std::vector<double> values_of(const NumArray* a, std::size_t columns, std::size_t n) {
    // The ASSERT macros need a function returning void, so this records the failure and the next
    // line leaves before the pointer is read.
    EXPECT_NE(a, nullptr);
    if (!a) return {};
    EXPECT_EQ(a->columns, columns);
    // With 7 dates the block must have 120 rows; with 361 dates it must have 361.
    EXPECT_EQ(a->rows, std::max<std::size_t>(n, 120));
    const std::size_t total = static_cast<std::size_t>(a->rows) * a->columns;
    // The first value after the live rows is at n * columns: 4 rows of two columns leave indexes 8
    // to 239 to check. With n = 0 the whole block must be zero, which is how the failure tests use
    // this function.
    for (std::size_t i = n * columns; i < total; ++i) EXPECT_EQ(a->values[i], 0.0) << "padding at " << i;
    // The copy stays valid when a later call reuses the result block. Its length is capped by the
    // block's real size, so a result shorter than expected gives a short vector and no read past
    // the end.
    return std::vector<double>(a->values, a->values + std::min(total, n * columns));
}

// Rows of a one-column date result up to the first zero.
std::size_t live_rows(const NumArray* a) {
    // No date has serial 0, so the first zero ends the list. The bound on rows matters for results
    // of 120 rows or more, which may have no zero row to stop at.
    std::size_t n = 0;
    while (n < a->rows && a->values[n * a->columns] != 0.0) ++n;
    return n;
}

// Converts table dates to the form the add-in returns, keeping their order; an empty list stays
// empty.
std::vector<double> serials(const std::vector<Ymd>& dates) {
    std::vector<double> out;
    for (const Ymd& d : dates) out.push_back(d.s());
    return out;
}

// Turns a serial back into a readable date, for failure messages.
std::string text(double s) { return swap_test::text(swap_test::day_of(s)); }

std::string texts(const std::vector<double>& v) {
    std::string out;
    for (double s : v) out += text(s) + " ";
    return out;
}

// One schedule and the dates it must give. Cycle 0 steps forward from the effective date, 1
// backward from the maturity and 2 from the first coupon date. The holiday rule is not a field,
// since the test passes the same one for each row.
struct ScheduleCase {
    const char* name;
    Ymd value, effective, maturity, first;
    int16_t cycle, cpa, rule;
    int16_t add_on_vd;
    std::vector<Ymd> holidays;
    std::vector<Ymd> expected;
};

// Marks a schedule without a first coupon date. Cycle 2 cannot use it: the bad-input table expects
// that pair to give no dates.
const Ymd none{0, 0, 0};  // serial 0

// Worked example, rules 8 and 1 from 15 January 2001: 15 April is a Sunday, so both give the 16th.
// Rule 8 steps on from that adjusted date to 16 May and 16 June, a Saturday, hence 18 June. Rule 1
// counts from the effective date again and returns to 15 May and 15 June. In both, the maturity of
// 15 July stays put although it is a Sunday.
const ScheduleCase schedule_cases[] = {
    {"backward annual keeps the previous coupon, maturity unadjusted",
     {2000, 3, 1}, {1999, 6, 15}, {2005, 6, 15}, none, 1, 1, 1, 0, {},
     {{1999, 6, 15}, {2000, 6, 15}, {2001, 6, 15}, {2002, 6, 17}, {2003, 6, 16}, {2004, 6, 15}, {2005, 6, 15}}},
    {"backward semi-annual with a short first stub from the effective date",
     {2000, 2, 1}, {2000, 3, 1}, {2002, 6, 15}, none, 1, 2, 0, 0, {},
     {{2000, 3, 1}, {2000, 6, 15}, {2000, 12, 15}, {2001, 6, 15}, {2001, 12, 17}, {2002, 6, 15}}},
    {"forward quarterly: the period running at the value date starts the list",
     {2001, 6, 1}, {2001, 1, 15}, {2003, 1, 15}, none, 0, 4, 0, 0, {},
     {{2001, 4, 16}, {2001, 7, 16}, {2001, 10, 15}, {2002, 1, 15}, {2002, 4, 15}, {2002, 7, 15}, {2002, 10, 15},
      {2003, 1, 15}}},
    {"forward with the value date before the effective date",
     {2000, 12, 1}, {2001, 1, 15}, {2002, 1, 15}, none, 0, 2, 0, 0, {},
     {{2001, 1, 15}, {2001, 7, 16}, {2002, 1, 15}}},
    {"forward with a short final stub to the unadjusted maturity",
     {2001, 1, 1}, {2001, 1, 15}, {2002, 6, 1}, none, 0, 2, 0, 0, {},
     {{2001, 1, 15}, {2001, 7, 16}, {2002, 1, 15}, {2002, 6, 1}}},
    {"first coupon after the value date: effective date, then the grid from it",
     {2000, 12, 1}, {2001, 1, 1}, {2002, 3, 15}, {2001, 3, 15}, 2, 2, 0, 0, {},
     {{2001, 1, 1}, {2001, 3, 15}, {2001, 9, 17}, {2002, 3, 15}}},
    {"first coupon before the value date: only the last earlier date is listed",
     {2001, 11, 1}, {2001, 1, 1}, {2003, 3, 15}, {2001, 3, 15}, 2, 2, 0, 0, {},
     {{2001, 9, 17}, {2002, 3, 15}, {2002, 9, 16}, {2003, 3, 15}}},
    {"maturity before the first coupon: the maturity alone",
     {2000, 12, 1}, {2001, 1, 1}, {2001, 5, 1}, {2001, 6, 15}, 2, 2, 0, 0, {},
     {{2001, 5, 1}}},
    {"end-of-month roll from the last business day of June",
     {2000, 6, 1}, {2000, 6, 30}, {2001, 1, 31}, none, 0, 12, 8, 0, {},
     {{2000, 6, 30}, {2000, 7, 31}, {2000, 8, 31}, {2000, 9, 29}, {2000, 10, 31}, {2000, 11, 30}, {2000, 12, 29},
      {2001, 1, 31}}},
    {"end-of-month roll backward from a month-end maturity",
     {2000, 6, 1}, {2000, 6, 30}, {2001, 1, 31}, none, 1, 12, 8, 0, {},
     {{2000, 6, 30}, {2000, 7, 31}, {2000, 8, 31}, {2000, 9, 29}, {2000, 10, 31}, {2000, 11, 30}, {2000, 12, 29},
      {2001, 1, 31}}},
    {"modified following on the same dates keeps the 30th",
     {2000, 6, 1}, {2000, 6, 30}, {2001, 1, 31}, none, 0, 12, 1, 0, {},
     {{2000, 6, 30}, {2000, 7, 31}, {2000, 8, 30}, {2000, 9, 29}, {2000, 10, 30}, {2000, 11, 30}, {2000, 12, 29},
      {2001, 1, 30}, {2001, 1, 31}}},
    {"end-of-month roll mid-month steps from each adjusted date",
     {2001, 1, 1}, {2001, 1, 15}, {2001, 7, 15}, none, 0, 12, 8, 0, {},
     {{2001, 1, 15}, {2001, 2, 15}, {2001, 3, 15}, {2001, 4, 16}, {2001, 5, 16}, {2001, 6, 18}, {2001, 7, 15}}},
    {"modified following mid-month jumps from the effective date",
     {2001, 1, 1}, {2001, 1, 15}, {2001, 7, 15}, none, 0, 12, 1, 0, {},
     {{2001, 1, 15}, {2001, 2, 15}, {2001, 3, 15}, {2001, 4, 16}, {2001, 5, 15}, {2001, 6, 15}, {2001, 7, 15}}},
    {"a coupon on the value date counts as past without AddOnVD",
     {2001, 4, 16}, {2001, 1, 15}, {2001, 10, 15}, none, 0, 4, 0, 0, {},
     {{2001, 4, 16}, {2001, 7, 16}, {2001, 10, 15}}},
    {"a coupon on the value date is still to come with AddOnVD",
     {2001, 4, 16}, {2001, 1, 15}, {2001, 10, 15}, none, 0, 4, 0, 1, {},
     {{2001, 1, 15}, {2001, 4, 16}, {2001, 7, 16}, {2001, 10, 15}}},
    {"backward, coupon on the value date, without AddOnVD",
     {2001, 4, 16}, {2001, 1, 15}, {2001, 10, 15}, none, 1, 4, 0, 0, {},
     {{2001, 4, 16}, {2001, 7, 16}, {2001, 10, 15}}},
    {"backward, coupon on the value date, with AddOnVD",
     {2001, 4, 16}, {2001, 1, 15}, {2001, 10, 15}, none, 1, 4, 0, 1, {},
     {{2001, 1, 15}, {2001, 4, 16}, {2001, 7, 16}, {2001, 10, 15}}},
    {"weekly coupons step 7 days",
     {2001, 1, 1}, {2001, 1, 3}, {2001, 1, 31}, none, 0, 52, 0, 0, {},
     {{2001, 1, 3}, {2001, 1, 10}, {2001, 1, 17}, {2001, 1, 24}, {2001, 1, 31}}},
    {"business-day coupons skip the weekend and a listed holiday",
     {2001, 1, 1}, {2001, 1, 5}, {2001, 1, 12}, none, 0, 250, 0, 0, {{2001, 1, 9}},
     {{2001, 1, 5}, {2001, 1, 8}, {2001, 1, 10}, {2001, 1, 11}, {2001, 1, 12}}},
    {"calendar-day coupons, unadjusted",
     {2001, 1, 1}, {2001, 1, 5}, {2001, 1, 8}, none, 0, 365, 3, 0, {},
     {{2001, 1, 5}, {2001, 1, 6}, {2001, 1, 7}, {2001, 1, 8}}},
    {"no coupons forward: effective date and maturity",
     {2000, 1, 1}, {2000, 6, 15}, {2010, 6, 15}, none, 0, 0, 0, 0, {},
     {{2000, 6, 15}, {2010, 6, 15}}},
    {"no coupons backward: effective date and maturity",
     {2000, 1, 1}, {2000, 6, 15}, {2010, 6, 15}, none, 1, 0, 0, 0, {},
     {{2000, 6, 15}, {2010, 6, 15}}},
};

TEST(Schedule, DatesForEachCycleAndRule) {
    for (const ScheduleCase& c : schedule_cases) {
        SCOPED_TRACE(c.name);
        // Built before the call and kept in a named object, because the call receives a pointer
        // into it. Cases without holidays pass a null pointer instead, so the null argument is
        // exercised too.
        const HolidayList hols(serials(c.holidays));
        const NumArray* a = QWR_CREATEDATES(c.value.s(), c.effective.s(), c.maturity.s(), c.first.s(), c.cycle, c.cpa,
                                            c.rule, 3, c.holidays.empty() ? nullptr : hols.get(), nullptr, nullptr,
                                            c.add_on_vd);
        const std::vector<double> want = serials(c.expected);
        const std::vector<double> got = values_of(a, 1, want.size());
        // Dates are whole numbers held in doubles, so exact comparison is right here. The texts
        // show both lists as dates when they differ.
        EXPECT_EQ(got, want) << "got " << texts(got) << "\nwant " << texts(want);
        EXPECT_EQ(live_rows(a), want.size());
    }
}

// The three holiday lists are searched alike, whatever their shape.
TEST(Schedule, HolidayListsInAnyArgumentAndShape) {
    // A Tuesday and a Wednesday, so neither would be skipped as a weekend day; a gap in the result
    // can come only from the lists.
    const double h1 = serial(2001, 1, 9), h2 = serial(2001, 1, 10);
    const HolidayList row(1, 2, {h1, h2});
    const HolidayList a(std::vector<double>{h1}), b(std::vector<double>{h2});
    // Friday the 5th, Monday the 8th, then the two holidays are passed over and Thursday the 11th
    // follows.
    const std::vector<double> want = {serial(2001, 1, 5), serial(2001, 1, 8), serial(2001, 1, 11),
                                      serial(2001, 1, 12)};
    // Both holidays in one list of one row, then split over the second and third arguments, then
    // over the first and third with a null between them. The last case fails if the search stops
    // at the first missing list.
    const NumArray* lists[][3] = {{row.get(), nullptr, nullptr}, {nullptr, a.get(), b.get()}, {b.get(), nullptr, a.get()}};
    for (const auto& l : lists) {
        const NumArray* r = QWR_CREATEDATES(serial(2001, 1, 1), serial(2001, 1, 5), serial(2001, 1, 12), 0, 0, 250, 0,
                                            3, l[0], l[1], l[2], 0);
        EXPECT_EQ(values_of(r, 1, want.size()), want);
    }
}

// A schedule longer than 120 rows comes back whole, without padding.
TEST(Schedule, LongScheduleIsNotPadded) {
    // Thirty years of monthly coupons give 360 periods and so 361 dates, the effective date
    // included.
    const NumArray* a = QWR_CREATEDATES(serial(2000, 1, 1), serial(2000, 1, 17), serial(2030, 1, 17), 0, 0, 12, 1, 3,
                                        nullptr, nullptr, nullptr, 0);
    const std::vector<double> got = values_of(a, 1, 361);
    // Stops the test on a short result, since front() and back() on an empty vector are undefined.
    ASSERT_EQ(got.size(), 361u);
    EXPECT_EQ(got.front(), serial(2000, 1, 17));
    EXPECT_EQ(got.back(), serial(2030, 1, 17));
    // Strict order also rules out a repeated date, such as a maturity listed once as a coupon and
    // once as the end.
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_LT(got[i - 1], got[i]);
}

// Takes raw serials where ScheduleCase takes calendar dates, because NaN, -5 and 2147483641 cannot
// be written as a year, month and day.
struct BadCase {
    const char* name;
    double value, effective, maturity, first;
    int16_t cycle, cpa, rule, holiday_rule;
};

// Usable dates for the bad cases to start from, so that a row fails for the reason in its name.
// They are defined ahead of the table because objects in one source file are initialised in order
// of definition.
const double v0 = serial(2000, 1, 1), e0 = serial(2000, 1, 3), m0 = serial(2010, 1, 4);

// Each of these gives no dates: an empty schedule padded with 120 zero rows.
const BadCase bad_cases[] = {
    {"coupon cycle 3", v0, e0, m0, 0, 3, 4, 0, 3},
    {"coupon cycle -1", v0, e0, m0, 0, -1, 4, 0, 3},
    {"business-day rule 13", v0, e0, m0, 0, 0, 4, 13, 3},
    {"business-day rule -1 backward", v0, e0, m0, 0, 1, 4, -1, 3},
    {"null value date", 0, e0, m0, 0, 0, 4, 0, 3},
    {"NaN value date", nan_value, e0, m0, 0, 0, 4, 0, 3},
    {"negative effective date", v0, -5, m0, 0, 0, 4, 0, 3},
    {"maturity past the serial range", v0, e0, 2147483641.0, 0, 1, 4, 0, 3},
    {"cycle 2 without a first coupon date", v0, e0, m0, 0, 2, 4, 0, 3},
    {"weekly for 200 years: more than 5000 dates", v0, e0, serial(2199, 1, 1), 0, 0, 52, 0, 3},
    {"weekly backward for 200 years", v0, e0, serial(2199, 1, 1), 0, 1, 52, 0, 3},
    {"daily, 5001 dates", v0, e0, e0 + 5000, 0, 0, 365, 3, 3},
    {"negative frequency runs away from the maturity", v0, e0, m0, 0, 0, -1, 0, 3},
    {"negative frequency backward runs away", v0, e0, m0, 0, 1, -1, 0, 3},
    {"frequency that does not move the date", v0, e0, m0, 0, 0, -13, 0, 3},
    {"frequency that does not move the date, backward", v0, e0, m0, 0, 1, -13, 0, 3},
    {"no business day in the week, business-day coupons", v0, e0, m0, 0, 0, 250, 0, 127},
    {"no business day in the week, monthly coupons", v0, e0, m0, 0, 0, 12, 0, 127},
};

// Besides the values, this checks that the call comes back at all. A frequency that does not move
// the date, one that moves away from the maturity, or a week without business days would keep an
// unbounded stepping loop running.
TEST(Schedule, BadInputGivesAnEmptyPaddedResult) {
    for (const BadCase& c : bad_cases) {
        SCOPED_TRACE(c.name);
        const NumArray* a = QWR_CREATEDATES(c.value, c.effective, c.maturity, c.first, c.cycle, c.cpa, c.rule,
                                            c.holiday_rule, nullptr, nullptr, nullptr, 0);
        // The returned vector is empty and not needed; the checks inside the function are the
        // test.
        values_of(a, 1, 0);
    }
}

// 5000 dates fill the block exactly; the last value is the maturity.
TEST(Schedule, FiveThousandDatesFillTheBlock) {
    // Both ends count, so e0 to e0 + 4999 is 5000 daily dates. One day more is the 5001-date row
    // of the bad cases, which must come back empty.
    const NumArray* a =
        QWR_CREATEDATES(v0, e0, e0 + 4999, 0, 0, 365, 3, 3, nullptr, nullptr, nullptr, 0);
    const std::vector<double> got = values_of(a, 1, 5000);
    ASSERT_EQ(got.size(), 5000u);
    EXPECT_EQ(got.front(), e0);
    EXPECT_EQ(got.back(), e0 + 4999);
}

// --- cash flows of a fixed leg --------------------------------------------------------

struct Leg {
    // The defaults describe a three-year annual leg valued before it starts, which gives four
    // rows: the effective date and three coupons. Tests change single fields, so a new default
    // here shifts the expected row counts and amounts below.
    double value = serial(2000, 1, 1);
    double effective = serial(2000, 6, 15);
    double maturity = serial(2003, 6, 15);
    int16_t cycle = 0, cpa = 1, rule = 0;
    int16_t add_on_vd = 0;
    int16_t accrued_type = 0;
    double rate = 0.05, nominal = 1e6;
    int16_t rounding = 0;
    double tax = 0.0;
    // Wider than the other settings because one test passes 36526, above the 32767 an int16_t can
    // hold.
    int32_t equal_coupon = 0;
    // A bit mask: 1 is the initial exchange, 2 the final one, 3 both.
    int16_t exchange = 3;
    double premium_date = 0.0, premium = 0.0;

    // The first coupon date is fixed at 0 and the holiday lists at null, so a leg with cycle 2
    // would give an empty result here.
    const NumArray* create() const {
        return QWR_CREATEALL(value, effective, maturity, 0, cycle, cpa, rule, 3, nullptr, nullptr, nullptr, add_on_vd,
                             accrued_type, rate, nominal, rounding, tax, equal_coupon, exchange, premium_date, premium);
    }
};

// One row of the two-column result. Money paid out is negative, as the initial exchange is, and
// amounts due on the same date share a row.
struct Flow {
    double date, amount;
};

std::vector<Flow> flows(const NumArray* a) {
    std::vector<Flow> out;
    // The date ends the list, not the amount: without an exchange the effective date's row has
    // amount 0 and must still be counted. The result must be non-null and have two columns, since
    // row r is read at 2r and 2r + 1.
    for (std::size_t r = 0; r < a->rows && a->values[2 * r] != 0.0; ++r)
        out.push_back({a->values[2 * r], a->values[2 * r + 1]});
    return out;
}

// Annual 5% on 30E/360, one million, both exchanges: 15 June 2002 is a
// Saturday and rolls to Monday the 17th, so the second coupon has 362 days
// and the last 358.
TEST(CashFlows, FixedLegTable) {
    const Leg leg;
    const NumArray* a = leg.create();
    const std::vector<Flow> got = flows(a);
    // The row count comes from the result itself, so this checks shape and padding alone; the
    // expected number of rows is asserted below.
    values_of(a, 2, got.size());
    // The last coupon and the principal fall on one date and are one row: 358 / 360 x 50,000 is
    // 49,722.22, so 1,049,722.22 in all.
    const Flow want[] = {{serial(2000, 6, 15), -1e6},
                         {serial(2001, 6, 15), 50000.0},
                         {serial(2002, 6, 17), 362.0 / 360.0 * 50000.0},
                         {serial(2003, 6, 15), 358.0 / 360.0 * 50000.0 + 1e6}};
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].date, want[i].date) << i;
        EXPECT_NEAR(got[i].amount, want[i].amount, 1e-6) << i;
    }
}

// Each coupon is the accrual from the date before it, whatever the basis,
// rounding, tax and equal-coupon settings.
// The leg's dates are the schedule's dates. Both results share the add-in's
// block, so the first is copied before the second call.
TEST(CashFlows, DatesAreTheSchedule) {
    // A backward monthly leg with the end-of-month roll, valued after its effective date, so the
    // list starts part way through the leg. Exchanges and premium are off, leaving no row that the
    // schedule lacks.
    Leg leg;
    leg.cycle = 1;
    leg.cpa = 12;
    leg.rule = 8;
    leg.value = serial(2001, 2, 10);
    leg.maturity = serial(2003, 4, 30);
    leg.exchange = 0;
    const std::vector<Flow> got = flows(leg.create());
    const NumArray* dates = QWR_CREATEDATES(leg.value, leg.effective, leg.maturity, 0, leg.cycle, leg.cpa, leg.rule,
                                            3, nullptr, nullptr, nullptr, 0);
    const std::vector<double> want = values_of(dates, 1, live_rows(dates));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].date, want[i]) << i;
}

TEST(CashFlows, CouponsAreTheAccrualBetweenScheduleDates) {
    struct Terms {
        int16_t type, rounding;
        double tax;
        int32_t equal_coupon;
    };
    // Each row is one mix of settings passed unchanged to both the leg and the accrual function,
    // so a new basis or rounding can be covered by adding a row, with no amount worked by hand.
    const Terms terms[] = {{0, 0, 0, 0},    {1, 0, 0, 0},   {2, 200, 0, 0}, {3, 10203, 0, 0},
                           {4, 0, 0.25, 0}, {4, 0, 0, 0},   {5, 0, 0, 0},   {8, 0, 0, 0},
                           {2, 0, 0, 1},    {4, 0, 0, 36526}};
    for (const Terms& t : terms) {
        // Type 3 with rounding 10203 prints as 310203. Tax and the equal-coupon setting are left
        // out, so the three type 4 rows print the same number.
        SCOPED_TRACE(t.type * 100000 + t.rounding);
        Leg leg;
        leg.cpa = 4;
        leg.maturity = serial(2002, 12, 31);
        leg.accrued_type = t.type;
        leg.rounding = t.rounding;
        leg.tax = t.tax;
        leg.equal_coupon = t.equal_coupon;
        leg.exchange = 0;
        const std::vector<Flow> got = flows(leg.create());
        // Quarterly from 15 June 2000 gives the effective date and ten coupons up to December
        // 2002, then a short stub to the 31st: 12 rows.
        ASSERT_EQ(got.size(), 12u);
        // No period ends on the effective date, and the exchange that would fall there is off.
        EXPECT_EQ(got[0].amount, 0.0);
        for (std::size_t i = 1; i < got.size(); ++i) {
            // The accrual runs between the dates as listed, after any weekend roll, so a moved
            // date lengthens one coupon and shortens the next.
            const double accrued = QWR_ACCRUED(got[i - 1].date, got[i].date, t.type, leg.rate, leg.nominal,
                                               t.rounding, t.tax, t.equal_coupon, leg.cpa);
            EXPECT_EQ(got[i].amount, accrued) << i;
        }
    }
}

// Exchanges count only on dates after the value date; AddOnVD decides a date
// equal to it.
TEST(CashFlows, ExchangesAgainstTheValueDate) {
    // 15 June 2003 is a Sunday, but the maturity is not rolled, so the final exchange can be
    // looked up by this exact date.
    const double e = serial(2000, 6, 15), m = serial(2003, 6, 15);
    struct Case {
        const char* name;
        double value;
        int16_t add_on_vd, mask;
        bool initial, final_;
    };
    const Case cases[] = {
        {"both, value date before", serial(2000, 1, 1), 0, 3, true, true},
        {"initial only", serial(2000, 1, 1), 0, 1, true, false},
        {"final only", serial(2000, 1, 1), 0, 2, false, true},
        {"none", serial(2000, 1, 1), 0, 0, false, false},
        {"effective date passed", serial(2001, 1, 1), 0, 3, false, true},
        {"effective date is the value date, AddOnVD 1", e, 1, 3, true, true},
        {"effective date is the value date, AddOnVD 0", e, 0, 3, false, true},
        {"maturity is the value date, AddOnVD 1", m, 1, 2, false, true},
        {"maturity is the value date, AddOnVD 0", m, 0, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Leg leg;
        leg.value = c.value;
        leg.add_on_vd = c.add_on_vd;
        leg.exchange = c.mask;
        leg.rate = 0.0;  // amounts are the exchanges alone
        const std::vector<Flow> got = flows(leg.create());
        // Without this an empty result would pass the rows that expect no exchange, because both
        // amounts start at 0.
        ASSERT_FALSE(got.empty());
        // Zero also stands for a date that is not listed, so a passed exchange may either have
        // lost its row or have kept it with amount 0.
        double at_e = 0.0, at_m = 0.0;
        for (const Flow& f : got) {
            if (f.date == e) at_e = f.amount;
            if (f.date == m) at_m = f.amount;
        }
        EXPECT_EQ(at_e, c.initial ? -1e6 : 0.0);
        EXPECT_EQ(at_m, c.final_ ? 1e6 : 0.0);
    }
}

TEST(CashFlows, PremiumOnACouponDateOrItsOwnDate) {
    Leg base;
    base.exchange = 0;
    const std::vector<Flow> plain = flows(base.create());

    Leg on_coupon = base;
    on_coupon.premium_date = serial(2001, 6, 15);
    on_coupon.premium = 1234.5;
    std::vector<Flow> got = flows(on_coupon.create());
    ASSERT_EQ(got.size(), plain.size());
    // 50,000 + 1,234.5 on the same row. The comparison allows a few units in the last place, as
    // the sum may be formed in another order.
    EXPECT_DOUBLE_EQ(got[1].amount, plain[1].amount + 1234.5);

    // 10 January 2001 lies between the effective date and the first coupon, so the premium must be
    // inserted as the second row, in date order, and not appended at the end.
    Leg own_date = base;
    own_date.premium_date = serial(2001, 1, 10);
    own_date.premium = -99.0;
    got = flows(own_date.create());
    ASSERT_EQ(got.size(), plain.size() + 1);
    EXPECT_EQ(got[1].date, serial(2001, 1, 10));
    EXPECT_EQ(got[1].amount, -99.0);

    Leg passed = base;  // before the value date: dropped
    passed.premium_date = serial(1999, 12, 1);
    passed.premium = 50.0;
    EXPECT_EQ(flows(passed.create()).size(), plain.size());

    Leg zero = base;  // no premium: its date is not read
    // A negative date would be bad input if it were used. With a non-zero premium, a date of 0
    // empties the whole result, as the failure cases below show.
    zero.premium_date = -7.0;
    EXPECT_EQ(flows(zero.create()).size(), plain.size());
}

TEST(CashFlows, FailuresGiveAnEmptyPaddedResult) {
    struct Case {
        const char* name;
        // Held by value, so the cases already stored keep their settings when the working leg is
        // changed for the next one.
        Leg leg;
    };
    std::vector<Case> cases;
    Leg l;
    l.cycle = 5;
    cases.push_back({"coupon cycle 5", l});
    // Back to the defaults, so that each case has one reason to fail.
    l = Leg{};
    l.maturity = 0;
    cases.push_back({"null maturity", l});
    l = Leg{};
    l.premium = 10.0;
    l.premium_date = 0.0;
    cases.push_back({"premium without a date", l});
    l = Leg{};
    l.cpa = 365;
    l.rule = 3;
    // As a schedule alone 2501 dates would fit, since the block holds 5000 values; with an amount
    // beside each date it holds 2500 rows.
    l.maturity = l.effective + 2500;  // 2501 dates: more rows than the block holds
    cases.push_back({"2501 rows", l});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        values_of(c.leg.create(), 2, 0);
    }
}

// 2500 rows of two columns fill the block exactly.
TEST(CashFlows, TwentyFiveHundredRowsFillTheBlock) {
    Leg l;
    l.cpa = 365;
    l.rule = 3;
    l.maturity = l.effective + 2499;
    const NumArray* a = l.create();
    // There is no padding at this size, so the call checks the shape. The last row is number 2499,
    // which puts its date at index 4998 and its amount at 4999.
    values_of(a, 2, 2500);
    EXPECT_EQ(a->values[4998], l.maturity);
    // The last amount is the returned principal plus a single day's accrual, which shows that the
    // final row is complete and not cut off at the block's edge.
    EXPECT_EQ(a->values[4999], 1e6 + QWR_ACCRUED(l.maturity - 1, l.maturity, 0, l.rate, l.nominal, 0, 0, 0, l.cpa));
}

}  // namespace
