// QHR_CALC_PRICE's constant-volatility closed forms (model 1, 3): against
// QuantLib's values, the discretely watched barriers and lookbacks against
// brute-force integration over their observation dates, the interpolation in
// the number of dates, and the edge cases of strikes, spots and barriers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "garch/brute_force.h"
#include "garch/constant_vol_closed_form.h"
#include "garch/pricing_reference.h"
#include "garch/qhr_api.h"

namespace {

using qhr::PriceCall;
using qhr::status_value;

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Source: garch_pricing_reference.csv (QuantLib analytic engines). Our normal
// distribution function is the suite's polynomial (absolute error below
// 7.5e-8), so values agree to a few 1e-5 on a spot of 100.
TEST(GarchClosedForms, MatchQuantLibsAnalyticValues) {
    struct Group {
        const char* name;
        double tolerance;
    };
    for (const Group g : {Group{"european", 2e-5}, Group{"digital", 2e-5}, Group{"barrier", 4e-5}, Group{"touch", 1e-5},
                          Group{"lookback", 2e-5}, Group{"compound", 3e-5}}) {
        for (const qhr::PricingReference& r : qhr::pricing_references(g.name)) {
            SCOPED_TRACE(std::string(g.name) + " kind " + std::to_string(r.kind) + " class " +
                         std::to_string(r.option_class) + " K " + std::to_string(r.strike));
            const PriceCall::Result res = r.request().call();
            EXPECT_EQ(res.code, 0);
            EXPECT_EQ(res.standard_error, 0);
            EXPECT_NEAR(res.price, r.value, g.tolerance);
        }
    }
}

// On a futures price (model 3) the carry is 0: the vanilla is Black's, the
// spot model's value with the dividend rate equal to the rate.
TEST(GarchClosedForms, FuturesPricesHaveNoCarry) {
    for (int kind : {-1, 12, 18, 4}) {
        SCOPED_TRACE(kind);
        PriceCall futures;
        futures.model = 3;
        futures.div_rate = 0.03;  // ignored on a futures price
        futures.exotic = {static_cast<double>(kind), 80, 1};
        PriceCall spot = futures;
        spot.model = 1;
        spot.div_rate = 0.05;
        EXPECT_NEAR(futures.price(), spot.price(), 1e-12);
    }
}

// ---- barriers watched at a few dates ----

struct BarrierCase {
    int kind;
    int16_t option_class;
    double strike, barrier, rebate;
};

// Every kind, both classes, strikes on both sides of the barrier, with and
// without a rebate.
std::vector<BarrierCase> barrier_cases() {
    std::vector<BarrierCase> cases;
    for (int kind : {2, 3, 4, 5})
        for (int16_t cls : {int16_t{1}, int16_t{0}})
            for (double strike : {88.0, 104.0, 118.0})
                for (double rebate : {0.0, 3.0}) cases.push_back({kind, cls, strike, kind % 2 == 0 ? 92.0 : 110.0, rebate});
    return cases;
}

const qhr::brute::Market market{100, 0.06, 0.02, 0.3};
constexpr double life = 0.75;

// A request on that market.
PriceCall market_call() {
    PriceCall p;
    p.rate = {market.rate};
    p.div_rate = market.div_rate;
    p.volatility = {market.vol};
    p.expiry = life;
    return p;
}

PriceCall barrier_call(const BarrierCase& c, int32_t steps) {
    PriceCall p = market_call();
    p.strike = c.strike;
    p.option_class = c.option_class;
    p.exotic = {static_cast<double>(c.kind), c.barrier, c.rebate};
    p.steps = steps;
    return p;
}

bool breached(const BarrierCase& c, double s) { return c.kind % 2 == 0 ? s <= c.barrier : s >= c.barrier; }
double vanilla(const BarrierCase& c, double s) {
    return c.option_class ? std::fmax(s - c.strike, 0.0) : std::fmax(c.strike - s, 0.0);
}

// The barrier watched at expiry only, integrated over S_T.
double brute_once(const BarrierCase& c) {
    const double T = life, disc = std::exp(-market.rate * T);
    const bool in = c.kind <= 3;
    return disc * qhr::brute::normal_expectation(
                      [&](double z) {
                          const double s = market.level(market.spot, T, z);
                          return breached(c, s) == in ? vanilla(c, s) : c.rebate;
                      },
                      {market.draw_for(market.spot, T, c.barrier), market.draw_for(market.spot, T, c.strike)});
}

// Watched at T/2 and T, integrated over both levels.
double brute_twice(const BarrierCase& c) {
    const double h = life / 2.0, T = life, r = market.rate;
    const bool in = c.kind <= 3;
    return qhr::brute::normal_expectation(
        [&](double z1) {
            const double s1 = market.level(market.spot, h, z1);
            const bool first = breached(c, s1);
            if (!in && first) return c.rebate * std::exp(-r * h);
            return qhr::brute::normal_expectation(
                [&](double z2) {
                    const double s2 = market.level(s1, h, z2);
                    const bool any = first || breached(c, s2);
                    if (in) return std::exp(-r * T) * (any ? vanilla(c, s2) : c.rebate);
                    return std::exp(-r * T) * (any ? c.rebate : vanilla(c, s2));
                },
                {market.draw_for(s1, h, c.barrier), market.draw_for(s1, h, c.strike)});
        },
        {market.draw_for(market.spot, h, c.barrier)});
}

// One observation: the formula uses the suite's normal distribution
// function. Two: the option terms are integrated with the exact one, so a
// barrier without rebate agrees with the brute force to 1e-9 of its value;
// the rebate terms use the suite's polynomial again.
TEST(GarchDiscreteBarriers, OneAndTwoObservationsMatchBruteForceIntegration) {
    for (const BarrierCase& c : barrier_cases()) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " class " + std::to_string(c.option_class) + " K " +
                     std::to_string(c.strike) + " R " + std::to_string(c.rebate));
        const PriceCall::Result once = barrier_call(c, 1).call(), twice = barrier_call(c, 2).call();
        ASSERT_EQ(once.code, 0);
        ASSERT_EQ(twice.code, 0);
        EXPECT_NEAR(once.price, brute_once(c), 3e-5);
        const double expected = brute_twice(c);
        EXPECT_NEAR(twice.price, expected, c.rebate == 0 ? 1e-9 * std::fmax(expected, 1.0) : 3e-5);
    }
}

