// Cash zero curves through QWR_CREATE_ZERO and QWR_CALCZERO: every way the
// first instruments start the curve, the stub deposit, rolls from dates on
// the curve and log-linear placement between them, the rate types, input
// shifts, equal end dates, the row limit of the result block and the
// failures that leave the empty array under the key. Expected factors are
// worked from the money-market growth 1 + r d / B by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using swap_test::curve_rows;
using swap_test::CurveRow;
using swap_test::fresh_key;
using swap_test::table;

namespace {

constexpr double s = 45306;  // spot: Monday 15 January 2024

double g(double rate, double days) { return swap_test::growth360(rate, days); }

struct Expected {
    double date, df;
};

struct StartCase {
    const char* name;
    std::vector<std::vector<double>> points;
    double stub;
    std::vector<Expected> rows;  // in date order
};

// Every start-row case of the build, each followed where it applies by the
// instrument placed from the rows it wrote.
const std::vector<StartCase>& start_cases() {
    static const std::vector<StartCase> cases = {
        {"deposits from spot each add their end date",
         {{s, s + 30, 5.0}, {s, s + 91, 5.2}},
         0.0,
         {{s, 1.0}, {s + 30, 1 / g(5.0, 30)}, {s + 91, 1 / g(5.2, 91)}}},
        {"a stub deposit gives the first start date its factor",
         {{s + 10, s + 101, 5.0}, {s + 101, s + 192, 5.1}},
         0.99,
         {{s, 1.0}, {s + 10, 0.99}, {s + 101, 0.99 / g(5.0, 91)}, {s + 192, 0.99 / g(5.0, 91) / g(5.1, 91)}}},
        {"a stub is not used for an instrument starting on spot",
         {{s, s + 30, 5.0}},
         0.99,
         {{s, 1.0}, {s + 30, 1 / g(5.0, 30)}}},
        {"ending on spot: the start is rolled back from spot",
         {{s - 30, s, 5.0}},
         0.0,
         {{s - 30, g(5.0, 30)}, {s, 1.0}}},
        {"across spot: the rate carried back to the start, then forward to the end",
         {{s - 10, s + 81, 5.0}},
         0.0,
         {{s - 10, g(5.0, 10)}, {s, 1.0}, {s + 81, g(5.0, 10) / g(5.0, 91)}}},
        {"wholly before spot and alone",
         {{s - 40, s - 10, 5.0}},
         0.0,
         {{s - 40, g(5.0, 10) * g(5.0, 30)}, {s - 10, g(5.0, 10)}, {s, 1.0}}},
        {"wholly before spot, the next from spot",
         {{s - 40, s - 10, 5.0}, {s, s + 30, 5.1}},
         0.0,
         {{s - 40, g(5.0, 10) * g(5.0, 30)}, {s - 10, g(5.0, 10)}, {s, 1.0}, {s + 30, 1 / g(5.1, 30)}}},
        {"wholly before spot, linked to spot by the next, which ends after spot",
         {{s - 40, s - 20, 5.0}, {s - 15, s + 20, 5.2}},
         0.0,
         {{s - 40, g(5.2, 15) * g(5.0, 5) * g(5.0, 20)},
          {s - 20, g(5.2, 15) * g(5.0, 5)},
          {s - 15, g(5.2, 15)},
          {s, 1.0},
          {s + 20, g(5.2, 15) / g(5.2, 35)}}},
        {"wholly before spot, the next starting on its end and ending before spot",
         {{s - 40, s - 20, 5.0}, {s - 20, s - 5, 5.2}},
         0.0,
         {{s - 40, g(5.2, 20) * g(5.0, 20)}, {s - 20, g(5.2, 20)}, {s - 5, g(5.2, 20) / g(5.2, 15)}, {s, 1.0}}},
        {"wholly before spot, the next ending on spot",
         {{s - 40, s - 20, 5.0}, {s - 20, s, 5.2}},
         0.0,
         {{s - 40, g(5.2, 20) * g(5.0, 20)}, {s - 20, g(5.2, 20)}, {s, 1.0}}},
        {"an instrument whose start is on the curve adds its end",
         {{s, s + 91, 5.0}, {s + 91, s + 182, 5.1}, {s + 182, s + 273, 5.2}},
         0.0,
         {{s, 1.0},
          {s + 91, 1 / g(5.0, 91)},
          {s + 182, 1 / g(5.0, 91) / g(5.1, 91)},
          {s + 273, 1 / g(5.0, 91) / g(5.1, 91) / g(5.2, 91)}}},
        {"an instrument whose end is on the curve adds its start",
         {{s, s + 182, 5.0}, {s + 91, s + 182, 5.1}},
         0.0,
         {{s, 1.0}, {s + 91, g(5.1, 91) / g(5.0, 182)}, {s + 182, 1 / g(5.0, 182)}}},
    };
    return cases;
}

void expect_rows(const std::vector<CurveRow>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t r = 0; r < want.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(got[r].date, want[r].date);
        EXPECT_NEAR(got[r].df, want[r].df, 1e-15);
    }
}

