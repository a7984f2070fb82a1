// Implied volatility and implied strike through the exported functions: round
// trips against the pricing functions, the reading of the tolerance argument,
// the default tolerance setting, the damping of the strike search and the
// failures of both searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using kedo::ERROR_VALUE;
using kedo::is_error;

constexpr double rate = 0.05;
constexpr double div_rate = 0.02;
constexpr double expiry = 1.0;
constexpr double default_fraction = 0.005;  // the 0.5 % default
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double price(double spot, double strike, double vol, int16_t cls, int16_t model) {
    return QPR_PRICE(rate, spot, strike, vol, expiry, div_rate, cls, model);
}

double implied_vol(double spot, double strike, double target, int16_t cls, int16_t model, double tolerance) {
    return QPR_IMPLIEDVOL(rate, spot, strike, target, expiry, div_rate, cls, model, tolerance);
}

// ---------------------------------------------------------------------------
// Implied volatility round trips: price at sigma, solve, reprice.

struct RoundTrip {
    int16_t model;
    double spot;
    double strike;
    double vol;  // price units for models 9 and 11
};

// Near, deep in and deep out of the money for every model; models 6 and 7 are
// quoted as 100 minus a rate.
constexpr RoundTrip round_trips[] = {
    {0, 100, 100, 0.25}, {0, 100, 40, 0.25},  {0, 100, 250, 0.25}, {1, 100, 100, 0.3},  {1, 100, 40, 0.3},
    {1, 100, 250, 0.3},  {2, 100, 100, 0.25}, {2, 100, 55, 0.25},  {2, 100, 180, 0.25}, {3, 100, 100, 0.3},
    {3, 100, 60, 0.3},   {3, 100, 170, 0.3},  {4, 100, 100, 0.2},  {4, 100, 150, 0.2},  {5, 100, 100, 0.3},
    {5, 100, 150, 0.3},  {6, 95, 94, 0.4},    {6, 95, 97.5, 0.4},  {6, 95, 92, 0.4},    {7, 95, 95, 0.4},
    {7, 95, 97, 0.4},    {7, 95, 92.5, 0.4},  {8, 100, 100, 0.25}, {8, 100, 50, 0.25},  {8, 100, 160, 0.25},
    {9, 100, 100, 5},    {9, 100, 80, 5},     {9, 100, 115, 5},    {10, 100, 100, 0.2}, {10, 100, 70, 0.2},
    {10, 100, 135, 0.2}, {11, 100, 100, 5},   {11, 100, 85, 5},    {11, 100, 112, 5},
};

TEST(ImpliedVolatility, RepricesWithinTheDefaultToleranceForEveryModelAndClass) {
    for (const RoundTrip& c : round_trips) {
        for (int16_t cls : {int16_t{0}, int16_t{1}}) {
            const double target = price(c.spot, c.strike, c.vol, cls, c.model);
            ASSERT_FALSE(is_error(target));
            const double sigma = implied_vol(c.spot, c.strike, target, cls, c.model, 0);
            ASSERT_FALSE(is_error(sigma)) << "model " << c.model << " K " << c.strike << " class " << cls;
            const double repriced = price(c.spot, c.strike, sigma, cls, c.model);
            EXPECT_LE(std::fabs(repriced - target), target * default_fraction)
                << "model " << c.model << " K " << c.strike << " class " << cls << " sigma " << sigma;
        }
    }
}

// Near the money the price pins the volatility down: the search finds the
// volatility the price was made with.
TEST(ImpliedVolatility, RecoversTheVolatilityNearTheMoney) {
    for (int16_t model : {0, 1, 2, 3, 8, 10}) {
        const double target = price(100, 100, 0.25, 1, model);
        EXPECT_NEAR(implied_vol(100, 100, target, 1, model, 0.01), 0.25, 0.0025) << "model " << model;
    }
    const double absolute = price(100, 100, 5, 0, 9);
    EXPECT_NEAR(implied_vol(100, 100, absolute, 0, 9, 0.01), 5, 0.05);
}