// V(n) = V + a/sqrt(n) + (V1 - V - a)/n with a = (2 V2 - V1 - V)/(sqrt 2 - 1).
TEST(GarchDiscreteBarriers, MoreDatesInterpolateBetweenTheWatchedAndTheContinuousValues) {
    for (const BarrierCase& c : barrier_cases()) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " K " + std::to_string(c.strike));
        const double v = barrier_call(c, 0).price(), v1 = barrier_call(c, 1).price(), v2 = barrier_call(c, 2).price();
        const double a = (2 * v2 - v1 - v) / (std::sqrt(2.0) - 1);
        for (int n : {3, 4, 12, 52}) {
            const PriceCall::Result res = barrier_call(c, n).call();
            const double expected = v + a / std::sqrt(n) + (v1 - v - a) / n;
            if (expected < 0) {
                EXPECT_EQ(res.code, 41) << n;
            } else {
                EXPECT_NEAR(res.price, expected, 1e-12 * std::fmax(v, 1.0)) << n;
            }
        }
        // The interpolation itself meets the two watched values.
        EXPECT_NEAR(kedo::garch::interpolate_monitoring(v, v1, v2, 1), v1, 1e-12 * std::fmax(v, 1.0));
        EXPECT_NEAR(kedo::garch::interpolate_monitoring(v, v1, v2, 2), v2, 1e-12 * std::fmax(v, 1.0));
    }
    // A negative interpolated value is refused.
    EXPECT_EQ(kedo::garch::interpolate_monitoring(0.0, 10.0, 1.0, 100), status_value(41));
}

// Source: the closed forms' own edge rules.
TEST(GarchClosedForms, StrikeOnTheBarrierMovesOffIt) {
    struct Case {
        int kind;
        double factor;
    };
    for (const Case c : {Case{4, 0.9999999999}, Case{3, 0.9999999999}, Case{2, 1.0000000001}, Case{5, 1.0000000001}})
        for (int16_t cls : {int16_t{1}, int16_t{0}}) {
            SCOPED_TRACE(c.kind);
            PriceCall on;
            on.strike = 90;
            on.spot = c.kind % 2 == 0 ? 100 : 80;
            on.option_class = cls;
            on.exotic = {static_cast<double>(c.kind), 90, 1.5};
            PriceCall moved = on;
            moved.strike = 90 * c.factor;
            EXPECT_NEAR(moved.strike, c.factor < 1 ? 89.999999991 : 90.000000009, 1e-12);
            EXPECT_TRUE(same_bits(on.price(), moved.price()));
        }
}

