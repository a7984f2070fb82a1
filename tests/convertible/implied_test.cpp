// QVR_IMPLIEDVOL: round trips through the valuation, the tolerance rules,
// the start from the guess, and the searches that must fail.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "convertible/qvr_api.h"

namespace {

using qvr::Array;
using qvr::Convertible;

constexpr double error_value = -99999999.9;
bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(error_value); }

double price_at(Convertible c, double vol) {
    c.share_vol = Array::scalar(vol);
    return c.value("P");
}

TEST(ConvertibleImpliedVol, ThePriceAtAVolatilityGivesThatVolatilityBack) {
    struct Case {
        const char* what;
        Convertible c;
        bool unique;  // false: samples crossing a soft-call trigger make the price step in the volatility
    };
    Convertible callable;
    callable.call_put = Array(2, 4, {103, 46402, 1, 120, 101, 46767, 1, 0});
    Convertible putable;
    putable.call_put = Array(1, 4, {104, 46402, 0, 0});
    putable.share_px = 35;
    Convertible averaged;
    averaged.steps = 31;
    averaged.div = 0.02;
    const Case cases[] = {{"plain", Convertible(), true},
                          {"soft-callable", callable, false},
                          {"putable", putable, true},
                          {"averaged", averaged, true}};
    for (const Case& k : cases) {
        for (const double vol : {0.12, 0.3, 0.65}) {
            SCOPED_TRACE(testing::Message() << k.what << " " << vol);
            const double target = price_at(k.c, vol);
            const double tol = 1e-6;
            const double implied = k.c.implied(target, tol, 0.25);
            ASSERT_FALSE(is_error(implied));
            EXPECT_LE(std::fabs(price_at(k.c, implied) - target), tol * target);
            if (k.unique) {
                EXPECT_NEAR(implied, vol, 1e-4);
            }
        }
    }
}

TEST(ConvertibleImpliedVol, ATargetAtTheGuessIsTheGuessAndTolerancesFromFivePercentArePercentages) {
    const Convertible c;
    const double at_guess = price_at(c, 0.3);
    EXPECT_EQ(c.implied(at_guess, 0.001, 0.3), 0.3);
    // VolTol 1 is 1% of the price: a target 0.5% away is met at the guess.
    EXPECT_EQ(c.implied(at_guess * 1.005, 1, 0.3), 0.3);
    // 0.001 as it stands is not: the search moves on.
    const double moved = c.implied(at_guess * 1.005, 0.001, 0.3);
    EXPECT_FALSE(is_error(moved));
    EXPECT_GT(moved, 0.3);
    // No tolerance is 0.001; a guess below 0.01 starts from 0.25.
    EXPECT_EQ(c.implied(price_at(c, 0.25), 0, 0.001), 0.25);
    EXPECT_EQ(c.implied(price_at(c, 0.25) * 1.0009, -1, 0.25), 0.25);
}

TEST(ConvertibleImpliedVol, SearchesThatCannotSucceedGiveTheErrorValue) {
    const Convertible c;
    struct Case {
        const char* what;
        double target;
    };
    const Case cases[] = {
        // Below the price at 1e-7: two steps in a row below the bracket.
        {"below the price without volatility", price_at(c, 1e-7) * 0.9},
        // Above anything a volatility up to 2 reaches: out of repricings.
        {"above the price at any volatility", price_at(c, 2.0) * 3},
        {"no target", std::nan("")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(is_error(c.implied(k.target)));
    }
    Convertible matured;
    matured.mat_date = matured.value_date;
    EXPECT_TRUE(is_error(matured.implied(100)));
    Convertible unordered;
    unordered.call_put = Array(2, 3, {102, 46402, 1, 103, 46037, 1});
    EXPECT_TRUE(is_error(unordered.implied(100)));
}

TEST(ConvertibleImpliedVol, MultithreadModeLeavesNothingBehind) {
    const Convertible c;
    const double target = price_at(c, 0.35);
    const double single = c.implied(target, 1e-6);
    ASSERT_EQ(QVR_MULTITHREAD(1), 1);
    EXPECT_EQ(c.implied(target, 1e-6), single);  // the sanitizer build watches for leaks
    ASSERT_EQ(QVR_MULTITHREAD(0), 0);
}

}  // namespace
