// Interest-rate guarantees on a curve: the settlement discounts of the FRA
// types, cap minus floor guarantee equals the FRA, the price array scaled by
// the discount in the options add-in's own block, and what unusable inputs
// give.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/error_value.h"
#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoopt.h"
#include "kedo/kedoswap.h"

namespace {

constexpr double s = 45306;  // spot: Monday 15 January 2024
constexpr double from = s + 91, to = s + 182, basis = 360, nominal = 1e7;
constexpr double strike = 0.045, expiry = 0.25, vol = 0.2;

const NumArray* curve() {
    static const kedo::OwnedArray c =
        swap_test::curve_table(s, swap_test::every(s, 91, 3650), swap_test::simple_discount(0.05, 360));
    return c.get();
}

double df(double date) {
    const kedo::ScalarArray d(date);
    return QWR_CALC_DF(d.get(), curve(), 2, 1)->values[0];
}

double reval(int16_t option_class, int16_t fra_type, double k = strike, const NumArray* c = curve(),
             double day_basis = basis) {
    return QWR_REVAL_IRG(from, to, day_basis, c, 2, 1, k, nominal, option_class, fra_type, expiry, vol);
}

TEST(RateGuarantee, TheFraTypesDiscountFromTheEndTheStartOrNotAtAll) {
    const double forward = QWR_CALC_FRA(from, to, basis, curve(), 2, 1);
    ASSERT_GT(forward, 0.04);
    for (int16_t option_class : {0, 1}) {
        SCOPED_TRACE(option_class);
        const double p = QPR_PRICE(0, forward, strike, vol, expiry, 0, option_class, 2);
        const double amount = p * (to - from) * nominal / basis;
        EXPECT_DOUBLE_EQ(reval(option_class, 2), amount);
        EXPECT_DOUBLE_EQ(reval(option_class, 0), amount * df(to));
        EXPECT_DOUBLE_EQ(reval(option_class, 1), amount * df(from));
    }
}

// Call minus put on the same forward is the forward less the strike: a
// bought cap guarantee and a sold floor guarantee make the FRA.
TEST(RateGuarantee, CapLessFloorIsTheFra) {
    for (int16_t fra_type : {0, 1, 2}) {
        SCOPED_TRACE(fra_type);
        const double fra = QWR_REVAL_FRA(from, to, basis, curve(), 2, 1, strike, nominal, fra_type);
        EXPECT_NEAR(reval(1, fra_type) - reval(0, fra_type), fra, 1e-9 * nominal);
    }
}

TEST(RateGuarantee, TheArrayIsTheOptionsBlockScaledByTheDiscount) {
    const double forward = QWR_CALC_FRA(from, to, basis, curve(), 2, 1);
    const NumArray* plain = QPR_DARRAY(0, forward, strike, vol, expiry, 0, 1, 2, nullptr, nullptr);
    double figures[13];
    std::copy(plain->values, plain->values + 13, figures);
    for (int16_t fra_type : {0, 1, 2}) {
        SCOPED_TRACE(fra_type);
        const double d = fra_type == 2 ? 1 : df(fra_type == 0 ? to : from);
        const NumArray* a = QWR_CALC_IRG(from, to, basis, curve(), 2, 1, strike, 1, fra_type, expiry, vol);
        EXPECT_EQ(a, plain);  // the options add-in's own block
        ASSERT_EQ(a->rows, 1);
        ASSERT_EQ(a->columns, 13);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(a->values[i], figures[i] * d) << i;
        for (int i = 7; i < 13; ++i) EXPECT_EQ(a->values[i], figures[i]) << i;
        // The revaluation is the price on the period and nominal.
        EXPECT_DOUBLE_EQ(reval(1, fra_type), a->values[0] * (to - from) * nominal / basis);
    }
}

TEST(RateGuarantee, UnusableInputs) {
    // Another FRA type: 0, and the error block of thirteen error values.
    EXPECT_EQ(reval(1, 3), 0.0);
    EXPECT_EQ(reval(1, -1), 0.0);
    const NumArray* e = QWR_CALC_IRG(from, to, basis, curve(), 2, 1, strike, 1, 3, expiry, vol);
    ASSERT_EQ(e->rows, 1);
    ASSERT_EQ(e->columns, 13);
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(kedo::is_error(e->values[i])) << i;
    // A day basis of 0 and an unreadable curve are worth 0.
    EXPECT_EQ(reval(1, 2, strike, curve(), 0), 0.0);
    EXPECT_EQ(reval(1, 2, strike, nullptr), 0.0);
    EXPECT_EQ(QWR_REVAL_IRG(from, to, basis, curve(), 2, 3, strike, nominal, 1, 2, expiry, vol), 0.0);
    // A strike of 0 has no Black value: the options add-in's error value
    // comes back, in the number and as the unchanged array.
    EXPECT_TRUE(kedo::is_error(reval(1, 0, 0.0)));
    const NumArray* a = QWR_CALC_IRG(from, to, basis, curve(), 2, 1, 0.0, 1, 0, expiry, vol);
    ASSERT_EQ(kedo::element_count(a), 13u);
    EXPECT_TRUE(kedo::is_error(a->values[0]));
    EXPECT_EQ(a->values[7], expiry);  // fugit, untouched
}

}  // namespace

namespace {

// In the options add-in's multithread mode its results are heap blocks that
// no caller of this add-in would release: the figures come back in this
// add-in's own block, the same values, and the heap block is released (the
// sanitizer build reports a leak otherwise; found by the libFuzzer target
// through QWR_CALC_IRG).
TEST(RateGuarantee, MultithreadFiguresComeBackInThisAddinsBlock) {
    const NumArray* a = QWR_CALC_IRG(from, to, basis, curve(), 2, 1, strike, 1, 1, expiry, vol);
    double before[13];
    std::copy(a->values, a->values + 13, before);
    QPR_MULTITHREAD(1);
    const NumArray* b = QWR_CALC_IRG(from, to, basis, curve(), 2, 1, strike, 1, 1, expiry, vol);
    QPR_MULTITHREAD(0);
    ASSERT_EQ(b->rows, 1);
    ASSERT_EQ(b->columns, 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(b->values[i], before[i]) << i;
    QPR_MULTITHREAD(1);
    EXPECT_EQ(QPR_FREE(const_cast<NumArray*>(b)), 0);  // not a block of the options add-in
    QPR_MULTITHREAD(0);
}

}  // namespace