TEST(CashCurve, EveryWayTheFirstInstrumentsStartTheCurve) {
    for (const StartCase& c : start_cases()) {
        SCOPED_TRACE(c.name);
        const kedo::OwnedArray points = table(c.points);
        expect_rows(curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, c.stub, 0, nullptr, 0)), c.rows);
    }
}

TEST(CashCurve, ZeroYieldsAreContinuousOnActual365AndTheSpotRowTakesItsNeighbours) {
    // Spot first: its yield is the next row's.
    const kedo::OwnedArray deposits = table({{s, s + 30, 5.0}, {s, s + 91, 5.2}});
    const auto rows = curve_rows(QWR_CREATE_ZERO(deposits.get(), s, 360, 0, 0, nullptr, 0));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[1].yield, std::log(g(5.0, 30)) * 365 / 30, 1e-14);
    EXPECT_NEAR(rows[2].yield, std::log(g(5.2, 91)) * 365 / 91, 1e-14);
    EXPECT_EQ(rows[0].yield, rows[1].yield);

    // Spot inside: the straight line between the rows around it.
    const kedo::OwnedArray across = table({{s - 10, s + 81, 5.0}});
    const auto r = curve_rows(QWR_CREATE_ZERO(across.get(), s, 360, 0, 0, nullptr, 0));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_DOUBLE_EQ(r[0].yield, -std::log(r[0].df) * 365 / -10);
    EXPECT_DOUBLE_EQ(r[1].yield, r[0].yield + (10.0 / 91.0) * (r[2].yield - r[0].yield));
}

TEST(CashCurve, LongDepositsCompoundAnnuallyWithASimpleStub) {
    // 400 days: one whole year of 365 days, then 35 days simple, each on the
    // 360-day basis.
    const kedo::OwnedArray deposit = table({{s, s + 400, 5.0}});
    const auto rows = curve_rows(QWR_CREATE_ZERO(deposit.get(), s, 360, 0, 0, nullptr, 0));
    ASSERT_EQ(rows.size(), 2u);
    const double growth = (1 + 0.05 * 365 / 360) * (1 + 0.05 * (400.0 / 365 - 1) * 365 / 360);
    EXPECT_NEAR(rows[1].df, 1 / growth, 1e-15);
    // 370 days is still simple.
    const kedo::OwnedArray year = table({{s, s + 370, 5.0}});
    EXPECT_NEAR(curve_rows(QWR_CREATE_ZERO(year.get(), s, 360, 0, 0, nullptr, 0))[1].df, 1 / g(5.0, 370), 1e-15);
}

