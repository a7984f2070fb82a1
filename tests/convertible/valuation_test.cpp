// Convertible valuation through QVR_CONVERTIBLE_OPTION: the limits that pin
// the model (no conversion value, conversion at once, no volatility), what
// call and put schedules do, conversion at maturity, the notice period, the
// argument rules (flat yield, share price and volatility in bond currency,
// dividends, the conversion schedule, steps), and bad input.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "convertible/qvr_api.h"
#include "frame/error_value.h"

namespace {

using qvr::Array;
using qvr::Convertible;

constexpr double error_value = -99999999.9;
bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(error_value); }

// The tree measures time in years of 365 days: the base bond's 1827 days
// leave 0.011 of a coupon period to the first coupon on the tree's grid.
double base_accrued(const Convertible& c) {
    const double periods = (c.mat_date - c.value_date) / 365.0 * c.cpa;
    return (1.0 - (periods - std::floor(periods))) * 4.0 / c.cpa;
}

// The base bond's flat 5% compounded twice a year, as the tree takes it.
const double base_rate = 2 * std::log(1.025);

// The clean straight bond off a flat continuous rate, on the tree's grid.
double clean_bond(const Convertible& c, double rate) {
    const double years = (c.mat_date - c.value_date) / 365.0;
    const double periods = years * c.cpa;
    const int n = static_cast<int>(std::floor(periods));
    double pv = 100.0 * std::exp(-rate * years);
    for (int k = 0; k <= n; ++k) pv += 4.0 / c.cpa * std::exp(-rate * (years - static_cast<double>(k) / c.cpa));
    return pv - base_accrued(c);
}

TEST(ConvertibleLimits, WithoutConversionValueThePriceIsTheStraightBond) {
    Convertible c;
    c.conv_sch = Array::scalar(1e-12);
    const std::vector<double> v = c.values("PSECV");
    EXPECT_NEAR(v[0], v[1], 1e-9);
    EXPECT_NEAR(v[1], clean_bond(c, base_rate), 1e-9 * 100);
    EXPECT_NEAR(v[2], 0.0, 1e-9);  // E
    EXPECT_EQ(v[3], v[1]);         // no calls or puts: C = S
    EXPECT_NEAR(v[4], 0.0, 1e-9);  // V
    // No schedule at all: no conversion, not even a tiny one.
    c.conv_sch = Array();
    EXPECT_EQ(c.value("P"), c.value("S"));
}

TEST(ConvertibleLimits, WithAHugeRatioAndDividendsAboveTheCouponsItIsParityLessAccrued) {
    Convertible c;
    c.conv_sch = Array::scalar(1000);
    c.div = 0.03;  // 3% of 45,000 of shares outearns 4 of coupons: convert at once
    for (int16_t steps : {-40, 40}) {
        SCOPED_TRACE(steps);
        c.steps = steps;
        const std::vector<double> v = c.values("PTA");
        EXPECT_EQ(v[1], 1000 * 45.0);
        EXPECT_NEAR(v[0], v[1] - base_accrued(c), 1e-9 * v[1]);
    }
    // A zero coupon without dividends is parity whenever converted; with a
    // volatile short rate, converting early also escapes the rate's moves,
    // which the European option's deterministic rate leaves out.
    c.div = 0;
    c.cpa = 0;
    c.cpn = Array::scalar(0);
    c.yld_vol = 0;
    EXPECT_NEAR(c.value("P"), 45000.0, 1e-12 * 45000);
    c.yld_vol = 0.1;
    EXPECT_NEAR(c.value("P"), 45000.0, 2e-5 * 45000);
}

TEST(ConvertibleLimits, WithoutVolatilityAZeroCouponIsTheLargerOfBondAndConversion) {
    struct Case {
        double share_px, div;
    };
    const Case cases[] = {{30, 0}, {45, 0}, {60, 0}, {30, 0.03}, {45, 0.03}, {60, 0.03}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.share_px << " " << k.div);
        Convertible c;
        c.cpa = 0;
        c.cpn = Array::scalar(0);
        c.yld_vol = 0;
        c.share_vol = Array::scalar(0);
        c.share_px = k.share_px;
        c.div = k.div;
        const double bond = 100 * std::exp(-0.05 * (c.mat_date - c.value_date) / 365);
        const std::vector<double> v = c.values("PST");
        EXPECT_NEAR(v[1], bond, 1e-9);
        EXPECT_NEAR(v[0], std::max(bond, v[2]), 1e-9);
    }
}

