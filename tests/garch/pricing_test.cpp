// QHR_CALC_PRICE on simulated paths (models 0, 2, 10, 12): reproducible
// draws, constant-volatility prices against the closed forms, GARCH paths
// that keep the discounted price a martingale, the control variate, the
// argument preparation, and every error code from a case with only that
// fault.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "garch/garch_pricing.h"
#include "garch/garch_request.h"
#include "garch/monte_carlo_pricing.h"
#include "garch/path_simulation.h"
#include "garch/qhr_api.h"
#include "garch/time_grid.h"
#include "garch/variance_forecast.h"
#include "garch/worksheet_arguments.h"

namespace {

using qhr::PriceCall;

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// A GARCH request on antithetic pairs.
PriceCall garch_call(int16_t model = 0, std::vector<double> column = qhr::ogarch_column()) {
    PriceCall p;
    p.model = model;
    p.volatility = std::move(column);
    p.exotic = {-1, 0, 0, 0, 11};
    p.steps = 252;
    p.simulations = 2000;
    return p;
}

const std::vector<double> ngarch_column = {2, 252, 0.22, 2e-6, 0.5, 0.06, 0.9, 0.04};
const std::vector<double> egarch_column = {3, 252, 0.18, -0.3, 0.97, -0.03, 0.15, 0.05};

TEST(GarchMonteCarlo, SameSeedGivesTheSameBits) {
    PriceCall p = garch_call();
    p.exotic = {4, 90, 1.5, 0, 99};
    const PriceCall::Result a = p.call(), b = p.call();
    EXPECT_EQ(a.code, 0);
    EXPECT_TRUE(same_bits(a.price, b.price));
    EXPECT_TRUE(same_bits(a.standard_error, b.standard_error));
    p.exotic[4] = 100;
    EXPECT_NE(p.price(), a.price);
    // A seed left out is 1234567.
    p.exotic = {4, 90, 1.5};
    const double by_default = p.price();
    p.exotic = {4, 90, 1.5, 0, 1234567};
    EXPECT_TRUE(same_bits(p.price(), by_default));
    // Seeds 0 and 65535 take the clock, a new seed each time.
    p.exotic[4] = 0;
    EXPECT_NE(p.price(), p.price());
    p.exotic[4] = 65535;
    EXPECT_NE(p.price(), p.price());
}

// Under a constant volatility the paths watch barriers, touches and extremes
// at the grid points: one step watches at expiry, two at T/2 and T, as the
// closed forms' one- and two-observation values do.
TEST(GarchMonteCarlo, ConstantVolatilityPricesLieWithinThreeStandardErrorsOfTheClosedForms) {
    struct Case {
        const char* what;
        std::vector<double> exotic;
        int16_t option_class;
        double strike;
        int32_t steps;
        int16_t model;  // 10 spot, 12 futures
    };
    const Case cases[] = {
        {"call", {-1}, 1, 105, 0, 10},
        {"put", {-1}, 0, 95, 50, 10},
        {"futures call", {-1}, 1, 100, 0, 12},
        {"cash-or-nothing put", {12, 7}, 0, 100, 0, 10},
        {"asset-or-nothing call", {18}, 1, 110, 0, 10},
        {"down-and-out call, watched once", {4, 92, 2}, 1, 100, 1, 10},
        {"down-and-out call, watched twice", {4, 92, 2}, 1, 100, 2, 10},
        {"down-and-in put, watched once", {2, 95, 1}, 0, 100, 1, 10},
        {"up-and-in put, watched twice", {3, 108, 1.5}, 0, 100, 2, 10},
        {"up-and-out call, watched twice", {5, 125, 3}, 1, 100, 2, 10},
        {"up-and-out futures put, watched twice", {5, 115, 0}, 0, 100, 2, 12},
        {"up one-touch, watched twice", {13, 10}, 1, 112, 2, 10},
        {"down one-touch, watched once", {14, 10}, 1, 90, 1, 10},
        {"lookback call, watched twice", {7}, 1, 96, 2, 10},
        {"lookback put, watched once", {7}, 0, 103, 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceCall p;
        p.exotic = c.exotic;
        p.option_class = c.option_class;
        p.strike = c.strike;
        p.steps = c.steps;
        p.model = c.model == 10 ? 1 : 3;
        const double closed = p.price();
        p.model = c.model;
        p.simulations = 20000;
        const PriceCall::Result mc = p.call();
        ASSERT_EQ(mc.code, 0);
        EXPECT_GT(mc.standard_error, 0);
        EXPECT_NEAR(mc.price, closed, 3 * mc.standard_error);
    }
    // A percentage dividend scales the spot on the paths as it does in the
    // closed form.
    PriceCall p;
    p.div_amounts = {3, 2};
    p.div_dates = {0.25, 0.75};
    p.div_type = 2;
    const double closed = p.price();
    p.model = 10;
    p.simulations = 20000;
    const PriceCall::Result mc = p.call();
    EXPECT_NEAR(mc.price, closed, 3 * mc.standard_error);
}

// E[e^{-rT} S_T] = S e^{-qT} on the pricing paths (no in-mean term, shocks
// less lambda in the variance update), for every family, on pairs and on
// single paths, on a flat rate and on a curve; on a futures price S e^{-rT}.
TEST(GarchMonteCarlo, GarchPathsKeepTheDiscountedPriceAMartingale) {
    struct Case {
        const char* what;
        std::vector<double> column;
        int16_t model;
        int32_t simulations;
        bool curve;
    };
    const Case cases[] = {
        {"OGARCH pairs", qhr::ogarch_column(), 0, 4000, false},
        {"OGARCH single paths on a curve", qhr::ogarch_column(0.3), 0, -8000, true},
        {"N-GARCH pairs", ngarch_column, 0, 4000, false},
        {"EGARCH single paths", egarch_column, 0, -8000, false},
        {"EGARCH pairs on a curve", egarch_column, 0, 4000, true},
        {"OGARCH on a futures price", qhr::ogarch_column(), 2, 4000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceCall p = garch_call(c.model, c.column);
        p.exotic = {18, 0, 0, 0, 5};
        p.strike = 1e-9;
        p.div_rate = 0.02;
        p.simulations = c.simulations;
        if (c.curve) {
            p.rate = {0.25, 0.03, 1, 0.05, 2, 0.06};
            p.rate_columns = 2;
        }
        const PriceCall::Result r = p.call();
        ASSERT_EQ(r.code, 0);
        const double expected = c.model == 2 ? 100 * std::exp(-0.05) : 100 * std::exp(-0.02);
        EXPECT_NEAR(r.price, expected, 3 * r.standard_error);
        EXPECT_LT(r.standard_error, 0.5);
    }
}

// A GARCH model with no persistence (alpha = beta = 0, h = omega) is a
// constant volatility sqrt(252 omega) when the steps are the closes.
TEST(GarchMonteCarlo, AGarchWithoutPersistenceIsItsConstantVolatility) {
    const double omega = 0.25 * 0.25 / 252;
    PriceCall p = garch_call(0, {1, 252, 0.25, omega, 0, 0, 0, 0.05});
    p.simulations = -20000;
    p.strike = 110;
    const PriceCall::Result mc = p.call();
    PriceCall closed;
    closed.strike = 110;
    closed.volatility = {0.25};
    EXPECT_NEAR(mc.price, closed.price(), 3 * mc.standard_error);
    // Its forecast is that volatility too.
    p.model = 1;
    EXPECT_NEAR(p.price(), closed.price(), 1e-9);
}

kedo::garch::EngineArguments engine_arguments(const PriceCall& p) {
    kedo::garch::EngineArguments a;
    a.pricing = true;
    a.spot = p.spot;
    a.strike = p.strike;
    a.option_class = p.option_class;
    a.expiry = p.expiry;
    a.curve = kedo::garch::RateCurve::flat(p.rate[0]);
    a.div_rate = p.div_rate;
    a.model = p.model;
    a.volatility = kedo::garch::volatility_column(qhr::optional_array(p.volatility, 1).get());
    a.exotic = p.exotic;
    a.steps = p.steps;
    a.simulations = p.simulations;
    return a;
}

// The control variate: the same vanilla under the average forecast
// volatility on each path's own total shock, its closed form added back.
TEST(GarchMonteCarlo, ControlVariateLowersTheStandardError) {
    for (const std::vector<double>& column : {qhr::ogarch_column(), ngarch_column, egarch_column}) {
        for (int16_t cls : {int16_t{1}, int16_t{0}}) {
            PriceCall p = garch_call(0, column);
            p.option_class = cls;
            kedo::garch::GarchRequest rq;
            ASSERT_EQ(kedo::garch::make_request(engine_arguments(p), rq), 0);
            const kedo::garch::PriceOutcome with = kedo::garch::monte_carlo_price(rq, 100, true);
            const kedo::garch::PriceOutcome without = kedo::garch::monte_carlo_price(rq, 100, false);
            EXPECT_LT(with.standard_error, without.standard_error / 2.5) << column[0];
            EXPECT_NEAR(with.price, without.price, 3 * without.standard_error);
            // QHR_CALC_PRICE uses it.
            EXPECT_TRUE(same_bits(p.price(), with.price));
        }
    }
    // With a dividend the twin starts from the spot net of it, the spot of
    // the closed form added back.
    PriceCall p = garch_call();
    p.div_amounts = {3};
    p.div_dates = {0.5};
    kedo::garch::EngineArguments a = engine_arguments(p);
    a.dividends = {{0.5, 3.0}};
    a.div_type = 1;
    kedo::garch::GarchRequest rq;
    ASSERT_EQ(kedo::garch::make_request(a, rq), 0);
    const double net = kedo::garch::spot_net_of_dividends(rq);
    EXPECT_NEAR(net, 100 - 3 * std::exp(-0.05 * 0.5), 1e-12);
    const kedo::garch::PriceOutcome with = kedo::garch::monte_carlo_price(rq, net, true);
    const kedo::garch::PriceOutcome without = kedo::garch::monte_carlo_price(rq, net, false);
    EXPECT_NEAR(with.price, without.price, 3 * without.standard_error);
    EXPECT_LT(with.standard_error, without.standard_error / 2.5);
    EXPECT_TRUE(same_bits(p.price(), with.price));
}

// Pathwise, a knock-in and the matching knock-out without rebates make the
// vanilla on the same grid (for windowed kinds: the knock-out whose barrier
// is never reached).
TEST(GarchMonteCarlo, KnockInsAndKnockOutsMakeTheVanillaPathByPath) {
    PriceCall p = garch_call();
    p.simulations = -3000;
    p.steps = 60;
    struct Triple {
        std::vector<double> in, out, vanilla;
    };
    const Triple triples[] = {
        {{2, 93, 0, 0, 11}, {4, 93, 0, 0, 11}, {-1, 0, 0, 0, 11}},
        {{3, 106, 0, 0, 11}, {5, 106, 0, 0, 11}, {-1, 0, 0, 0, 11}},
        {{16, 93, 108, 0, 11}, {17, 93, 108, 0, 11}, {-1, 0, 0, 0, 11}},
        {{102, 93, 0, 0, 11, 0.3, 0.7}, {104, 93, 0, 0, 11, 0.3, 0.7}, {104, 1e-9, 0, 0, 11, 0.3, 0.7}},
        {{116, 108, 93, 0, 11, 0.5}, {117, 108, 93, 0, 11, 0.5}, {117, 1e-9, 1e9, 0, 11, 0.5}},
    };
    for (const Triple& t : triples) {
        SCOPED_TRACE(t.in[0]);
        p.exotic = t.vanilla;
        const double vanilla = p.price();
        p.exotic = t.in;
        const double in = p.price();
        p.exotic = t.out;
        const double out = p.price();
        EXPECT_NEAR(in + out, vanilla, 1e-12 * vanilla);
        EXPECT_GT(in, 0);
        EXPECT_GT(out, 0);
    }
}

TEST(GarchMonteCarlo, DefaultStepsAreTheTradingDaysToExpiry) {
    struct Case {
        const char* what;
        double today, expiry;
        int32_t steps;
    };
    const Case cases[] = {
        {"half a year: 126", 0, 0.5, 126},
        {"30 calendar days: 20 trading days", 45000, 45030, 20},
        {"at least 10", 0, 0.01, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceCall p = garch_call();
        p.today = c.today;
        p.expiry = c.expiry;
        p.steps = 0;
        const double by_default = p.price();
        p.steps = c.steps;
        EXPECT_TRUE(same_bits(p.price(), by_default));
    }
}

// ---- argument preparation ----

TEST(GarchPricingArguments, ClassTwoIsAPut) {
    PriceCall p;
    p.option_class = 2;
    const double two = p.price();
    p.option_class = 0;
    EXPECT_TRUE(same_bits(p.price(), two));
}

TEST(GarchPricingArguments, RatesFromOneCellOrACurve) {
    PriceCall flat;
    flat.rate = {0.05};
    // A simple 365-day rate over the life, as the continuous rate it implies.
    PriceCall simple = flat;
    simple.convention = 3;
    flat.rate = {std::log(1 + 0.05 * 1.0) / 1.0};
    EXPECT_NEAR(simple.price(), flat.price(), 1e-12);
    // Over a value date beyond expiry, from a spot date.
    PriceCall dated = simple;
    dated.convention = 0;
    dated.spot_date = 0.1;
    dated.value_date = 1.2;
    flat.rate = {0.05 * 1.1};
    EXPECT_NEAR(dated.price(), flat.price(), 1e-12);

    // Curves: the rate in the second of two columns or the third of three;
    // rows of zeros skipped; any order.
    PriceCall two;
    two.rate = {0.5, 0.03, 2, 0.06, 0, 0};
    two.rate_columns = 2;
    PriceCall three;
    three.rate = {2, 99, 0.06, 0, 0, 0, 0.5, -7, 0.03};
    three.rate_columns = 3;
    EXPECT_TRUE(same_bits(two.price(), three.price()));
    flat.rate = {0.03 + (0.06 - 0.03) * (1 - 0.5) / (2 - 0.5)};
    EXPECT_NEAR(two.price(), flat.price(), 1e-12);
    // Flat beyond the last point.
    two.expiry = 3;
    flat.rate = {0.06};
    flat.expiry = 3;
    EXPECT_NEAR(two.price(), flat.price(), 1e-12);
}

TEST(GarchPricingArguments, EstimatorColumnsInEveryLayout) {
    PriceCall p = garch_call();
    const double shifted = p.price();
    // The OGARCH rows without the estimator's zero row.
    p.volatility = {1, 252, 0.2, 2e-6, 0.08, 0.9, 0.05};
    EXPECT_TRUE(same_bits(p.price(), shifted));
    // The whole two-column estimation result: only its first column is read.
    p.volatility = {1, -1500, 252, 12, 0.2, 0.16, 2e-6, 3, 0, 0, 0.08, 4, 0.9, 30, 0.05, 2};
    p.volatility_columns = 2;
    EXPECT_TRUE(same_bits(p.price(), shifted));
    // As a row.
    p.volatility = qhr::ogarch_column();
    p.volatility_columns = 8;
    EXPECT_TRUE(same_bits(p.price(), shifted));
    // An in-mean coefficient of 0 is still a parameter.
    PriceCall zero = garch_call(0, qhr::ogarch_column(0.2, 2e-6, 0.08, 0.9, 0.0));
    EXPECT_EQ(zero.call().code, 0);
    zero.volatility = {3, 252, 0.18, -0.3, 0.97, -0.03, 0.15, 0};
    EXPECT_EQ(zero.call().code, 0);
}

// Dates: years from today, the first-step fraction from the trading hours
// left in the day (half a day of 24 hours: half a step remains).
TEST(GarchPricingArguments, DatesBecomeYears) {
    PriceCall years = garch_call();
    years.expiry = 0.5;
    years.trading_hours = 0.5;
    years.div_amounts = {1.5};
    years.div_dates = {0.25};
    years.exotic = {104, 90, 0, 0, 11, 0.1, 0.4};
    years.steps = 120;
    PriceCall dates = years;
    dates.today = 45000;
    dates.expiry = 45000 + 182.5;
    dates.trading_hours = 24;
    dates.div_dates = {45000 + 0.25 * 365};
    dates.exotic = {104, 90, 0, 0, 11, 45000 + 36.5, 45000 + 146};
    dates.spot_date = 45000;
    dates.value_date = 45000 + 182.5;
    EXPECT_NEAR(dates.price(), years.price(), 1e-9);
    EXPECT_EQ(dates.call().code, 0);
    // A window given by its start alone, or with an end of 0, ends at expiry.
    years.exotic = {104, 90, 0, 0, 11, 0.1};
    const double to_expiry = years.price();
    dates.exotic = {104, 90, 0, 0, 11, 45000 + 36.5};
    EXPECT_NEAR(dates.price(), to_expiry, 1e-9);
    dates.exotic = {104, 90, 0, 0, 11, 45000 + 36.5, 0};
    EXPECT_NEAR(dates.price(), to_expiry, 1e-9);
    years.exotic = {104, 90, 0, 0, 11, 0.1, 0.4};
    // The fraction only moves the GARCH periods: a first step nearly whole
    // (trading hours 1 or more in years) starts on a period.
    years.trading_hours = 0.99999999;
    const double whole = years.price();
    years.trading_hours = 7;
    EXPECT_TRUE(same_bits(years.price(), whole));
    years.trading_hours = -3;  // read as 0: the period under way has ended
    const double ended = years.price();
    years.trading_hours = 0;
    EXPECT_TRUE(same_bits(years.price(), ended));
    EXPECT_NE(ended, whole);
}

TEST(GarchPricingArguments, DividendsInAnyOrderAndOutsideTheLife) {
    PriceCall p = garch_call(10);
    p.div_amounts = {1, 2};
    p.div_dates = {0.3, 0.7};
    const double sorted = p.price();
    p.div_amounts = {2, 1};
    p.div_dates = {0.7, 0.3};
    EXPECT_TRUE(same_bits(p.price(), sorted));
    // After expiry, at or before today, or of no amount: no part.
    p.div_amounts = {2, 1, 5, 6, 0};
    p.div_dates = {0.7, 0.3, 1.5, -0.2, 0.5};
    EXPECT_TRUE(same_bits(p.price(), sorted));
    // Type 4 drops the dividends.
    p.div_type = 4;
    PriceCall none = garch_call(10);
    EXPECT_TRUE(same_bits(p.price(), none.price()));
    // The closed forms take off only the dividends within the life.
    PriceCall closed;
    const double without = closed.price();
    closed.div_amounts = {5, 6, 0};
    closed.div_dates = {1.5, -0.2, 0.5};
    EXPECT_TRUE(same_bits(closed.price(), without));
}

// ---- error codes ----

TEST(GarchPricingErrors, EachCodeFromItsOwnFault) {
    struct Case {
        const char* what;
        std::function<void(PriceCall&)> change;
        double code;
    };
    const Case cases[] = {
        {"spot 0", [](PriceCall& p) { p.spot = 0; }, 1},
        {"spot above 1e50", [](PriceCall& p) { p.spot = 2e50; }, 1},
        {"spot not a number", [](PriceCall& p) { p.spot = NAN; }, 1},
        {"strike 0", [](PriceCall& p) { p.strike = 0; }, 2},
        {"negative volatility", [](PriceCall& p) { p.volatility = {-0.2}; }, 3},
        {"volatility above 1e50", [](PriceCall& p) { p.volatility = {1e51}; }, 3},
        {"expiry 0", [](PriceCall& p) { p.expiry = 0; }, 4},
        {"expiry above 1e50", [](PriceCall& p) { p.expiry = 1e51; }, 4},
        {"class 3", [](PriceCall& p) { p.option_class = 3; }, 5},
        {"windowed kind of 4 elements", [](PriceCall& p) { p.exotic = {104, 90, 0, 0}; }, 6},
        {"kind 1.5", [](PriceCall& p) { p.exotic = {1.5}; }, 7},
        {"kind not a number", [](PriceCall& p) { p.exotic = {NAN}; }, 7},
        {"Asian on paths", [](PriceCall& p) { p.exotic = {0, 0.5, 4}; }, 7},
        {"compound on paths", [](PriceCall& p) { p.exotic = {8, 100, 2, 1}; }, 7},
        {"American on paths", [](PriceCall& p) { p.exotic = {-2}; }, 7},
        {"negative steps", [](PriceCall& p) { p.steps = -1; }, 9},
        {"more than a million steps", [](PriceCall& p) { p.steps = 1'000'001; }, 9},
        {"window from 0", [](PriceCall& p) { p.exotic = {104, 90, 0, 0, 11, 0, 0.5}; }, 10},
        {"window inverted", [](PriceCall& p) { p.exotic = {104, 90, 0, 0, 11, 0.6, 0.5}; }, 10},
        {"window beyond expiry", [](PriceCall& p) { p.exotic = {104, 90, 0, 0, 11, 0.6, 1.5}; }, 10},
        {"barrier without its rebate", [](PriceCall& p) { p.exotic = {4, 90}; }, 6},
        {"double barrier without its rebate", [](PriceCall& p) { p.exotic = {17, 90, 110}; }, 6},
        {"closes per year 0", [](PriceCall& p) { p.volatility = {1, 0, 0.2, 2e-6, 0, 0.08, 0.9, 0.05}; }, 12},
        {"dividend type 5", [](PriceCall& p) { p.div_amounts = {1}, p.div_dates = {0.5}, p.div_type = 5; }, 13},
        {"a dividend without its date", [](PriceCall& p) { p.div_amounts = {1, 2}, p.div_dates = {0.5}; }, 14},
        {"two dividends on one date", [](PriceCall& p) { p.div_amounts = {1, 2}, p.div_dates = {0.5, 0.5}; }, 15},
        {"no simulations", [](PriceCall& p) { p.simulations = 0; }, 18},
        {"more paths than the engine runs", [](PriceCall& p) { p.simulations = 2'000'000'000; }, 18},
        {"rate above 1e50", [](PriceCall& p) { p.rate = {-1e51}; }, 19},
        {"a column of rates without times", [](PriceCall& p) { p.rate = {0.05, 0.06}; }, 19},
        {"dividend rate above 1e50", [](PriceCall& p) { p.div_rate = 1e51; }, 20},
        {"a rate time before today", [](PriceCall& p) { p.rate = {-1, 0.05, 1, 0.05}, p.rate_columns = 2; }, 21},
        {"model 4", [](PriceCall& p) { p.model = 4; }, 23},
        {"model 1010", [](PriceCall& p) { p.model = 1010; }, 23},
        {"GARCH model 4", [](PriceCall& p) { p.volatility = {4, 252, 0.2, 2e-6, 0, 0.08, 0.9, 0.05}; }, 24},
        {"GARCH model 1.5", [](PriceCall& p) { p.volatility = {1.5, 252, 0.2, 2e-6, 0, 0.08, 0.9, 0.05}; }, 24},
        {"two parameters", [](PriceCall& p) { p.volatility = {0.2, 252}; }, 25},
        {"three parameters", [](PriceCall& p) { p.volatility = {1, 252, 0.2}; }, 25},
        {"negative initial volatility", [](PriceCall& p) { p.volatility = {1, 252, -0.2, 2e-6, 0, 0.08, 0.9, 0.05}; }, 26},
        {"EGARCH without initial volatility", [](PriceCall& p) { p.volatility = {3, 252, 0, -0.3, 0.97, -0.03, 0.15, 0.05}; }, 26},
        {"not stationary", [](PriceCall& p) { p.volatility = {1, 252, 0.2, 2e-6, 0, 0.5, 0.5, 0.05}; }, 40},
        {"negative alpha", [](PriceCall& p) { p.volatility = {1, 252, 0.2, 2e-6, 0, -0.08, 0.9, 0.05}; }, 40},
        {"OGARCH without lambda", [](PriceCall& p) { p.volatility = {1, 252, 0.2, 2e-6, 0.08, 0.9}; }, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceCall p = garch_call(10);
        c.change(p);
        const PriceCall::Result r = p.call();
        EXPECT_TRUE(r.failed_with(c.code)) << r.code;
    }
}

// The codes no worksheet argument can cause, from the routines that give
// them.
TEST(GarchPricingErrors, CodesOfTheEngineRoutines) {
    using namespace kedo::garch;
    // The model check without an initial residual.
    VarianceModel m;
    const Vector theta(std::vector<double>{2e-6, 0.08, 0.9, 0.05}.data(), 4);
    const double h0 = 1e-4;
    EXPECT_EQ(configure_variance_model(111, theta, &h0, nullptr, m), code_initial_residual);
    EXPECT_EQ(configure_variance_model(111, theta, nullptr, &h0, m), code_initial_variance);
    // A path handed fewer draws than it needs.
    PriceCall p = garch_call();
    GarchRequest rq;
    ASSERT_EQ(make_request(engine_arguments(p), rq), 0);
    TimeGrid grid;
    ASSERT_EQ(build_grid(rq, rq.steps, true, grid), 0);
    PathEngine engine;
    ASSERT_EQ(engine.prepare(rq, grid), 0);
    EXPECT_EQ(engine.draws_per_path(), 1 + grid.pieces.size());
    struct Last {
        double x = 0;
        bool point(std::size_t, double v) { return (x = v, true); }
        void piece(double, double) {}
    } last;
    std::vector<double> draws(engine.draws_per_path() - 1, 0.1);
    double shock = 0;
    EXPECT_EQ(engine.run(draws.data(), draws.size(), 1.0, last, shock), code_draws);
    draws.push_back(0.1);
    EXPECT_EQ(engine.run(draws.data(), draws.size(), 1.0, last, shock), code_ok);
}

TEST(GarchPricingResults, MultithreadBlocksAreTheCallersToRelease) {
    PriceCall p;
    ASSERT_EQ(QHR_MULTITHREAD(1), 1);
    const kedo::OwnedArray vol = qhr::optional_array({0.2}), rate = qhr::optional_array({0.05});
    const kedo::OwnedArray kind = qhr::optional_array({-1});
    NumArray* a = QHR_CALC_PRICE(rate.get(), 100, 100, vol.get(), 1, 0, 1, 1, kind.get(), 0, 0, nullptr, nullptr, 1,
                                 0, 0, 0, 0, 0);
    NumArray* b = QHR_CALC_PRICE(rate.get(), 100, 100, vol.get(), 1, 0, 0, 1, kind.get(), 0, 0, nullptr, nullptr, 1,
                                 0, 0, 0, 0, 0);
    ASSERT_NE(a, b);
    EXPECT_EQ(a->rows, 3);
    EXPECT_NE(a->values[0], b->values[0]);
    EXPECT_EQ(QHR_FREE(a), 1);
    EXPECT_EQ(b->rows, 3);
    EXPECT_EQ(QHR_FREE(b), 1);
    ASSERT_EQ(QHR_MULTITHREAD(0), 0);
    NumArray* s = QHR_CALC_PRICE(rate.get(), 100, 100, vol.get(), 1, 0, 1, 1, kind.get(), 0, 0, nullptr, nullptr, 1,
                                 0, 0, 0, 0, 0);
    EXPECT_EQ(QHR_FREE(s), 0);
    EXPECT_EQ(p.call().code, 0);
}

}  // namespace