TEST(CashCurve, RateTypes) {
    struct Case {
        const char* name;
        int16_t type;
        double quote;
        double df;  // at s + 90
    };
    const Case cases[] = {
        {"money-market rate in percent", 0, 5.0, 1 / g(5.0, 90)},
        {"futures price 95 is 5 percent", 1, 95.0, 1 / g(5.0, 90)},
        {"bill price in percent is the factor", 2, 98.5, 0.985},
        {"growth factor in percent divides", 3, 101.25, 1 / 1.0125},
        {"a growth factor of 0 gives a factor of 0, not an infinity", 3, 0.0, 0.0},
        {"an unknown type gives 0", 7, 5.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kedo::OwnedArray points = table({{s, s + 90, c.quote}});
        const auto rows = curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, 0, c.type, nullptr, 0));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_NEAR(rows[1].df, c.df, 1e-15);
        EXPECT_TRUE(std::isfinite(rows[1].yield));
        if (c.df == 0.0) {
            EXPECT_EQ(rows[1].yield, 0.0);
        }
    }
    // The day basis divides the rate: 365 gives less discounting than 360.
    const kedo::OwnedArray points = table({{s, s + 90, 5.0}});
    EXPECT_NEAR(curve_rows(QWR_CREATE_ZERO(points.get(), s, 365, 0, 0, nullptr, 0))[1].df,
                1 / (1 + 0.05 * 90 / 365), 1e-15);
}

// A futures strip from a stub: the contract starting between two curve
// dates is placed from the end nearer to one (its start, 2 days after a
// curve date, against its end 8 days after the last) by log-linear
// interpolation, and the other end is rolled from it.
TEST(CashCurve, AnInstrumentBetweenCurveDatesIsPlacedFromItsNearerEnd) {
    const double a = s + 10;
    const kedo::OwnedArray futures = table({{a, a + 91, 95.0}, {a + 91, a + 182, 94.9}, {a + 93, a + 190, 94.8}});
    const auto rows = curve_rows(QWR_CREATE_ZERO(futures.get(), s, 360, 0.998, 1, nullptr, 0));
    ASSERT_EQ(rows.size(), 6u);
    const double df91 = 0.998 / g(5.0, 91);
    const double df182 = df91 / g(5.1, 91);
    const double w = 89.0 / 91.0;  // weight of the lower row at a + 93
    const double df93 = std::pow(df182, 1 - w) * std::pow(df91, w);
    expect_rows(rows, {{s, 1.0}, {a, 0.998}, {a + 91, df91}, {a + 93, df93}, {a + 182, df182}, {a + 190, df93 / g(5.2, 97)}});

    // Ends at equal distance (31 days from a + 91): the end is interpolated,
    // here beyond the last row along the last segment.
    const kedo::OwnedArray tie = table({{a, a + 91, 95.0}, {a + 60, a + 122, 94.9}});
    const auto t = curve_rows(QWR_CREATE_ZERO(tie.get(), s, 360, 0.998, 1, nullptr, 0));
    ASSERT_EQ(t.size(), 5u);
    const double w_end = (91.0 - 122.0) / 91.0;  // the lower row's weight at a + 122, outside [a, a + 91]
    const double df_end = std::pow(df91, 1 - w_end) * std::pow(0.998, w_end);
    EXPECT_EQ(t[4].date, a + 122);
    EXPECT_NEAR(t[4].df, df_end, 1e-15);
    EXPECT_EQ(t[2].date, a + 60);
    EXPECT_NEAR(t[2].df, df_end * g(5.1, 62), 1e-15);
}

TEST(CashCurve, BlankRowsAndRowsOfNoLengthContributeNothing) {
    const kedo::OwnedArray points =
        table({{0, 0, 0}, {s, s + 30, 5.0}, {0, s + 60, 5.0}, {s + 45, s + 45, 4.0}, {s, s + 91, 5.2}, {0, 0, 0}});
    expect_rows(curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, nullptr, 0)),
                {{s, 1.0}, {s + 30, 1 / g(5.0, 30)}, {s + 91, 1 / g(5.2, 91)}});
    // Dates are whole days; no instrument at all leaves the spot row.
    const kedo::OwnedArray fractions = table({{s + 0.7, s + 30.9, 5.0}});
    EXPECT_EQ(curve_rows(QWR_CREATE_ZERO(fractions.get(), s + 0.5, 360, 0, 0, nullptr, 0))[1].date, s + 30);
    const kedo::OwnedArray blank = table({{0, 0, 0}, {s, s, 5}});
    const auto single = curve_rows(QWR_CREATE_ZERO(blank.get(), s + 0.5, 360, 0, 0, nullptr, 0));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].date, s);
    EXPECT_EQ(single[0].df, 1.0);
    EXPECT_EQ(single[0].yield, 0.0);
}