TEST(ImpliedVolatility, DatedAndDividendFacesRoundTrip) {
    // Dated inputs: today 36000, a year to expiry, a cash dividend present-valued
    // on the rate curve half-way, and a rate term structure.
    kedo::FixedArray<4> rate_curve(2, 2);
    rate_curve[0] = 0.5;
    rate_curve[1] = 0.04;
    rate_curve[2] = 1.0;
    rate_curve[3] = 0.05;
    const kedo::ScalarArray q(0.01), amount(2.0), date(36182.5), vol(0.3);
    for (int16_t model : {0, 1}) {
        for (int16_t cls : {0, 1}) {
            const double target = QPR_XPRICE(rate_curve.get(), 100, 105, vol.get(), 36365, q.get(), cls, model,
                                             amount.get(), date.get(), nullptr, 0, 0, 1, 36000, 0, 0);
            const double sigma = QPR_XIMPLIEDVOL(rate_curve.get(), 100, 105, target, 36365, q.get(), cls, model,
                                                 amount.get(), date.get(), nullptr, 0, 0, 1, 36000, 0, 0, 0);
            ASSERT_FALSE(is_error(sigma)) << "model " << model << " class " << cls;
            const kedo::ScalarArray found(sigma);
            const double repriced = QPR_XPRICE(rate_curve.get(), 100, 105, found.get(), 36365, q.get(), cls, model,
                                               amount.get(), date.get(), nullptr, 0, 0, 1, 36000, 0, 0);
            EXPECT_LE(std::fabs(repriced - target), target * default_fraction);
            EXPECT_NEAR(sigma, 0.3, 0.01);
        }
    }
    // Dividends given as amounts and times in years.
    const kedo::ScalarArray amount_d(3.0), time_d(0.4);
    for (int16_t model : {0, 1, 8}) {
        const double target = QPR_DPRICE(rate, 100, 95, 0.22, expiry, div_rate, 0, model, amount_d.get(), time_d.get());
        const double sigma =
            QPR_DIMPLIEDVOL(rate, 100, 95, target, expiry, div_rate, 0, model, amount_d.get(), time_d.get(), 0);
        ASSERT_FALSE(is_error(sigma)) << "model " << model;
        const double repriced = QPR_DPRICE(rate, 100, 95, sigma, expiry, div_rate, 0, model, amount_d.get(), time_d.get());
        EXPECT_LE(std::fabs(repriced - target), target * default_fraction) << "model " << model;
    }
}

// ---------------------------------------------------------------------------
// Tolerance argument: 0.1 and above is percent, below 0.1 a fraction, 0 or
// less the default. The search starts at 0.14, so a target whose relative
// distance from the 0.14 value is inside the tolerance returns 0.14 itself,
// and one just outside does not.

struct ToleranceCase {
    double argument;
    double fraction;  // the tolerance the argument means
};

constexpr ToleranceCase tolerance_cases[] = {
    {0.05, 0.05},  // 5 %
    {0.5, 0.005},  // 0.5 %
    {0.1, 0.001},  // 0.1 %
    {2.0, 0.02},   // 2 %
    {0.0, default_fraction},
    {-3.0, default_fraction},
    {nan, default_fraction},
};

TEST(ImpliedVolatility, ToleranceArgumentReading) {
    const double start = price(100, 100, 0.14, 1, 0);
    for (const ToleranceCase& c : tolerance_cases) {
        for (double side : {1.0, -1.0}) {
            // |V - P| = f V against P tau = (1 + side f) V tau.
            const double inside = start * (1.0 + side * 0.9 * c.fraction);
            EXPECT_EQ(implied_vol(100, 100, inside, 1, 0, c.argument), 0.14) << "argument " << c.argument;
            const double outside = start * (1.0 + side * 1.2 * c.fraction);
            const double sigma = implied_vol(100, 100, outside, 1, 0, c.argument);
            ASSERT_FALSE(is_error(sigma)) << "argument " << c.argument;
            EXPECT_NE(sigma, 0.14) << "argument " << c.argument;
            EXPECT_LE(std::fabs(price(100, 100, sigma, 1, 0) - outside), outside * c.fraction);
        }
    }
}