TEST(GarchClosedForms, SpotBeyondTheBarrierIsKnockedAlready) {
    for (int32_t steps : {0, 1, 2, 5}) {
        SCOPED_TRACE(steps);
        PriceCall put;
        put.option_class = 0;
        put.spot = 85;
        put.steps = steps;
        const double european = put.price();
        put.exotic = {2, 90, 4};  // down-and-in: the vanilla
        EXPECT_TRUE(same_bits(put.price(), european));
        put.exotic = {4, 90, 4};  // down-and-out: the rebate, undiscounted
        EXPECT_EQ(put.price(), 4);
        put.spot = 90;  // at the barrier counts as beyond
        EXPECT_EQ(put.price(), 4);
        put.exotic = {5, 80, 4};  // up-and-out above the barrier
        EXPECT_EQ(put.price(), 4);
    }
}

// The up one-touch is the rebate part of an up-and-out call struck at twice
// the barrier; the down one-touch that of a down-and-out put at half of it.
TEST(GarchClosedForms, OneTouchesAreTheRebateTermsOfKnockOuts) {
    for (int32_t steps : {0, 1, 2, 7}) {
        SCOPED_TRACE(steps);
        PriceCall touch;
        touch.steps = steps;
        touch.strike = 115;
        touch.exotic = {13, 6};
        PriceCall knock = touch;
        knock.strike = 230;
        knock.exotic = {5, 115, 6};
        EXPECT_TRUE(same_bits(touch.price(), knock.price()));
        touch.strike = 85;
        touch.exotic = {14, 6};
        knock.strike = 42.5;
        knock.option_class = 0;
        knock.exotic = {4, 85, 6};
        EXPECT_TRUE(same_bits(touch.price(), knock.price()));
    }
}

// ---- the lookback watched at a few dates ----

double brute_lookback(bool call, double extreme, int dates) {
    const double T = life, h = T / 2.0, disc = std::exp(-market.rate * T);
    const auto pay = [&](double m, double s) { return call ? s - std::fmin(m, s) : std::fmax(m, s) - s; };
    if (dates == 1)
        return disc * qhr::brute::normal_expectation([&](double z) { return pay(extreme, market.level(market.spot, T, z)); },
                                                     {market.draw_for(market.spot, T, extreme)});
    return disc * qhr::brute::normal_expectation(
                      [&](double z1) {
                          const double s1 = market.level(market.spot, h, z1);
                          const double m = call ? std::fmin(extreme, s1) : std::fmax(extreme, s1);
                          return qhr::brute::normal_expectation([&](double z2) { return pay(m, market.level(s1, h, z2)); },
                                                                {market.draw_for(s1, h, m)});
                      },
                      {market.draw_for(market.spot, h, extreme)});
}

TEST(GarchDiscreteLookbacks, OneAndTwoObservationsMatchBruteForceIntegration) {
    struct Case {
        int16_t option_class;
        double extreme;
    };
    for (const Case c : {Case{1, 100}, Case{1, 90}, Case{0, 100}, Case{0, 112}}) {
        SCOPED_TRACE(std::to_string(c.option_class) + " " + std::to_string(c.extreme));
        PriceCall p = market_call();
        p.strike = c.extreme;
        p.option_class = c.option_class;
        p.exotic = {7};
        for (int dates : {1, 2}) {
            p.steps = dates;
            EXPECT_NEAR(p.price(), brute_lookback(c.option_class == 1, c.extreme, dates), 3e-5) << dates;
        }
        // More dates lie between two dates and the continuous extreme.
        p.steps = 0;
        const double continuous = p.price();
        p.steps = 2;
        const double two = p.price();
        p.steps = 12;
        const double twelve = p.price();
        EXPECT_GT(twelve, two);
        EXPECT_LT(twelve, continuous);
    }
}