TEST(CashCurve, InputShiftsMoveTheQuotes) {
    // Row 2 is blank and still counts for the per-row shifts.
    const kedo::OwnedArray points = table({{s, s + 30, 5.0}, {0, 0, 0}, {s, s + 91, 5.2}});
    const kedo::ScalarArray every(0.25);
    expect_rows(curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, every.get(), 0)),
                {{s, 1.0}, {s + 30, 1 / g(5.25, 30)}, {s + 91, 1 / g(5.45, 91)}});
    const kedo::OwnedArray per_row = table({{0.1}, {9.0}, {-0.2}});
    expect_rows(curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, per_row.get(), 0)),
                {{s, 1.0}, {s + 30, 1 / g(5.1, 30)}, {s + 91, 1 / g(5.0, 91)}});
    // Shifts in a row, read in row-major order; rows beyond them get 0.
    const kedo::OwnedArray short_list = table({{0.1}, {9.0}});
    const kedo::OwnedArray across = table({{0.1, 9.0}});
    for (const kedo::NumArray* shifts : {short_list.get(), across.get()}) {
        expect_rows(curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, shifts, 0)),
                    {{s, 1.0}, {s + 30, 1 / g(5.1, 30)}, {s + 91, 1 / g(5.2, 91)}});
    }
}

TEST(CashCurve, TwoInstrumentsEndingOnOneDateGiveTwoRowsMovedApart) {
    const kedo::OwnedArray points = table({{s, s + 30, 5.0}, {s, s + 30, 5.1}, {s, s + 30, 5.2}});
    const auto rows = curve_rows(QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, nullptr, 0));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].date, s + 30);
    EXPECT_EQ(rows[2].date, s + 30 + 0.00001);
    EXPECT_EQ(rows[3].date, s + 30 + 0.00001 + 0.00001);
    EXPECT_NEAR(rows[1].df, 1 / g(5.0, 30), 1e-15);  // in input order
    EXPECT_NEAR(rows[2].df, 1 / g(5.1, 30), 1e-15);
    EXPECT_NEAR(rows[3].df, 1 / g(5.2, 30), 1e-15);
}