// The implied strike takes a positive argument as a fraction as it stands.
TEST(ImpliedStrike, ToleranceHalfAcceptsAnyPriceWithinFiftyPercent) {
    const double at_spot = price(100, 100, 0.2, 1, 0);  // the search starts at strike = spot
    struct Case {
        double ratio;  // target over the value at the starting strike
        bool accepted;
    };
    // |V - P| <= 0.5 P: accepted for ratios from 2/3 to 2.
    const Case cases[] = {{1.9, true}, {0.7, true}, {1.0, true}, {2.1, false}, {0.6, false}};
    for (const Case& c : cases) {
        const double target = at_spot * c.ratio;
        const double k = QPR_IMPLIED_STRIKE(rate, 100, target, 0.2, expiry, div_rate, 1, 0, 0.5);
        ASSERT_FALSE(is_error(k)) << "ratio " << c.ratio;
        if (c.accepted) {
            EXPECT_EQ(k, 100.0) << "ratio " << c.ratio;
        } else {
            EXPECT_NE(k, 100.0) << "ratio " << c.ratio;
            EXPECT_LE(std::fabs(price(100, k, 0.2, 1, 0) - target), 0.5 * target);
        }
    }
}

// ---------------------------------------------------------------------------
// Tree models: the Newton phase runs on the European closed form, the secant
// phase must then meet the tolerance on the two-tree value itself.

struct TreeCase {
    int16_t model;
    int16_t cls;
    double spot;
    double strike;
    int32_t steps;
    double tolerance;  // argument, percent
};

constexpr TreeCase tree_cases[] = {
    {1, 0, 100, 110, 0, 0.1},  {1, 0, 100, 100, 100, 0.1}, {1, 0, 100, 95, -60, 0.2},
    {5, 0, 100, 120, 0, 0.1},  {3, 0, 100, 105, 0, 0.1},   {7, 1, 95, 94, 0, 0.1},
};

TEST(ImpliedVolatility, TreeModelsMeetTheToleranceOnTheTwoTreeValue) {
    const kedo::ScalarArray r(rate), q(div_rate), vol(0.3);
    for (const TreeCase& c : tree_cases) {
        auto tree_price = [&](const NumArray* v) {
            return QPR_XPRICE(r.get(), c.spot, c.strike, v, expiry, q.get(), c.cls, c.model, nullptr, nullptr,
                              nullptr, 0, c.steps, 0, 0, 0, 0);
        };
        const double target = tree_price(vol.get());
        const double sigma = QPR_XIMPLIEDVOL(r.get(), c.spot, c.strike, target, expiry, q.get(), c.cls, c.model,
                                             nullptr, nullptr, nullptr, 0, c.steps, 0, 0, 0, 0, c.tolerance);
        ASSERT_FALSE(is_error(sigma)) << "model " << c.model << " K " << c.strike;
        const kedo::ScalarArray found(sigma);
        const double fraction = c.tolerance / 100.0;
        EXPECT_LE(std::fabs(tree_price(found.get()) - target), target * fraction)
            << "model " << c.model << " K " << c.strike;
        // The early-exercise premium is worth more than the tolerance: the
        // European value at the result would not have been accepted.
        const double european = QPR_XPRICE(r.get(), c.spot, c.strike, found.get(), expiry, q.get(), c.cls,
                                           static_cast<int16_t>(c.model - 1), nullptr, nullptr, nullptr, 0, 0, 0,
                                           0, 0, 0);
        EXPECT_GT(std::fabs(european - target), target * fraction) << "model " << c.model << " K " << c.strike;
    }
}

// ---------------------------------------------------------------------------
// Prices outside what volatilities from 1e-7 to 10 can give.

struct BoundCase {
    int16_t model;
    int16_t cls;
    double strike;
};

constexpr BoundCase bound_cases[] = {
    {0, 1, 80}, {0, 0, 120}, {1, 0, 120}, {1, 1, 80}, {2, 1, 90}, {8, 1, 80}, {9, 0, 120}, {11, 1, 90},
};

