// Options rolled back through the rate tree: European options on zero-coupon
// bonds converging to QuantLib's analytic Hull-White prices
// (tests/data/hull_white_bond_option_reference.csv); American, Bermudan and
// European exercise; the call/put schedule (its rows, the row-change rule,
// the multiplier, its order); constant-maturity swaps against their forward
// value; failure values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"
#include "swap/tree_fixture.h"

using swap_test::BondOption;

namespace {

constexpr double input_failure = 99999999.9;

struct HullWhiteCase {
    double rate, a, sigma, expiry, bond, strike;
    int16_t option_class;
    double price;
};

std::vector<HullWhiteCase> hull_white_cases() {
    std::vector<HullWhiteCase> cases;
    std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/hull_white_bond_option_reference.csv");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'r') continue;
        std::istringstream row(line);
        std::vector<double> v;
        std::string field;
        while (std::getline(row, field, ',')) v.push_back(std::stod(field));
        cases.push_back({v[0], v[1], v[2], v[3], v[4], v[5], static_cast<int16_t>(v[6]), v[7]});
    }
    return cases;
}

// The tree's volatility is proportional to today's rate: sigma0 = sigma / r
// on a 1 x 1 curve of rate r.
TEST(BondOption, EuropeanZeroCouponOptionsConvergeToTheAnalyticHullWhitePrice) {
    const auto cases = hull_white_cases();
    ASSERT_EQ(cases.size(), 5u);
    for (const HullWhiteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " expiry " << c.expiry << " bond " << c.bond);
        const kedo::ScalarArray rate(c.rate);
        BondOption o;
        o.curve = rate.get();
        o.vol = c.sigma / c.rate;
        o.a = c.a;
        o.strike = 100 * c.strike;
        o.expiry = c.expiry;
        o.option_class = c.option_class;
        o.intervals = 99;  // European
        o.cpa = 0;
        o.coupon = 0;
        o.years = c.bond;
        o.type = 1;
        auto error = [&](int16_t steps) {
            o.steps = steps;
            return std::fabs(o.value() / 100 - c.price) / c.price;
        };
        const double coarse = error(100), fine = error(800);
        EXPECT_LT(fine, 2e-3);
        EXPECT_LT(fine, coarse);
    }
}

// Deep into negative rates (2% today, 1.5% volatility, little mean
// reversion) a European call less the put on a zero-coupon bond is still
// the forward: 100 P(0, 10) - K P(0, 3).
TEST(BondOption, EuropeanParityHoldsOnATreeReachingNegativeRates) {
    const kedo::ScalarArray rate(0.02);
    for (int16_t steps : {50, 300, 800}) {
        SCOPED_TRACE(steps);
        BondOption o;
        o.curve = rate.get();
        o.vol = 0.75;
        o.a = 0.05;
        o.steps = steps;
        o.strike = 85;
        o.expiry = 3;
        o.intervals = 99;
        o.cpa = 0;
        o.coupon = 0;
        o.years = 10;
        o.type = 1;
        const double call = o.value();
        o.option_class = 0;
        const double put = o.value();
        EXPECT_GT(put, 3.0);
        EXPECT_NEAR(call - put, 100 * std::exp(-0.2) - 85 * std::exp(-0.06), 5e-3);
    }
}

TEST(BondOption, AmericanIsWorthAtLeastBermudanWhichIsWorthAtLeastEuropean) {
    for (int16_t option_class : {0, 1}) {
        SCOPED_TRACE(option_class);
        BondOption o;
        o.option_class = option_class;
        o.strike = option_class == 0 ? 100 : 96;
        o.intervals = 99;
        const double european = o.value();
        o.intervals = o.expiry;  // not shorter than the expiry: European too
        EXPECT_EQ(o.value(), european);
        o.intervals = 0.5;
        const double bermudan = o.value();
        o.intervals = 0;
        const double american = o.value();
        o.intervals = -1;
        EXPECT_EQ(o.value(), american);
        EXPECT_GT(european, 0.0);
        EXPECT_GE(bermudan, european);
        EXPECT_GE(american, bermudan);
    }
    // The put on the clean price is worth exercising early.
    BondOption put;
    put.option_class = 0;
    put.intervals = 99;
    const double european = put.value();
    put.intervals = 0;
    EXPECT_GT(put.value(), european + 0.01);
}

// The Bermudan levels counted back from expiry every h = intervals / expiry
// N levels, today's level among them here, are the levels of a schedule
// with a row at each of those times.
TEST(BondOption, BermudanLevelsAreTheScheduleOfTheirTimes) {
    BondOption o;
    o.option_class = 0;
    o.steps = 40;
    o.intervals = 0.5;
    const double bermudan = o.value();
    std::vector<std::vector<double>> rows;
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.0}) rows.push_back({o.strike, t, 0, 1});
    EXPECT_EQ(o.variable(rows), bermudan);
    // One row at the expiry is the European option.
    o.intervals = 99;
    EXPECT_EQ(o.variable({{o.strike, 2.0, 0, 1}}), o.value());
}

