// Early exercise of the vanilla (kind -2): the Roll-Geske-Whaley closed form
// of models 1 and 3 and the single-precision lattice of models 20 and 22,
// against a published example and QuantLib's finite-difference values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "garch/pricing_reference.h"
#include "garch/qhr_api.h"

namespace {

using qhr::PriceCall;

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

PriceCall american(const qhr::PricingReference& r, int16_t model) {
    PriceCall p = r.request(model);
    p.exotic = {-2};
    if (r.e2 != 0) {
        p.div_amounts = {r.e2};
        p.div_dates = {r.e1};
    }
    if (r.e3 == 1) p.div_rate = 0;  // a futures price: the model removes the carry
    return p;
}

// Source: Haug, The Complete Guide to Option Pricing Formulas (2nd ed.), the
// Roll-Geske-Whaley example: S 80, K 82, dividend 4 in three months, four
// months to expiry, r 6%, volatility 30%: 4.3860.
TEST(GarchEarlyExercise, RollGeskeWhaleyMatchesThePublishedExample) {
    PriceCall p;
    p.rate = {0.06};
    p.spot = 80;
    p.strike = 82;
    p.volatility = {0.3};
    p.expiry = 4.0 / 12.0;
    p.exotic = {-2};
    p.div_amounts = {4};
    p.div_dates = {0.25};
    EXPECT_NEAR(p.price(), 4.3860, 5e-5);
}

// Source: garch_pricing_reference.csv, QuantLib's finite differences with the
// cash dividend escrowed (the model the formula is exact for).
TEST(GarchEarlyExercise, RollGeskeWhaleyMatchesFiniteDifferences) {
    for (const qhr::PricingReference& r : qhr::pricing_references("american")) {
        SCOPED_TRACE("K " + std::to_string(r.strike) + " t " + std::to_string(r.e1));
        const PriceCall::Result res = american(r, 1).call();
        EXPECT_EQ(res.code, 0);
        EXPECT_NEAR(res.price, r.value, 1e-4);
        // The lattice on the same escrowed spot agrees to its own accuracy.
        PriceCall lattice = american(r, 20);
        lattice.steps = 2000;
        EXPECT_NEAR(lattice.price(), r.value, 3e-3);
    }
}

TEST(GarchEarlyExercise, RollGeskeWhaleyLimits) {
    PriceCall call;
    call.exotic = {-2};
    PriceCall european = call;
    european.exotic = {-1};
    // No dividends: the European call.
    EXPECT_TRUE(same_bits(call.price(), european.price()));
    // A dividend too small to pay for the interest lost: the European call on
    // the spot net of it.
    call.div_amounts = european.div_amounts = {0.1};
    call.div_dates = european.div_dates = {0.5};
    EXPECT_TRUE(same_bits(call.price(), european.price()));
    // A dividend above the strike: exercise just before it.
    call.strike = 5;
    call.div_amounts = {6};
    EXPECT_NEAR(call.price(), 100 - 5 * std::exp(-0.05 * 0.5), 1e-12);
}

TEST(GarchEarlyExercise, RollGeskeWhaleyRefusals) {
    PriceCall p;
    p.exotic = {-2};
    p.option_class = 0;
    EXPECT_EQ(p.call().code, 5);  // puts only on the lattice
    p.option_class = 1;
    p.model = 3;
    EXPECT_EQ(p.call().code, 7);  // not on a futures price
    p.model = 1;
    p.div_rate = 0.01;
    EXPECT_EQ(p.call().code, 20);  // no dividend rate
}

// Source: garch_pricing_reference.csv, QuantLib's finite differences: puts,
// a call with a dividend yield, puts and calls on futures prices, a put with
// a cash dividend.
TEST(GarchLattice, MatchesFiniteDifferences) {
    for (const qhr::PricingReference& r : qhr::pricing_references("american_lattice")) {
        SCOPED_TRACE("class " + std::to_string(r.option_class) + " K " + std::to_string(r.strike) + " futures " +
                     std::to_string(r.e3));
        PriceCall p = american(r, r.e3 == 1 ? 22 : 20);
        p.steps = 2000;
        const PriceCall::Result res = p.call();
        EXPECT_EQ(res.code, 0);
        EXPECT_EQ(res.standard_error, 0);
        EXPECT_NEAR(res.price, r.value, 3e-3);
    }
}

TEST(GarchLattice, StepsAndDividendLimits) {
    PriceCall p;
    p.model = 20;
    p.exotic = {-2};
    p.option_class = 0;
    p.steps = 100'001;
    EXPECT_EQ(p.call().code, 9);
    // Steps 0: the trading days to expiry.
    p.steps = 0;
    const double by_default = p.price();
    p.steps = 252;
    EXPECT_TRUE(same_bits(p.price(), by_default));
    // One step: the larger of the root's continuation and exercise.
    p.steps = 1;
    EXPECT_EQ(p.call().code, 0);

    p.steps = 200;
    p.div_amounts = {2};
    p.div_dates = {1.5};  // after expiry
    EXPECT_EQ(p.call().code, 14);
    p.div_amounts = {0};
    p.div_dates = {0.5};
    EXPECT_EQ(p.call().code, 16);
    // Dividends worth more than the spot: no lattice to build.
    p.div_amounts = {70, 40};
    p.div_dates = {0.3, 0.6};
    EXPECT_EQ(p.call().code, 16);
    // A past dividend takes no part.
    PriceCall past = p;
    past.div_amounts = {3};
    past.div_dates = {-0.1};
    p.div_amounts.clear();
    p.div_dates.clear();
    EXPECT_TRUE(same_bits(past.price(), p.price()));
    // Only the American kind.
    p.exotic = {-1};
    EXPECT_EQ(p.call().code, 7);
    p.exotic.clear();
    EXPECT_EQ(p.call().code, 0);
}

// A call never exercised early (no dividends, no yield) is its European
// value, which the lattice takes as its floor.
TEST(GarchLattice, CallWithoutIncomeIsItsEuropeanValue) {
    PriceCall european;
    PriceCall lattice;
    lattice.model = 20;
    lattice.exotic = {-2};
    lattice.steps = 1000;
    EXPECT_GE(lattice.price(), european.price());
    EXPECT_NEAR(lattice.price(), european.price(), 2e-3);
}

}  // namespace