TEST(ImpliedVolatility, FailsOutsideThePricesOfTheVolatilityRange) {
    for (const BoundCase& c : bound_cases) {
        // A tree at 1e-7 cannot carry the forward (its up probability leaves
        // [0, 1]); below its European value at 1e-7 and below the intrinsic
        // value no volatility reaches.
        const bool tree = c.model == 1;
        const double floor_value =
            tree ? std::max(price(100, c.strike, 1e-7, c.cls, 0), QPR_INTRINSIC_VALUE(100, c.strike, c.cls))
                 : price(100, c.strike, 1e-7, c.cls, c.model);
        const double ceiling_value = price(100, c.strike, 10, c.cls, c.model);
        ASSERT_GT(floor_value, 0.0);
        EXPECT_TRUE(is_error(implied_vol(100, c.strike, floor_value * 0.98, c.cls, c.model, 0)))
            << "model " << c.model << " below";
        EXPECT_TRUE(is_error(implied_vol(100, c.strike, ceiling_value * 1.02, c.cls, c.model, 0)))
            << "model " << c.model << " above";
    }
}

// ---------------------------------------------------------------------------
// The default tolerance setting, shared by both searches.

TEST(VolTolerance, DefaultSettingAndItsUse) {
    EXPECT_EQ(QPR_VOL_TOL(0), 0.5);
    EXPECT_EQ(QPR_VOL_TOL(-2), 0.5);
    EXPECT_EQ(QPR_VOL_TOL(nan), 0.5);
    EXPECT_EQ(QPR_VOL_TOL(inf), 0.5);

    const double start = price(100, 100, 0.14, 1, 0);
    const double vol_target = start * 1.009;  // 0.9 % from the starting value
    const double at_spot = price(100, 100, 0.2, 0, 0);
    const double strike_target = at_spot * 1.009;
    EXPECT_NE(implied_vol(100, 100, vol_target, 1, 0, 0), 0.14);
    EXPECT_NE(QPR_IMPLIED_STRIKE(rate, 100, strike_target, 0.2, expiry, div_rate, 0, 0, 0), 100.0);

    EXPECT_EQ(QPR_VOL_TOL(1), 1.0);
    EXPECT_EQ(QPR_VOL_TOL(0), 1.0);
    EXPECT_EQ(implied_vol(100, 100, vol_target, 1, 0, 0), 0.14);
    EXPECT_EQ(QPR_IMPLIED_STRIKE(rate, 100, strike_target, 0.2, expiry, div_rate, 0, 0, 0), 100.0);
    // An explicit argument still overrides the default.
    EXPECT_NE(implied_vol(100, 100, vol_target, 1, 0, 0.5), 0.14);

    EXPECT_EQ(QPR_VOL_TOL(0.5), 0.5);
    EXPECT_NE(implied_vol(100, 100, vol_target, 1, 0, 0), 0.14);
}

// ---------------------------------------------------------------------------
// Implied strike round trips.

struct StrikeCase {
    int16_t model;
    int16_t cls;
    double strike;
    double vol;
};

constexpr StrikeCase strike_cases[] = {
    {0, 1, 100, 0.2}, {0, 1, 80, 0.2},  {0, 1, 125, 0.2}, {0, 0, 100, 0.2}, {0, 0, 80, 0.2},  {0, 0, 125, 0.2},
    {0, 2, 90, 0.2},  {1, 0, 110, 0.3}, {1, 1, 90, 0.3},  {2, 1, 95, 0.25}, {8, 0, 105, 0.2}, {9, 1, 108, 6},
};