// A row is exercisable on the level within half a step after its time, and
// stays current until a level not after its time has taken it.
TEST(BondOption, EachRowTakesTheLevelsWithinHalfAStepAfterIt) {
    BondOption o;  // 50 steps to 2 years: levels 0.04 apart
    o.option_class = 0;
    const double k = o.strike;
    const double on_level = o.variable({{k, 1.0, 0, 1}, {k, 2.0, 0, 1}});
    EXPECT_EQ(o.variable({{k, 1.01, 0, 1}, {k, 2.0, 0, 1}}), on_level);
    // 1.03 is within half a step of 1.04 and after 1.0: both levels take it.
    EXPECT_EQ(o.variable({{k, 1.03, 0, 1}, {k, 2.0, 0, 1}}),
              o.variable({{k, 1.0, 0, 1}, {k, 1.04, 0, 1}, {k, 2.0, 0, 1}}));
    EXPECT_GT(o.variable({{k, 1.03, 0, 1}, {k, 2.0, 0, 1}}), on_level);
    // Equal times are in order; each row takes its own level.
    EXPECT_EQ(o.variable({{k, 1.0, 0, 1}, {k + 1, 1.0, 0, 1}, {k, 2.0, 0, 1}}),
              o.variable({{k, 0.96, 0, 1}, {k + 1, 1.0, 0, 1}, {k, 2.0, 0, 1}}));
}

// w scales the payoff; a negative w (an issuer's call) takes the smaller of
// exercise and continuation, so the holder's value is the opposite of the
// same rows with w > 0; w = 0 never exercises.
TEST(BondOption, TheMultiplierScalesTheExerciseAndANegativeOneTakesTheMinimum) {
    BondOption o;
    const std::vector<std::vector<double>> calls = {{101, 0.5, 1, 1}, {100.5, 1.0, 1, 1}, {100, 2.0, 1, 1}};
    const double holder = o.variable(calls);
    ASSERT_GT(holder, 0.0);
    auto with = [&](double w) {
        auto rows = calls;
        for (auto& r : rows) r[3] = w;
        return o.variable(rows);
    };
    EXPECT_EQ(with(-1), -holder);
    EXPECT_DOUBLE_EQ(with(2), 2 * holder);
    EXPECT_EQ(with(0), 0.0);
    // A put for the holder and calls for the issuer.
    auto mixed = calls;
    mixed[0] = {99, 0.5, 0, 1};
    for (std::size_t i = 1; i < mixed.size(); ++i) mixed[i][3] = -1;
    const double v = o.variable(mixed);
    EXPECT_LT(v, o.variable({mixed[0]}));
}

TEST(BondOption, CallPutScheduleRules) {
    BondOption o;
    const double k = o.strike;
    EXPECT_EQ(o.variable({{k, 1.5, 1, 1}, {k, 1.0, 1, 1}}), kedo::ERROR_VALUE);  // times out of order
    EXPECT_EQ(o.variable({{k, 1.0, 1, 1}, {k, 2.0, 1, 1}, {k, 1.9, 1, 1}}), kedo::ERROR_VALUE);
    EXPECT_EQ(o.variable({{k, 1.0, 1}}), 0.0);                      // fewer than 4 columns
    EXPECT_EQ(o.variable({}), 0.0);                                 // no rows
    EXPECT_EQ(o.variable({{k, -1.0, 1, 1}, {k, 0.0, 1, 1}}), 0.0);  // last time not positive
    const kedo::OwnedArray rows = swap_test::table({{k, 1.0, 1, 1}});
    EXPECT_EQ(
        QWR_VARIABLE_OPTION(o.vol, o.a, o.steps, rows.get(), o.curve, 2, 1, o.cpa, nullptr, o.years, 100, 3, nullptr),
        0.0);  // no coupon array
    EXPECT_EQ(
        QWR_VARIABLE_OPTION(o.vol, o.a, o.steps, nullptr, o.curve, 2, 1, o.cpa, nullptr, o.years, 100, 3, nullptr),
        0.0);
}

