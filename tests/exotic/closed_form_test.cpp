// The closed forms: cash-or-nothing digitals and floating-strike lookbacks
// against QuantLib's analytic values, average-price options against discrete
// geometric averages where the two coincide, and the edge cases of the
// average-price, digital, contingent-premium and lookback formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exotic/qxr_api.h"
#include "exotic/reference_table.h"
#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using kedo::ScalarArray;
using qxr::Request;

bool is_error(double x) { return kedo::is_error(x); }


// The options add-in's European price with times in years.
double x_price(double rate, double spot, double strike, double vol, double time, double div_rate,
               int16_t option_class, const NumArray* amounts = nullptr, const NumArray* times = nullptr) {
    const ScalarArray r(rate), v(vol), q(div_rate);
    return QPR_XPRICE(r.get(), spot, strike, v.get(), time, q.get(), option_class, 0, amounts, times, nullptr, 0, 0,
                      1, 0, 0, 0);
}

TEST(ClosedFormExotics, CashOrNothingDigitalsMatchTheAnalyticValue) {
    for (const auto& ref : qxr::reference_rows("digital")) {
        SCOPED_TRACE(testing::Message() << "class " << ref.option_class << " strike " << ref.strike);
        EXPECT_NEAR(qxr::request_from(ref).price(), ref.value, 2e-4);
    }
}

TEST(ClosedFormExotics, FloatingStrikeLookbacksMatchGoldmanSosinGatto) {
    // At S = m = 100, sigma 0.2, T 1 the call is 17.2168; a last bracket term
    // with e^{-bT} in place of e^{+bT} would overstate it by about 1.5.
    for (const auto& ref : qxr::reference_rows("lookback")) {
        SCOPED_TRACE(testing::Message() << "class " << ref.option_class << " spot " << ref.spot << " extreme "
                                        << ref.strike);
        Request rq = qxr::request_from(ref);
        rq.exotic = {7};
        EXPECT_NEAR(rq.price(), ref.value, 2e-4 * ref.value);
    }
}

TEST(ClosedFormExotics, AveragePriceOptionsEqualDiscreteGeometricAveragesWithTheSameForward) {
    // The formula values a lognormal average with the variance of the discrete
    // geometric average of the fixings and the forward S e^{b (t1 + T) / 2}.
    // With the carry b* = b - sigma^2 / 2 + sigma^2 V / (2 tbar) that forward is
    // the geometric average's own, so the two prices coincide (for more than
    // 250 fixings the variance time is the continuous limit t1 + (T - t1) / 3).
    for (const auto& ref : qxr::reference_rows("geometric_average")) {
        const double t1 = ref.e1, T = ref.time, sigma = ref.vol;
        const int fixings = static_cast<int>(ref.e2);
        SCOPED_TRACE(testing::Message() << fixings << " fixings, class " << ref.option_class << " strike "
                                        << ref.strike);
        double squares = 0;
        for (int i = 1; i < fixings; ++i) squares += static_cast<double>(i) * i;
        const double variance_time = t1 + (T - t1) * squares / ((fixings - 1.0) * fixings * fixings);
        const double mean_time = (t1 + T) / 2;
        const double b = ref.rate - ref.div_rate;
        const double matched = b - sigma * sigma / 2 + sigma * sigma * variance_time / (2 * mean_time);
        Request rq = qxr::request_from(ref);
        rq.exotic = {0, t1, static_cast<double>(fixings)};
        rq.div_rate = ref.rate - matched;
        EXPECT_NEAR(rq.price(), ref.value, fixings > 250 ? 0.01 : 2e-5);
    }
}

TEST(ClosedFormExotics, AveragePriceVarianceTimeFollowsTheFixingsLeft) {
    // Two fixings left: t1 + (T - t1) / 4; one left or more than 250: t1 + (T - t1) / 3.
    const double r = 0.05, S = 100, K = 100, sigma = 0.3, T = 1, q = 0.01, t1 = 0.4;
    const double carry_q = r - (t1 / T + 1) * (r - q) / 2;
    struct Case {
        std::vector<double> exotic;
        double variance_time;
        double spot_scale;
        double strike;
    };
    const Case cases[] = {
        {{0, t1, 2}, t1 + (T - t1) / 4, 1.0, K},
        {{0, t1, 300}, t1 + (T - t1) / 3, 1.0, K},
        // Running: 11 of 12 fixings taken at an average of 90, next fixing at t1.
        {{1, t1, 12, 90, 0, 11}, t1 + (T - t1) / 3, 1.0 / 12, K - 11 * 90.0 / 12},
    };
    for (const Case& c : cases) {
        Request rq;
        rq.rate = r;
        rq.div_rate = q;
        rq.vol = sigma;
        rq.exotic = c.exotic;
        const double expected = x_price(r, S * c.spot_scale, c.strike, sigma * std::sqrt(c.variance_time / T), T,
                                        carry_q, 1);
        EXPECT_NEAR(rq.price(), expected, 1e-12) << c.exotic.size();
    }
}