TEST(ImpliedStrike, RepricesWithinTheToleranceForCallsAndPuts) {
    for (const StrikeCase& c : strike_cases) {
        const double target = price(100, c.strike, c.vol, c.cls, c.model);
        for (double tolerance : {0.0, 0.001}) {
            const double k = QPR_IMPLIED_STRIKE(rate, 100, target, c.vol, expiry, div_rate, c.cls, c.model, tolerance);
            ASSERT_FALSE(is_error(k)) << "model " << c.model << " class " << c.cls << " K " << c.strike;
            const double fraction = tolerance > 0 ? tolerance : default_fraction;
            EXPECT_LE(std::fabs(price(100, k, c.vol, c.cls, c.model) - target), target * fraction)
                << "model " << c.model << " class " << c.cls << " K " << c.strike;
            if (c.model == 0 && tolerance > 0) {
                EXPECT_NEAR(k, c.strike, 0.01 * c.strike);
            }
        }
    }
    // The dividend and dated faces.
    const kedo::ScalarArray amount(2.0), when(0.5);
    const double target = QPR_DPRICE(rate, 100, 97, 0.25, expiry, div_rate, 0, 1, amount.get(), when.get());
    const double k = QPR_DIMPLIED_STRIKE(rate, 100, target, 0.25, expiry, div_rate, 0, 1, amount.get(), when.get(), 0);
    ASSERT_FALSE(is_error(k));
    EXPECT_LE(std::fabs(QPR_DPRICE(rate, 100, k, 0.25, expiry, div_rate, 0, 1, amount.get(), when.get()) - target),
              target * default_fraction);
    const kedo::ScalarArray r(rate), q(div_rate), vol(0.25);
    const double dated_target = QPR_XPRICE(r.get(), 100, 104, vol.get(), 36365, q.get(), 1, 0, nullptr, nullptr,
                                           nullptr, 0, 0, 0, 36000, 0, 0);
    const double dated_k = QPR_XIMPLIED_STRIKE(r.get(), 100, dated_target, vol.get(), 36365, q.get(), 1, 0, nullptr,
                                               nullptr, nullptr, 0, 0, 0, 36000, 0, 0, 0);
    EXPECT_NEAR(dated_k, 104, 0.5);
}

// A put at zero volatility deep in the money is linear in the strike: V = K -
// S e^(-qT) with r = 0, and its delta is -e^(-qT). With e^(-qT) = 3/8 every
// damped Newton step multiplies the strike error by 1 - (8/3) lambda: -1 for
// lambda 0.75, so the search swings between 100 and 120 around the answer 110
// until the 30th iteration; then -0.5 (lambda 0.5625) up to the 60th, then
// -0.125 (lambda 0.421875). Price and strike errors are equal here, so the
// tolerance picks the iteration whose strike comes back.
TEST(ImpliedStrike, DampingShrinksEveryThirtiethIteration) {
    const double q = std::log(8.0 / 3.0);
    const double target = 110.0 - 100.0 * 3.0 / 8.0;  // 72.5, the value at strike 110
    const double e60 = 10.0 * std::pow(0.5, 30);      // error at the 60th iteration
    struct Case {
        double tolerance;  // fraction of the target
        double strike;
    };
    const Case cases[] = {
        {0.05, 112.5},                  // error 2.5 at iteration 32 (3.625 allowed)
        {0.01, 110.625},                // error 0.625 at iteration 34 (0.725 allowed)
        {2e-9, 110.0 - 10.0 * std::pow(0.5, 27)},  // iteration 57
        {3e-11, 110.0 - e60 * 0.125},   // iteration 61: 2.2e-9 allowed, 4.7e-9 undamped
    };
    for (const Case& c : cases) {
        const double k = QPR_IMPLIED_STRIKE(0.0, 100, target, 0.0, expiry, q, 0, 0, c.tolerance);
        EXPECT_NEAR(k, c.strike, 1e-11) << "tolerance " << c.tolerance;
    }
}

// A delta of exactly 0 becomes +0.00001 for a call and -0.00001 for a put;
// class 2 is a put for this rule too.
TEST(ImpliedStrike, FlatDeltaStepsByTheClassArgument) {
    // Out of the money at the starting strike with zero volatility: value and
    // delta 0. A call (forward 100 e^(-0.5) below the spot) moves to the lowest
    // strike and then solves the linear in-the-money value.
    const double call_q = 0.5;
    const double call_target = 20.0;
    const double call_k = QPR_IMPLIED_STRIKE(0.0, 100, call_target, 0.0, expiry, call_q, 1, 0, 0.001);
    EXPECT_NEAR(call_k, 100.0 * std::exp(-call_q) - call_target, 0.001 * call_target);
    // A put (forward 100 e^(0.3) above the spot) moves up, out to a strike
    // above the forward.
    const double put_r = 0.3;
    const double put_target = 20.0;
    const double put_k = QPR_IMPLIED_STRIKE(put_r, 100, put_target, 0.0, expiry, 0.0, 0, 0, 0.001);
    ASSERT_FALSE(is_error(put_k));
    EXPECT_NEAR(QPR_PRICE(put_r, 100, put_k, 0.0, expiry, 0.0, 0, 0), put_target, 0.001 * put_target);
    // Class 2 is the put: it steps the same way and finds the same strike.
    EXPECT_EQ(QPR_IMPLIED_STRIKE(put_r, 100, put_target, 0.0, expiry, 0.0, 2, 0, 0.001), put_k);
}

