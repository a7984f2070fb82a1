// The exotic implied volatility: round trips for the lattice and closed-form
// kinds, the lattice (never Monte Carlo) behind every model parity, pairing by
// the sign of the simulations, the reading of the tolerance argument and the
// default, the dated form, and the failures (no bracket below volatility 10,
// a failing lattice, an unusable target).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/error_value.h"

namespace {

using qxr::Request;

bool is_error(double x) { return kedo::is_error(x); }
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

struct Kind {
    const char* name;
    std::vector<double> exotic;
    double strike;
    int16_t option_class;
};

// A European and an American vanilla on the lattice, a knock-in by parity, a
// knock-out with a rebate, an average-price option and a cash-or-nothing
// digital by their closed forms (far enough out of the money that its price
// rises with the volatility over the range tried).
const Kind kinds[] = {
    {"European call", {-1}, 100, 1},
    {"American put", {-2}, 105, 0},
    {"down-and-in call 90", {2, 90, 0}, 100, 1},
    {"up-and-out put 120, rebate 2", {5, 120, 2}, 100, 0},
    {"average-price call from 0.25, 12 fixings", {0, 0.25, 12}, 100, 1},
    {"cash-or-nothing call at 150 paying 10", {12, 10}, 150, 1},
};

Request request_of(const Kind& k) {
    Request rq;
    rq.exotic = k.exotic;
    rq.strike = k.strike;
    rq.option_class = k.option_class;
    rq.div_rate = 0.01;
    rq.steps = 80;
    return rq;
}

TEST(ExoticImpliedVol, RecoversTheVolatilityOfALatticeOrClosedFormPrice) {
    for (const Kind& k : kinds) {
        for (double sigma : {0.12, 0.3, 0.6}) {
            SCOPED_TRACE(testing::Message() << k.name << " at " << sigma);
            Request rq = request_of(k);
            rq.vol = sigma;
            const double target = rq.price();
            ASSERT_FALSE(is_error(target));
            const double implied = rq.implied(target, 1e-7);
            ASSERT_FALSE(is_error(implied));
            EXPECT_NEAR(implied, sigma, 1e-4);
            // The contract: the price at the answer lies within tau of the target.
            rq.vol = implied;
            EXPECT_LE(std::fabs(rq.price() - target), 1e-7 * target);
        }
    }
}

TEST(ExoticImpliedVol, ValuesOnTheLatticeWhateverTheModelParity) {
    // Even models would price by Monte Carlo; the search never does.
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Request rq = request_of(k);
        const double target = rq.price();
        Request even = rq, futures = rq;
        even.model = 100;  // Gaussian Monte Carlo draws, base model 0
        futures.model = 2;
        const double odd_vol = rq.implied(target, 1e-6);
        ASSERT_FALSE(is_error(odd_vol));
        EXPECT_TRUE(same_bits(even.implied(target, 1e-6), odd_vol));
        futures.model = 3;
        const double futures_vol = futures.implied(target, 1e-6);
        futures.model = 2;
        EXPECT_TRUE(same_bits(futures.implied(target, 1e-6), futures_vol));
    }
}

TEST(ExoticImpliedVol, PairsLatticesByTheSignOfTheSimulations) {
    Request rq = request_of(kinds[2]);
    rq.vol = 0.3;
    // The target of one 81-step lattice (no pairing) and of the mean of 80 and
    // 81 steps (pairing): each is met exactly by the search of its own kind.
    Request single = rq;
    single.simulations = -1;
    const double single_target = single.price();
    const double paired_target = rq.price();
    EXPECT_NE(single_target, paired_target);
    single.simulations = -5000;
    EXPECT_NEAR(single.implied(single_target, 1e-9), 0.3, 1e-8);
    for (int32_t sims : {0, 1, 5000}) {
        Request paired = rq;
        paired.simulations = sims;
        EXPECT_NEAR(paired.implied(paired_target, 1e-9), 0.3, 1e-8) << sims;
        EXPECT_TRUE(same_bits(paired.implied(paired_target, 1e-9), rq.implied(paired_target, 1e-9))) << sims;
    }
}

TEST(ExoticImpliedVol, ReadsTheToleranceAsAPercentageFrom0point1AndAsAFractionBelow) {
    ASSERT_EQ(QXR_VOL_TOL(0), 0.5);
    Request rq = request_of(kinds[2]);
    rq.vol = 0.3;
    const double target = rq.price();
    const auto iv = [&](double tol) { return rq.implied(target, tol); };
    // Pairs read as the same relative tolerance give the same answer.
    const struct {
        double a, b, fraction;
    } same[] = {{0.05, 5, 0.05}, {0.1, 0.001, 0.001}, {0.0999, 9.99, 0.0999},
                {0, 0.5, 0.005}, {0, 0.005, 0.005},   {-3, 0.5, 0.005}};
    for (const auto& c : same) {
        SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
        const double sigma = iv(c.a);
        ASSERT_FALSE(is_error(sigma));
        EXPECT_TRUE(same_bits(sigma, iv(c.b)));
        Request at = rq;
        at.vol = sigma;
        EXPECT_LE(std::fabs(at.price() - target), c.fraction * target);
    }
    // 0.1 is 0.1 %, just below it is almost 10 %: the looser search stops earlier.
    EXPECT_FALSE(same_bits(iv(0.1), iv(0.0999)));
    EXPECT_LT(std::fabs(iv(0.1) - 0.3), std::fabs(iv(0.0999) - 0.3));
}