// A put schedule never lowers the value and a call schedule never raises
// it, with or without a trigger or averaging; the calls with an extra floor
// are worth at least the plain calls.
TEST(ConvertibleLimits, PutsNeverLowerAndCallsNeverRaiseTheValue) {
    struct Case {
        const char* what;
        Array rows;
        bool put;
    };
    const Case cases[] = {
        {"a put at par in 2 years", Array(1, 4, {100, 46037, 0, 0}), true},
        {"puts at 104 and 106", Array(2, 4, {104, 46037, 0, 0, 106, 46767, 0, 0}), true},
        {"a put above parity's reach", Array(1, 4, {140, 46402, 0, 0}), true},
        {"calls from 103 down", Array(3, 4, {103, 46037, 1, 0, 102, 46402, 1, 0, 101, 46767, 1, 0}), false},
        {"soft calls at 130", Array(2, 4, {103, 46037, 1, 130, 102, 46402, 1, 130}), false},
        {"a call at 90", Array(1, 4, {90, 46037, 1, 0}), false},
        {"rows without a trigger column", Array(2, 3, {103, 46037, 1, 102, 46402, 1}), false},
    };
    for (const double share_px : {30.0, 45.0, 60.0}) {
        for (const int16_t steps : {-30, 30}) {
            for (const Case& k : cases) {
                SCOPED_TRACE(testing::Message() << k.what << ", share " << share_px << ", steps " << steps);
                Convertible c;
                c.steps = steps;
                c.share_px = share_px;
                const double plain = c.value("P");
                c.call_put = Array(1, 1, {0});
                ASSERT_EQ(c.value("P"), plain);  // fewer than 3 columns: no rows
                Convertible d;
                d.steps = steps;
                d.share_px = share_px;
                d.call_put = k.rows;
                const std::vector<double> v = d.values("PCS");
                if (k.put) {
                    EXPECT_GE(v[0], plain - 1e-9);
                    EXPECT_GE(v[1], v[2] - 1e-9);
                } else {
                    EXPECT_LE(v[0], plain + 1e-9);
                    EXPECT_LE(v[1], v[2] + 1e-9);
                }
            }
            Convertible plain_calls, floored;
            plain_calls.steps = floored.steps = steps;
            plain_calls.share_px = floored.share_px = share_px;
            plain_calls.call_put = Array(2, 4, {103, 46037, 1, 120, 102, 46402, 1, 0});
            floored.call_put = Array(2, 4, {103, 46037, 2, 120, 102, 46402, 2, 0});
            EXPECT_GE(floored.value("P"), plain_calls.value("P") - 1e-9);
        }
    }
}

TEST(ConvertibleTree, AConversionAtMaturityIsWorthTheEuropeanOptionInOrOutOfTheMoney) {
    // Convertible on the maturity date alone: the tree adds nothing to the
    // straight bond and the European conversion option, deep in the money
    // as much as at it.
    for (const double share_px : {45.0, 120.0, 400.0}) {
        for (const int16_t steps : {-40, 40}) {
            SCOPED_TRACE(testing::Message() << share_px << " " << steps);
            Convertible c;
            c.steps = steps;
            c.share_px = share_px;
            c.conv_sch = Array(1, 3, {c.mat_date - 1, c.mat_date + 1, 2});
            const std::vector<double> v = c.values("PSEr");
            EXPECT_EQ(v[3], 2.0);
            EXPECT_NEAR(v[0], v[1] + v[2], 1e-9 * v[0]);
            if (share_px == 400.0) {
                EXPECT_GT(v[2], 2 * 400 - 100 - 1e-9);  // q S0 - K at least
            }
        }
    }
}

TEST(ConvertibleTree, ANoticePeriodIsWorthNothingOnLevelsWithoutConversion) {
    Convertible c;
    // Convertible until 16 December 2025 and from 21 April 2027; called in
    // between, where the notice period gives no conversion.
    c.conv_sch = Array(2, 3, {45306, 46007, 2, 46498, 47133, 2});
    c.call_put = Array(2, 4, {101, 46200, 1, 0, 100.5, 46300, 1, 0});
    c.call_notice = 30;
    const double with_notice = c.value("P");
    EXPECT_FALSE(is_error(with_notice));
    c.call_notice = 0;
    EXPECT_EQ(c.value("P"), with_notice);
    // Where the calls meet conversion the notice period is worth something.
    c.conv_sch = Array::scalar(2);
    const double short_notice = c.value("P");
    c.call_notice = 30;
    EXPECT_GT(c.value("P"), short_notice);
}