TEST(ImpliedStrike, FailsWhenNoStrikeGivesThePrice) {
    // A call is worth less than the discounted forward at any strike.
    const double forward_bound = 100.0 * std::exp(-div_rate * expiry);
    EXPECT_TRUE(is_error(QPR_IMPLIED_STRIKE(rate, 100, forward_bound * 1.05, 0.2, expiry, div_rate, 1, 0, 0)));
    EXPECT_TRUE(is_error(QPR_IMPLIED_STRIKE(rate, 100, forward_bound * 1.05, 0.2, expiry, div_rate, 1, 1, 0)));
    // A 100-minus call (a put on the rate) is worth at most 100 minus the price.
    EXPECT_TRUE(is_error(QPR_IMPLIED_STRIKE(rate, 95, 120, 0.4, expiry, 0, 1, 6, 0)));
}

// ---------------------------------------------------------------------------
// Bad input: the error value, after a bounded search, for both solvers.

struct BadCase {
    const char* what;
    double spot;
    double target;
    double time;
    int16_t model;
};

constexpr BadCase bad_cases[] = {
    {"zero target", 100, 0.0, 1, 0},        {"negative target", 100, -5.0, 1, 0},
    {"negative target, tree", 100, -5.0, 1, 1}, {"NaN target", 100, nan, 1, 0},
    {"infinite target", 100, inf, 1, 0},     {"NaN spot", nan, 10.0, 1, 0},
    {"zero spot", 0, 10.0, 1, 1},            {"negative expiry", 100, 10.0, -1, 0},
    {"NaN expiry", 100, 10.0, nan, 8},       {"model 12", 100, 10.0, 1, 12},
    {"model -1", 100, 10.0, 1, -1},
};

TEST(ImpliedSearches, BadInputGivesTheErrorValue) {
    for (const BadCase& c : bad_cases) {
        EXPECT_TRUE(is_error(QPR_IMPLIED_STRIKE(rate, c.spot, c.target, 0.2, c.time, div_rate, 1, c.model, 0)))
            << c.what;
        EXPECT_TRUE(is_error(QPR_IMPLIEDVOL(rate, c.spot, 100, c.target, c.time, div_rate, 1, c.model, 0))) << c.what;
    }
    // Dividend amounts and dates of different lengths fail every valuation.
    kedo::FixedArray<2> amounts(2, 1);
    amounts[0] = 1.0;
    amounts[1] = 1.0;
    const kedo::ScalarArray times(0.5);
    for (int16_t model : {0, 1}) {
        EXPECT_TRUE(is_error(QPR_DIMPLIEDVOL(rate, 100, 100, 10, 1, 0, 1, model, amounts.get(), times.get(), 0)));
        EXPECT_TRUE(is_error(QPR_DIMPLIED_STRIKE(rate, 100, 10, 0.2, 1, 0, 1, model, amounts.get(), times.get(), 0)));
    }
    // A tree needs both dividend arrays; its European phase does not.
    EXPECT_TRUE(is_error(QPR_DIMPLIEDVOL(rate, 100, 100, 10, 1, 0, 1, 1, amounts.get(), nullptr, 0)));
}

