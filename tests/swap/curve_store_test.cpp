// The curve store through its callers: curves kept under 32-bit keys by
// QWR_CREATE_ZERO and passed as 1 x 1 arrays to the queries, keys rounded
// half away from zero, keys replaced, key 0 and numbers that are no key, and
// a returned curve passed back with its zero rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using swap_test::fresh_key;
using swap_test::table;

namespace {

constexpr double s = 45306;

// One 90-day deposit at `rate` percent kept under `key`; the deposit rate
// read back through a key cell is the rate itself.
void store_deposit(int32_t key, double rate) {
    const kedo::OwnedArray points = table({{s, s + 90, rate}});
    QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, nullptr, key);
}

double rate_through(double cell) {
    const kedo::ScalarArray key(cell);
    return QWR_CALC_DEPOSIT(s, s + 90, 360, key.get(), 0, 1);
}

TEST(CurveStore, AKeyCellRoundsHalfAwayFromZero) {
    const int32_t k = fresh_key();
    store_deposit(k, 5.0);
    store_deposit(-k, 6.0);
    struct Case {
        double cell;
        double rate;  // 0: the cell is no key
    };
    const Case cases[] = {
        {double(k), 0.05},        {k + 0.4999, 0.05}, {k - 0.5, 0.05},  {k + 0.5, 0.0},
        {double(-k), 0.06},       {-k - 0.4999, 0.06}, {-k + 0.5, 0.06}, {-k - 0.5, 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(rate_through(c.cell), c.rate, 1e-15) << c.cell;
}

TEST(CurveStore, StoringUnderAKeyReplacesWhatItHeld) {
    const int32_t k = fresh_key();
    store_deposit(k, 5.0);
    store_deposit(k, 7.0);  // same shape: the block is reused
    EXPECT_NEAR(rate_through(k), 0.07, 1e-15);
    const kedo::OwnedArray longer = table({{s, s + 30, 4.0}, {s, s + 90, 4.5}});
    QWR_CREATE_ZERO(longer.get(), s, 360, 0, 0, nullptr, k);
    EXPECT_NEAR(rate_through(k), 0.045, 1e-15);
    // Keys are independent of the order they arrive in.
    const int32_t keys[] = {fresh_key() + 1000000, fresh_key(), INT32_MAX, INT32_MIN};
    for (int32_t key : keys) store_deposit(key, 3.0);
    for (int32_t key : keys) EXPECT_NEAR(rate_through(key), 0.03, 1e-15) << key;
    EXPECT_NEAR(rate_through(k), 0.045, 1e-15);
}

TEST(CurveStore, Key0AndNumbersThatAreNoKeyStandForThemselves) {
    store_deposit(0, 5.0);  // stores nothing
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double cell : {0.0, 3e9, -3e9, 1e300, nan, double(fresh_key())}) {
        SCOPED_TRACE(cell);
        // A one-value array is no curve: nothing to read.
        EXPECT_EQ(rate_through(cell), 0.0);
        const kedo::ScalarArray key(cell), date(s + 10);
        EXPECT_EQ(QWR_CALC_DF(date.get(), key.get(), 0, 1)->rows, 0u);
    }
    // A missing curve is the empty array.
    EXPECT_EQ(QWR_CALC_FRA(s, s + 90, 360, nullptr, 0, 1), 0.0);
}

TEST(CurveStore, ACurvePassedBackWithItsZeroRowsIsTheCurve) {
    const kedo::OwnedArray points = table({{s, s + 30, 5.0}, {s, s + 91, 5.2}, {s, s + 182, 5.3}});
    const int32_t k = fresh_key();
    const kedo::NumArray* returned = QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, nullptr, k);
    ASSERT_EQ(returned->rows, 120u);
    // The returned block itself, read before and while the add-in reuses it.
    const kedo::ScalarArray key(k);
    const double through_key = QWR_CALC_SWAP(s, s + 182, 4, key.get(), 2, 1);
    EXPECT_GT(through_key, 0.0);
    EXPECT_EQ(QWR_CALC_SWAP(s, s + 182, 4, returned, 2, 1), through_key);
    // A copy of the 120 rows as a worksheet range passes them.
    const kedo::OwnedArray range = [&] {
        kedo::OwnedArray a;
        a.copy_of(QWR_CREATE_ZERO(points.get(), s, 360, 0, 0, nullptr, 0));
        return a;
    }();
    EXPECT_EQ(QWR_CALC_SWAP(s, s + 182, 4, range.get(), 2, 1), through_key);
    const kedo::ScalarArray date(s + 100);
    const double df = QWR_CALC_DF(date.get(), range.get(), 2, 1)->values[0];
    EXPECT_EQ(QWR_CALC_DF(date.get(), key.get(), 2, 1)->values[0], df);
}

}  // namespace
