// A large cash dividend just before expiry: early exercise just before the
// dividend is worth at least the European call that expires at the dividend
// date (no dividend in its life), so the American tree value must not fall
// below that bound at any step count. The nodes that the pre-dividend spot
// puts in the money must all take part in the induction that follows.
#include <gtest/gtest.h>

#include "options/qpr_api.h"

namespace {

struct Case {
    int32_t steps;
};

class LargeDividendBeforeExpiry : public ::testing::TestWithParam<Case> {};

TEST_P(LargeDividendBeforeExpiry, AmericanCallKeepsTheExerciseBound) {
    const kedo::ScalarArray rate(0.05), vol(0.2), div_rate(0.0);
    kedo::ScalarArray amount(20.0), when(0.97);
    const int32_t steps = GetParam().steps;
    const double american = QPR_XPRICE(rate.get(), 100, 90, vol.get(), 1.0, div_rate.get(), 1, 1, amount.get(),
                                       when.get(), nullptr, 0, steps, 0, 0, 0, 0);
    // Exercise just before the dividend: the European call to 0.97 years.
    const double bound = QPR_PRICE(0.05, 100, 90, 0.2, 0.97, 0.0, 1, 0);
    EXPECT_GT(american, bound - 0.01) << "steps " << steps;
    // And the tree converges: the 4000-step single tree is the reference.
    const double reference = QPR_XPRICE(rate.get(), 100, 90, vol.get(), 1.0, div_rate.get(), 1, 1, amount.get(),
                                        when.get(), nullptr, 0, -4000, 0, 0, 0, 0);
    EXPECT_NEAR(american, reference, 0.01) << "steps " << steps;
}

INSTANTIATE_TEST_SUITE_P(StepCounts, LargeDividendBeforeExpiry,
                         ::testing::Values(Case{-100}, Case{-400}, Case{-1000}, Case{400}, Case{1000}));

}  // namespace

namespace {

// A dividend so close to today that it falls on the first steps: the tree
// moves it to step 2 for delta and gamma, and they must show the exercise
// before the dividend. Here exercising now (S - K = 20) beats holding, so the
// value moves one for one with the spot.
TEST(DividendAtFirstSteps, DeltaShowsExerciseBeforeTheDividend) {
    const kedo::ScalarArray rate(0.05), vol(0.2), div_rate(0.0);
    kedo::ScalarArray amount(10.0), when(0.001);
    for (const int32_t steps : {-20, -21, 42, -200}) {
        auto at = [&](auto fn, double spot) {
            return fn(rate.get(), spot, 80, vol.get(), 1.0, div_rate.get(), 1, 1, amount.get(), when.get(),
                      nullptr, 0, steps, 0, 0, 0, 0);
        };
        EXPECT_NEAR(at(QPR_XPRICE, 100), 20.0, 1e-9) << "steps " << steps;
        const double slope = at(QPR_XPRICE, 100.5) - at(QPR_XPRICE, 99.5);
        EXPECT_NEAR(at(QPR_XDELTA, 100), slope, 1e-6) << "steps " << steps;
        EXPECT_NEAR(at(QPR_XGAMMA, 100), 0.0, 1e-9) << "steps " << steps;
    }
}

}  // namespace