// A constant-maturity swap pays at each reset, one period later, the rate of
// a swap of years_to_mat then starting. Without volatility that is the sum
// of the discounted forward swap rates; volatility adds the convexity of the
// swap rate.
TEST(BondOption, ConstantMaturitySwapsSumTheDiscountedSwapRates) {
    const NumArray* flat = swap_test::flat_rate();
    auto p = [](double t) { return std::exp(-0.05 * t); };
    for (int16_t cpa : {1, 2, 4}) {
        SCOPED_TRACE(cpa);
        const double step = 1.0 / cpa, swap_years = 5, years = 3;
        double forward = 0;
        const int resets = static_cast<int>(std::trunc(cpa * (swap_years - step) + 0.0001));
        for (int n = 0; n <= resets; ++n) {
            const double t = n * step;
            double annuity = 0;
            for (int k = 1; k <= years * cpa; ++k) annuity += p(t + k * step) / p(t) / cpa;
            const double rate = (1 - p(t + years) / p(t)) / annuity;
            forward += p(t + step) * step * 100 * rate;
        }
        EXPECT_NEAR(QWR_CONST_MAT_SWAP(0, 0.1, swap_years, flat, 2, 1, cpa, years, nullptr), forward, 1e-11);
        const double with_vol = QWR_CONST_MAT_SWAP(0.3, 0.1, swap_years, flat, 2, 1, cpa, years, nullptr);
        EXPECT_GT(with_vol, forward);
        EXPECT_LT(with_vol, forward * 1.05);
    }
    // One reset: today's swap rate, paid in a period.
    EXPECT_NEAR(QWR_CONST_MAT_SWAP(0.3, 0.1, 1, flat, 2, 1, 1, 2, nullptr), p(1) * 100 * (1 - p(2)) / (p(1) + p(2)),
                1e-12);
    // A credit spread raises the swap rates.
    const kedo::ScalarArray spread(0.01);
    EXPECT_GT(QWR_CONST_MAT_SWAP(0.3, 0.1, 5, flat, 2, 1, 2, 3, spread.get()),
              QWR_CONST_MAT_SWAP(0.3, 0.1, 5, flat, 2, 1, 2, 3, nullptr));
}

TEST(BondOption, FailureValues) {
    const NumArray* flat = swap_test::flat_rate();
    BondOption o;
    o.expiry = 0;
    EXPECT_EQ(o.value(), 0.0);  // no time to exercise
    o.expiry = -1;
    EXPECT_EQ(o.value(), 0.0);
    BondOption negative_vol;
    negative_vol.vol = -0.2;
    EXPECT_EQ(negative_vol.value(), input_failure);
    EXPECT_EQ(negative_vol.variable({{100, 2, 1, 1}}), input_failure);
    // Zero or negative steps are one step.
    BondOption one, zero, below;
    one.steps = 1;
    zero.steps = 0;
    below.steps = -5;
    EXPECT_EQ(zero.value(), one.value());
    EXPECT_EQ(below.value(), one.value());
    // More nodes than a tree may have: refused, not built.
    BondOption huge;
    huge.a = 0;
    huge.steps = 32767;
    EXPECT_EQ(huge.value(), kedo::ERROR_VALUE);
    // More coupon prices than one valuation may work out (a million nodes
    // of a bond of 24,000 coupons): refused before any is worked out, while
    // the European option on it, the last level's prices alone, is valued.
    BondOption long_bond;
    long_bond.steps = 1000;
    long_bond.cpa = 120;
    long_bond.years = 200;
    EXPECT_EQ(long_bond.value(), kedo::ERROR_VALUE);
    long_bond.intervals = 99;
    EXPECT_GT(long_bond.value(), 0.0);
    // A curve that cannot be read.
    BondOption unreadable;
    const kedo::OwnedArray curve = swap_test::table({{45306, 1, 0.05}, {46306, 0.9, 0.05}});
    unreadable.curve = curve.get();
    unreadable.kind = 4;
    EXPECT_EQ(unreadable.value(), kedo::ERROR_VALUE);
    // Constant-maturity swaps: no coupons per annum, a negative period, less
    // than a period, more resets than a tree may have.
    EXPECT_EQ(QWR_CONST_MAT_SWAP(0.2, 0.1, 5, flat, 2, 1, 0, 3, nullptr), input_failure);
    EXPECT_EQ(QWR_CONST_MAT_SWAP(0.2, 0.1, 5, flat, 2, 1, -2, 3, nullptr), input_failure);
    EXPECT_EQ(QWR_CONST_MAT_SWAP(0.2, 0.1, 0.4, flat, 2, 1, 2, 3, nullptr), 0.0);
    EXPECT_EQ(QWR_CONST_MAT_SWAP(0.2, 0.1, 1e9, flat, 2, 1, 2, 3, nullptr), kedo::ERROR_VALUE);
    EXPECT_EQ(QWR_CONST_MAT_SWAP(-0.2, 0.1, 5, flat, 2, 1, 2, 3, nullptr), input_failure);
    // A swap of more coupons than a value takes, at every level.
    EXPECT_EQ(QWR_CONST_MAT_SWAP(0.2, 0.1, 5, flat, 2, 1, 12, 6000, nullptr), kedo::ERROR_VALUE);
}

}  // namespace