// Deposits from spot (one row each) and one instrument placed between them
// (two rows): a curve may have 1666 rows, 4998 values of the 5000-value
// result block, and no more.
TEST(CashCurve, TheRowLimitCountsTheRowsAnInstrumentAdds) {
    auto points = [](std::size_t deposits, bool placed) {
        std::vector<std::vector<double>> rows;
        for (std::size_t i = 0; i < deposits; ++i) rows.push_back({s, s + 2.0 * static_cast<double>(i + 1), 5.0});
        if (placed) rows.push_back({s + 3, s + 31, 5.0});  // neither end on the curve
        return table(rows);
    };
    struct Case {
        const char* name;
        std::size_t deposits;
        bool placed;
        std::size_t rows;  // 0: the build fails
    };
    const Case cases[] = {
        {"1665 deposits fill 1666 rows", 1665, false, 1666},
        {"a 1666th deposit does not fit", 1666, false, 0},
        {"1663 deposits and two placed rows fill 1666 rows", 1663, true, 1666},
        {"1664 deposits leave room for one row, not the two placed", 1664, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kedo::OwnedArray p = points(c.deposits, c.placed);
        const int32_t key = fresh_key();
        const kedo::NumArray* result = QWR_CREATE_ZERO(p.get(), s, 360, 0, 0, nullptr, key);
        const kedo::ScalarArray stored(key), date(s + 10);
        if (c.rows == 0) {
            EXPECT_EQ(curve_rows(result).size(), 0u);
            EXPECT_EQ(QWR_CALC_DF(date.get(), stored.get(), 0, 1)->rows, 0u);  // the key holds the empty array
            continue;
        }
        ASSERT_EQ(result->rows, c.rows);
        EXPECT_EQ(result->columns, 3u);
        for (std::size_t r = 1; r < c.rows; ++r) ASSERT_GT(result->values[3 * r], result->values[3 * (r - 1)]);
        EXPECT_EQ(QWR_CALC_DF(date.get(), stored.get(), 0, 1)->rows, 1u);  // the curve is read from the store
    }
}

TEST(CashCurve, FailedBuildsGiveNoRowsAndLeaveTheEmptyArrayUnderTheKey) {
    const kedo::OwnedArray good = table({{s, s + 30, 5.0}});
    const kedo::OwnedArray wide = table({{s, s + 30, 5.0, 1.0}});
    // A futures strip after spot with no stub and nothing covering its start.
    const kedo::OwnedArray strip = table({{s + 10, s + 101, 95.0}});
    // A growth factor of 0 on the curve, and a date placed from it by a
    // negative power: the factor would be infinite.
    const kedo::OwnedArray through_zero = table({{s, s + 30, 0.0}, {s - 20, s - 10, 101.0}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        const kedo::NumArray* points;
        double spot, basis;
        int16_t type;
    };
    const Case cases[] = {
        {"missing points", nullptr, s, 360, 0},
        {"points of 4 columns", wide.get(), s, 360, 0},
        {"a day basis below 1", good.get(), s, 0.5, 0},
        {"a day basis of 0", good.get(), s, 0, 0},
        {"a negative day basis", good.get(), s, -360, 0},
        {"a day basis that is not a number", good.get(), s, nan, 0},
        {"a spot date that is not a number", good.get(), nan, 360, 0},
        {"a strip after spot without a stub", strip.get(), s, 360, 1},
        {"a factor placed through a zero factor", through_zero.get(), s, 360, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t key = fresh_key();
        // The key first holds a good curve, which the failure replaces.
        QWR_CREATE_ZERO(good.get(), s, 360, 0, 0, nullptr, key);
        const kedo::NumArray* result = QWR_CREATE_ZERO(c.points, c.spot, c.basis, 0, c.type, nullptr, key);
        EXPECT_EQ(result->rows, 120u);
        EXPECT_EQ(result->columns, 3u);
        EXPECT_EQ(curve_rows(result).size(), 0u);
        const kedo::ScalarArray stored(key);
        EXPECT_EQ(QWR_CALC_FRA(s, s + 30, 360, stored.get(), 0, 1), 0.0);
    }
}

TEST(CashCurve, InstrumentsInAnyOrderGiveTheCurveInDateOrder) {
    const kedo::OwnedArray sorted = table({{s, s + 30, 5.0}, {s, s + 91, 5.2}, {s + 91, s + 182, 5.3}});
    const kedo::OwnedArray shuffled = table({{s, s + 91, 5.2}, {s + 91, s + 182, 5.3}, {s, s + 30, 5.0}});
    const auto a = curve_rows(QWR_CREATE_ZERO(sorted.get(), s, 360, 0, 0, nullptr, 0));
    const auto b = curve_rows(QWR_CREATE_ZERO(shuffled.get(), s, 360, 0, 0, nullptr, 0));
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(b[r].date, a[r].date);
        EXPECT_EQ(b[r].df, a[r].df);
    }
}

TEST(CashCurve, TheCompatibilityCallIsTheSameBuild) {
    const kedo::OwnedArray points = table({{s, s + 30, 5.0}, {s, s + 91, 5.2}});
    const kedo::NumArray* a = QWR_CALCZERO(points.get(), s, 360, 0, 0);
    const auto rows = curve_rows(a);
    const kedo::NumArray* b = QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, nullptr, 0);
    const auto again = curve_rows(b);
    ASSERT_EQ(rows.size(), again.size());
    for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].df, again[r].df);
}

}  // namespace