TEST(ConvertibleArguments, AFlatYieldCompoundedCpaTimesAYearIsUsedAsItsContinuousRate) {
    // 6% compounded twice a year against a dated curve flat at 2 ln(1.03)
    // continuously from the value date.
    Convertible flat;
    flat.curve = Array::scalar(0.06);
    const double r = 2 * std::log(1.03);
    std::vector<double> rows;
    for (double d : {0.0, 365.0, 730.0, 1095.0, 1461.0, 1827.0, 2200.0})
        rows.insert(rows.end(), {flat.value_date + d, std::exp(-r * d / 365), r});
    Convertible dated = flat;
    dated.curve = Array(7, 3, rows);
    const std::vector<double> a = flat.values("PSE"), b = dated.values("PSE");
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * 100) << i;
    // Without coupons the yield is taken as continuous already: 6% is the
    // curve flat at 6% continuously.
    flat.cpa = 0;
    Convertible continuous = dated;
    rows.clear();
    for (double d : {0.0, 365.0, 730.0, 1095.0, 1461.0, 1827.0, 2200.0})
        rows.insert(rows.end(), {flat.value_date + d, std::exp(-0.06 * d / 365), 0.06});
    continuous.curve = Array(7, 3, rows);
    continuous.cpa = 0;
    EXPECT_NEAR(flat.value("S"), continuous.value("S"), 1e-9 * 100);
}

TEST(ConvertibleArguments, TheShareIsValuedInBondCurrency) {
    Convertible local;
    local.share_vol = Array::scalar(std::sqrt(0.3 * 0.3 + 0.1 * 0.1 - 2 * 0.5 * 0.3 * 0.1));
    local.pv_divs = Array(1, 2, {1.0, 1.5});
    local.d_times = Array(1, 2, {45700, 46400});
    Convertible foreign = local;
    // The share quoted at 90 in a currency worth half the bond's, with the
    // FX rate's volatility and correlation, and dividends in that currency.
    foreign.share_px = 90;
    foreign.fx = 2;
    foreign.share_vol = Array::scalar(0.3);
    foreign.fx_vol = 0.1;
    foreign.fx_corr = 0.5;
    foreign.pv_divs = Array(1, 2, {2.0, 3.0});
    const std::vector<double> a = local.values("PTE"), b = foreign.values("PTE");
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-12 * a[i]) << i;
    // When the radicand is not positive the share's own volatility is used.
    Convertible plain;
    Convertible hedged = plain;
    hedged.fx_vol = 0.3;
    hedged.fx_corr = 1.0;
    EXPECT_EQ(hedged.value("P"), plain.value("P"));
    // FX not positive is taken as 1.
    Convertible unit = plain;
    unit.fx = 0;
    EXPECT_EQ(unit.value("P"), plain.value("P"));
}

TEST(ConvertibleArguments, DividendsInTheLifeLowerTheValueAndOthersDoNothing) {
    Convertible none;
    const double plain = none.value("P");
    struct Case {
        const char* what;
        double date;
        bool matters;
    };
    const Case cases[] = {
        {"in the life", 46000, true}, {"on the maturity date", 47133, true}, {"on the value date", 45306, false},
        {"before it", 45000, false},  {"after maturity", 47500, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Convertible c;
        c.pv_divs = Array::scalar(2.0);
        c.d_times = Array::scalar(k.date);
        const double p = c.value("P");
        if (k.matters) {
            EXPECT_LT(p, plain);
        } else {
            EXPECT_EQ(p, plain);
        }
    }
    // Values and dates of different sizes: nothing can be valued.
    Convertible unpaired;
    unpaired.pv_divs = Array(1, 2, {1, 1});
    unpaired.d_times = Array::scalar(46000);
    for (double x : unpaired.values("PSETR")) EXPECT_TRUE(is_error(x));
    unpaired.d_times = Array();
    EXPECT_TRUE(is_error(unpaired.value("P")));
}

TEST(ConvertibleArguments, TheConversionScheduleGivesThePriceOfItsFirstRowMeetingTheLevel) {
    // A share at 60 paying 8% makes early conversion worth having.
    Convertible single;  // a ratio of 2: a price of 50
    single.share_px = 60;
    single.div = 0.08;
    const double always = single.value("P");
    struct Case {
        const char* what;
        Array schedule;
        double expected;  // the price with a single ratio of this, or NaN when only ordered against it
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"a ratio over the life", Array(1, 3, {45306, 47133, 2}), 2},
        {"a nominal over shares", Array(1, 4, {45306, 47133, 100, 2}), 2},
        {"c3 of 0 reads c2 as a ratio", Array(1, 4, {45306, 47133, 2, 0}), 2},
        {"plus c4 of 0", Array(1, 5, {45306, 47133, 100, 2, 0}), 2},
        {"plus c4 of 50: a price of 100", Array(1, 5, {45306, 47133, 100, 2, 50}), 1},
        {"a negative ratio", Array::scalar(-2), 0},
        {"the first row wins", Array(2, 3, {45306, 47133, 2, 45306, 47133, 4}), 2},
        {"a reset row has no conversion value", Array(1, 5, {45306, 47133, 0, 40, 60}), 0},
        {"a later start is worth less", Array(1, 3, {46037, 47133, 2}), nan},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Convertible c;
        c.share_px = 60;
        c.div = 0.08;
        c.conv_sch = k.schedule;
        const double p = c.value("P");
        if (std::isnan(k.expected)) {
            EXPECT_LT(p, always);
            EXPECT_GT(p, c.value("S"));
            continue;
        }
        Convertible ratio;
        ratio.share_px = 60;
        ratio.div = 0.08;
        ratio.conv_sch = k.expected == 0 ? Array() : Array::scalar(k.expected);
        EXPECT_NEAR(p, ratio.value("P"), 1e-12 * p);
    }
}