TEST(ExoticImpliedVol, TheDefaultToleranceChangesOnlyForAPositiveFiniteSetting) {
    Request rq = request_of(kinds[0]);
    rq.vol = 0.3;
    const double target = rq.price();
    const double at_default = rq.implied(target, 0);
    EXPECT_TRUE(same_bits(at_default, rq.implied(target, 0.5)));
    for (double ignored :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(QXR_VOL_TOL(ignored), 0.5) << ignored;
    }
    EXPECT_EQ(QXR_VOL_TOL(0.001), 0.001);
    EXPECT_EQ(QXR_VOL_TOL(0), 0.001);
    // Later searches with no tolerance of their own use the new default.
    EXPECT_TRUE(same_bits(rq.implied(target, 0), rq.implied(target, 0.001 / 100)));
    EXPECT_TRUE(same_bits(rq.implied(target, -2), rq.implied(target, 0.001 / 100)));
    EXPECT_EQ(QXR_VOL_TOL(0.5), 0.5);
    EXPECT_TRUE(same_bits(rq.implied(target, 0), at_default));
}

TEST(ExoticImpliedVol, InDatesConvertsLikeTheFullVector) {
    // A windowed down-and-out call, watched from 0.25 to 0.75 years, and a
    // dividend; dated from today 45000 with the expiry a year on.
    const double today = 45000;
    const std::vector<double> years = {104, 90, 1, 0, 1, 0, 0.25, 0.75};
    const std::vector<double> dated = {104, 90, 1, 0, 1, 0, today + 0.25 * 365, today + 0.75 * 365};
    const auto e_years = qxr::row(years), e_dated = qxr::row(dated);
    const auto amounts = qxr::row({2.0}), times = qxr::row({0.5}), dates = qxr::row({today + 0.5 * 365});
    const double target = QXR_CALC_ALL(0.05, 100, 100, 0.3, 1, 0.01, 1, 1, e_years.get(), 60, 0, amounts.get(),
                                       times.get(), 1, 0, 0, 0, 0)
                              ->values[0];
    const double in_years = QXR_IMPLIEDVOL(0.05, 100, 100, target, 1, 0.01, 1, 1, e_years.get(), 60, 0, amounts.get(),
                                           times.get(), 1, 0, 0, 0, 0, 1e-8);
    EXPECT_NEAR(in_years, 0.3, 1e-6);
    const double in_dates = QXR_IMPLIEDVOL(0.05, 100, 100, target, today + 365, 0.01, 1, 1, e_dated.get(), 60, 0,
                                           amounts.get(), dates.get(), 1, 0, today, today, today, 1e-8);
    EXPECT_NEAR(in_dates, in_years, 1e-9);
    // The arguments stay as they were: the conversion works on copies.
    EXPECT_EQ(e_dated.get()->values[6], today + 0.25 * 365);
    EXPECT_EQ(dates.get()->values[0], today + 0.5 * 365);
    // A negative dividend type only shapes a vector; class 2 is a put.
    EXPECT_TRUE(same_bits(QXR_IMPLIEDVOL(0.05, 100, 100, target, 1, 0.01, 1, 1, e_years.get(), 60, 0, amounts.get(),
                                         times.get(), -1, 0, 0, 0, 0, 1e-8),
                          in_years));
    Request put = request_of(kinds[1]);
    const double put_target = put.price();
    Request class2 = put;
    class2.option_class = 2;
    EXPECT_TRUE(same_bits(class2.implied(put_target, 1e-6), put.implied(put_target, 1e-6)));
}

TEST(ExoticImpliedVol, APriceAboveTheValueAtVolatility10HasNoBracket) {
    // Vanillas, whose lattice value rises with the volatility all the way.
    for (const Kind& k : {kinds[0], kinds[1]}) {
        SCOPED_TRACE(k.name);
        Request rq = request_of(k);
        rq.vol = 10;
        const double ceiling = rq.price();
        ASSERT_FALSE(is_error(ceiling));
        EXPECT_TRUE(is_error(rq.implied(ceiling * 1.01, 0)));
        EXPECT_TRUE(is_error(rq.implied(ceiling + 50, 0)));
    }
}

TEST(ExoticImpliedVol, AFailingLatticeOrAnUnusableTargetGivesTheErrorValue) {
    struct Case {
        const char* name;
        Request rq;
        double target;
    };
    std::vector<Case> cases;
    const Request base = request_of(kinds[0]);
    const double target = base.price();
    auto with = [&](const char* name, auto change, double t) {
        Request rq = base;
        change(rq);
        cases.push_back({name, rq, t});
    };
    with(
        "spot 0", [](Request& r) { r.spot = 0; }, target);
    with(
        "negative strike", [](Request& r) { r.strike = -1; }, target);
    with(
        "no life", [](Request& r) { r.time = 0; }, target);
    with(
        "rate beyond 10", [](Request& r) { r.rate = 11; }, target);
    with(
        "model 6", [](Request& r) { r.model = 6; }, target);
    with(
        "GARCH model", [](Request& r) { r.model = 1001; }, target);
    with(
        "Monte Carlo kind 10", [](Request& r) { r.exotic = {10}; }, target);
    with(
        "paths kind 11", [](Request& r) { r.exotic = {11}; }, target);
    with(
        "unknown kind", [](Request& r) { r.exotic = {42}; }, target);
    with(
        "no exotic array", [](Request& r) { r.exotic.clear(); }, target);
    with(
        "windowed barrier without its window",
        [](Request& r) {
            r.exotic = {104, 90, 0};
        },
        target);
    with(
        "dividend amounts without times", [](Request& r) { r.div_amounts = {1.0}; }, target);
    with(
        "negative target", [](Request&) {}, -target);
    with(
        "target not a number", [](Request&) {}, std::numeric_limits<double>::quiet_NaN());
    with(
        "infinite target", [](Request&) {}, std::numeric_limits<double>::infinity());
    for (const Case& c : cases) EXPECT_TRUE(is_error(c.rq.implied(c.target, 0))) << c.name;
}

}  // namespace