TEST(ClosedFormExotics, AnAveragePriceCallAlreadyCoveredAddsItsUndiscountedGain) {
    // 11 of 12 fixings at 150 against a strike of 100: K_A = 100 - 137.5 < 0.
    Request rq;
    rq.div_rate = 0.01;
    rq.exotic = {1, 0.5, 12, 150, 0, 11};
    const double strike_a = 100 - 11 * 150.0 / 12;
    const double carry_q = 0.05 - (0.5 + 1) * (0.05 - 0.01) / 2;
    const double vanilla = x_price(0.05, 100.0 / 12, 1e-7, 0.2 * std::sqrt((0.5 + 0.5 / 3) / 1), 1, carry_q, 1);
    EXPECT_NEAR(rq.price(), vanilla + (1e-7 - strike_a), 1e-12);
    rq.option_class = 0;
    EXPECT_NEAR(rq.price(), x_price(0.05, 100.0 / 12, 1e-7, 0.2 * std::sqrt((0.5 + 0.5 / 3) / 1), 1, carry_q, 0),
                1e-12);
}

TEST(ClosedFormExotics, AveragePriceGreeksAreDerivativesOfItsPrice) {
    Request rq;
    rq.div_rate = 0.02;
    rq.vol = 0.25;
    rq.exotic = {0, 0.25, 24};
    const double h = 0.01;
    Request up = rq, down = rq;
    up.spot += h;
    down.spot -= h;
    // The analytic Greeks of the options add-in differ from differences of its
    // polynomial normal distribution by a few 1e-5.
    EXPECT_NEAR(rq(QXR_CALC_DELTA), (up.price() - down.price()) / (2 * h), 5e-5);
    EXPECT_NEAR(rq(QXR_CALC_GAMMA), (up(QXR_CALC_DELTA) - down(QXR_CALC_DELTA)) / (2 * h), 5e-5);
}

TEST(ClosedFormExotics, DigitalEdgeCases) {
    Request zero;
    zero.exotic = {12, 0};
    const std::vector<double> v = zero.all();
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(v[i], 0.0) << i;
    // A spread around a zero strike reaches below it: the options add-in
    // refuses that strike and the error is passed on, not a number made of it.
    Request at_zero;
    at_zero.strike = 0;
    at_zero.exotic = {12, 10};
    EXPECT_TRUE(is_error(at_zero.price()));
    EXPECT_TRUE(is_error(at_zero(QXR_CALC_DELTA)));
}

TEST(ClosedFormExotics, TheContingentPremiumIsTheVanillaLessThePremiumDigital) {
    for (int16_t cls : {1, 0}) {
        Request premium, digital;
        premium.option_class = digital.option_class = cls;
        premium.div_rate = digital.div_rate = 0.02;
        premium.exotic = {6, 7.5};
        digital.exotic = {12, 7.5};
        const double vanilla = x_price(0.05, 100, 100, 0.2, 1, 0.02, cls);
        EXPECT_NEAR(premium.price(), vanilla - digital.price(), 1e-12) << cls;
    }
}

TEST(ClosedFormExotics, LookbackEdgeCases) {
    // No carry (futures model 3, or r = q) still gives a finite price near the
    // zero-carry limit.
    Request futures, equal;
    futures.model = 3;
    futures.exotic = equal.exotic = {7};
    equal.div_rate = equal.rate;
    const double p = futures.price();
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_GT(p, x_price(0.05, 100, 100, 0.2, 1, 0.05, 1));
    EXPECT_NEAR(p, equal.price(), 1e-4);
    // A put whose maximum so far is below the spot is valued with the spot.
    Request below, at;
    below.option_class = at.option_class = 0;
    below.exotic = at.exotic = {7};
    below.strike = 90;
    EXPECT_EQ(below.price(), at.price());
}

}  // namespace