TEST(ConvertibleArguments, PositiveStepsAverageNAndNPlusOneStepsNegativeOnesDoNot) {
    Convertible c;
    c.call_put = Array(1, 4, {102, 46402, 1, 0});
    c.steps = -40;
    const std::vector<double> n40 = c.values("PSE");
    c.steps = -41;
    const double v41 = c.value("P") - c.value("S") - c.value("E");
    c.steps = 40;
    const std::vector<double> avg = c.values("PSE");
    EXPECT_EQ(avg[1], n40[1]);
    EXPECT_EQ(avg[2], n40[2]);
    EXPECT_NEAR(avg[0], n40[1] + n40[2] + ((n40[0] - n40[1] - n40[2]) + v41) / 2, 1e-10);
    // Steps of 0 or 1 are a single step, and not averaged from 0.
    c.steps = 0;
    const double zero = c.value("P");
    c.steps = -1;
    EXPECT_EQ(zero, c.value("P"));
    EXPECT_FALSE(is_error(zero));
}

TEST(ConvertibleBadInput, MissingArraysAreZeroAndBadFiguresGiveTheErrorValue) {
    Convertible zero;
    zero.cpn = Array::scalar(0);
    zero.curve = Array::scalar(0);
    zero.call_put = Array::scalar(0);
    Convertible missing = zero;
    missing.cpn = Array();
    missing.curve = Array();
    missing.call_put = Array();
    EXPECT_EQ(missing.value("P"), zero.value("P"));
    EXPECT_FALSE(is_error(missing.value("P")));

    struct Case {
        const char* what;
        void (*change)(Convertible&);
    };
    const Case cases[] = {
        {"maturity on the value date", [](Convertible& c) { c.mat_date = c.value_date; }},
        {"maturity before it", [](Convertible& c) { c.mat_date = c.value_date - 100; }},
        {"no value date", [](Convertible& c) { c.value_date = std::nan(""); }},
        {"an infinite share price", [](Convertible& c) { c.share_px = INFINITY; }},
        {"no mean reversion figure", [](Convertible& c) { c.mean_rev = std::nan(""); }},
        {"a curve read by no known column",
         [](Convertible& c) {
             c.curve = Array(2, 3, {45306, 1, 0.05, 47500, 0.77, 0.05});
             c.kind = 3;
         }},
        {"more steps than a tree may have", [](Convertible& c) { c.steps = 32767; }},
        {"as many, without mean reversion",
         [](Convertible& c) {
             c.steps = -32768;
             c.mean_rev = 0;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Convertible c;
        k.change(c);
        const auto start = std::chrono::steady_clock::now();
        for (double x : c.values("PTmK")) EXPECT_TRUE(is_error(x)) << x;
        // Refused, not worked through.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    }
}

TEST(ConvertibleBadInput, CallPutDatesOutOfOrderGiveTheErrorBlock) {
    const Array unordered[] = {
        Array(2, 4, {102, 46402, 1, 0, 103, 46037, 1, 0}),
        Array(3, 3, {103, 46037, 1, 102, 46767, 1, 101, 46402, 1}),
        Array(1, 3, {103, std::nan(""), 1}),
    };
    for (const Array& rows : unordered) {
        Convertible c;
        c.call_put = rows;
        const NumArray* r = c.call("PST");
        ASSERT_EQ(r->rows, 1);
        ASSERT_EQ(r->columns, 1);
        EXPECT_TRUE(is_error(r->values[0]));
        EXPECT_EQ(c.call("P"), r);  // the add-in's one error block
    }
    // Equal dates are in order; dates in a 2-column array are never read.
    Convertible c;
    c.call_put = Array(2, 4, {102, 46402, 1, 0, 103, 46402, 1, 0});
    EXPECT_FALSE(is_error(c.value("P")));
    c.call_put = Array(2, 2, {102, 46402, 103, 46037});
    EXPECT_FALSE(is_error(c.value("P")));
}

}  // namespace