TEST(GarchClosedForms, LookbackSpotBeyondItsExtremeAndZeroCarry) {
    PriceCall call;
    call.exotic = {7};
    call.strike = 100;  // the minimum so far, at the spot
    const double at_spot = call.price();
    call.strike = 104;  // a minimum above the spot is the spot
    EXPECT_TRUE(same_bits(call.price(), at_spot));
    call.div_rate = 0.05;  // r = q: no carry
    EXPECT_EQ(call.call().code, 41);
    call.div_rate = 0;
    call.model = 3;  // a futures price has none either
    EXPECT_EQ(call.call().code, 41);
}

// Error codes of the closed forms, each from a case with that fault alone.
TEST(GarchClosedForms, RefuseWhatTheyCannotValue) {
    struct Case {
        const char* what;
        std::function<void(PriceCall&)> change;
        double code;
    };
    const Case cases[] = {
        {"barrier 0", [](PriceCall& p) { p.exotic = {4, 0, 0}; }, 8},
        {"barrier above 1e50", [](PriceCall& p) { p.exotic = {3, 1e51, 0}; }, 8},
        {"rebate above 1e50", [](PriceCall& p) { p.exotic = {4, 90, -2e50}; }, 11},
        {"negative steps", [](PriceCall& p) { p.exotic = {4, 90, 0}, p.steps = -1; }, 9},
        {"barrier without its rebate", [](PriceCall& p) { p.exotic = {4, 90}; }, 6},
        {"compound without its class", [](PriceCall& p) { p.exotic = {8, 100, 2}; }, 6},
        {"compound underlying ending first", [](PriceCall& p) { p.exotic = {8, 100, 1.0, 1}; }, 4},
        {"compound underlying class 2", [](PriceCall& p) { p.exotic = {8, 100, 2, 2}; }, 5},
        {"compound underlying class 0.5", [](PriceCall& p) { p.exotic = {8, 100, 2, 0.5}; }, 5},
        {"call on a put never worth its strike", [](PriceCall& p) { p.exotic = {8, 100, 2, 0}, p.strike = 120; }, 41},
        {"digital without its amount", [](PriceCall& p) { p.exotic = {12}; }, 6},
        {"barrier with a dividend", [](PriceCall& p) { p.exotic = {4, 90, 0}, p.div_amounts = {1}, p.div_dates = {0.5}; }, 17},
        {"touch with a dividend", [](PriceCall& p) { p.exotic = {13, 5}, p.div_amounts = {1}, p.div_dates = {0.5}; }, 17},
        {"lookback with a dividend", [](PriceCall& p) { p.exotic = {7}, p.div_amounts = {1}, p.div_dates = {0.5}; }, 17},
        {"windowed barrier", [](PriceCall& p) { p.exotic = {104, 90, 0, 0, 3, 0.2, 0.8}, p.steps = 10; }, 7},
        {"Asian kind", [](PriceCall& p) { p.exotic = {0, 0.5, 4}; }, 7},
        {"dividends above the spot", [](PriceCall& p) { p.div_amounts = {60, 50}, p.div_dates = {0.2, 0.4}, p.div_type = 3; }, 16},
        {"volatility of 1e-200 over 1e-300 years", [](PriceCall& p) { p.volatility = {1e-200}, p.expiry = 1e-300; }, 41},
        {"rate above 1e50", [](PriceCall& p) { p.rate = {0, 0.05, 2, 1e51}, p.rate_columns = 2; }, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PriceCall p;
        c.change(p);
        const PriceCall::Result res = p.call();
        EXPECT_TRUE(res.failed_with(c.code)) << res.code;
    }
}

// A barrier power that underflows to a subnormal number adds nothing; it is
// not a failure.
TEST(GarchClosedForms, SubnormalBarrierPowersCountAsZero) {
    EXPECT_EQ(kedo::garch::barrier_power(0.5, 1060.0), 0.0);
    EXPECT_EQ(kedo::garch::barrier_power(2.0, 1200.0), 1e50);
    EXPECT_EQ(kedo::garch::barrier_power(0.5, NAN), -99999999.4 - 3 * 0.0001);
    // A down-and-out call far above its barrier on a tiny volatility is the
    // vanilla, whichever side of the subnormal range its powers fall.
    for (double vol : {0.0096, 0.0098, 0.0100}) {
        PriceCall p;
        p.volatility = {vol};
        p.strike = 95;
        const double vanilla = p.price();
        p.exotic = {4, 50, 0};
        EXPECT_NEAR(p.price(), vanilla, 1e-9) << vol;
    }
}

}  // namespace