// Absent curves read as 0: an absent rate and dividend rate are zero rates,
// an absent volatility curve is zero volatility.
TEST(ImpliedSearches, AbsentCurvesReadAsZero) {
    const kedo::ScalarArray zero(0.0), vol(0.2);
    const double target = QPR_PRICE(0, 100, 100, 0.2, 1, 0, 1, 0);
    const double with_zero = QPR_XIMPLIEDVOL(zero.get(), 100, 100, target, 1, zero.get(), 1, 1, nullptr, nullptr,
                                             nullptr, 0, 0, 0, 0, 0, 0, 0);
    const double absent = QPR_XIMPLIEDVOL(nullptr, 100, 100, target, 1, nullptr, 1, 1, nullptr, nullptr, nullptr, 0,
                                          0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(is_error(absent));
    EXPECT_EQ(absent, with_zero);
    const double k_zero = QPR_XIMPLIED_STRIKE(zero.get(), 100, target, vol.get(), 1, zero.get(), 0, 0, nullptr,
                                              nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    const double k_absent = QPR_XIMPLIED_STRIKE(nullptr, 100, target, vol.get(), 1, nullptr, 0, 0, nullptr, nullptr,
                                                nullptr, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_FALSE(is_error(k_absent));
    EXPECT_EQ(k_absent, k_zero);
    // Zero volatility: a call is its discounted forward intrinsic value,
    // linear in the strike below the forward.
    const double k_flat = QPR_XIMPLIED_STRIKE(nullptr, 100, 10, nullptr, 1, nullptr, 1, 0, nullptr, nullptr, nullptr,
                                              0, 0, 0, 0, 0, 0, 0.001);
    EXPECT_NEAR(k_flat, 90, 0.01);
}

}  // namespace

// A call target above what any strike gives (above the spot) parks the
// search at the smallest strike, where it would stay for all 1000
// iterations of two trees each: the search gives up as soon as no later
// iteration can leave it, with the same error value (kedo call
// QPR_XIMPLIED_STRIKE 0.05 100 150 0.2 1 0 1 1 '' '' '' 0 10000 0 0 0 0 0
// took 23 s). A target just inside the bound is still found.
TEST(ImpliedStrike, UnreachableCallTargetGivesTheErrorValue) {
    for (int16_t model : {0, 1, 2}) {
        EXPECT_TRUE(is_error(QPR_IMPLIED_STRIKE(rate, 100, 150, 0.2, expiry, div_rate, 1, model, 0))) << model;
        const double target = price(100, 2, 0.2, 1, model);
        const double k = QPR_IMPLIED_STRIKE(rate, 100, target, 0.2, expiry, div_rate, 1, model, 0);
        ASSERT_FALSE(is_error(k)) << model;
        EXPECT_LE(std::fabs(price(100, k, 0.2, 1, model) - target), target * default_fraction) << model;
    }
    const kedo::ScalarArray r(rate), vol(0.2), q(div_rate);
    EXPECT_TRUE(is_error(QPR_XIMPLIED_STRIKE(r.get(), 100, 150, vol.get(), expiry, q.get(), 1, 1, nullptr, nullptr,
                                             nullptr, 0, 2000, 0, 0, 0, 0, 0)));
}

// A put whose value is its strike (no carry left in the share: dividend
// yield 50 over a year) with a spot delta of 0: the search steps with the
// flat delta and swings between the smallest strike and one the damping
// sets, never meeting the target. Each swing repeats until the damping
// next changes, so the search moves on there and ends with the same error
// value after a few dozen valuations rather than 1000 iterations of two
// trees each (kedo_fuzz --seed 1 --replay QPR_XIMPLIED_STRIKE 790 ran for
// minutes). Targets the swing does meet are found as before.
TEST(ImpliedStrike, SwingingSearchEndsWithTheErrorValue) {
    for (int16_t model : {0, 1}) {
        for (double target : {0.2, 5.0, 50.0})
            EXPECT_TRUE(is_error(QPR_IMPLIED_STRIKE(0.0, 100, target, 0.2, expiry, 50.0, 0, model, 0)))
                << model << " " << target;
        const kedo::ScalarArray r(0.0), vol(0.2), q(50.0);
        EXPECT_TRUE(is_error(QPR_XIMPLIED_STRIKE(r.get(), 100, 5.0, vol.get(), expiry, q.get(), 0, model, nullptr,
                                                 nullptr, nullptr, 0, 2000, 0, 0, 0, 0, 0)));
    }
}
