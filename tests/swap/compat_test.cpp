// The older currency interface through its exports: discount factors, forward
// zero, swap and FRA rates, volatility and the plain fields from a 40-value
// array in any shape, the band weights, the size and date checks, and the
// two rounding exports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

namespace {

constexpr double spot = 36000.0;

// Fits with constant zero rates (A 5%, B 4%), constant swap rates (A and B
// 6%), band weights 0.2, 0.5 and 0.8, a 360-day money market, FX 1.35 and a
// volatility of 20% rising 1% per 1000 days.
std::vector<double> interface_values() {
    std::vector<double> v(40, 0.0);
    v[5] = 0.04;    // zero B
    v[6] = 0.2;     // weight below 365 days
    v[7] = 360.0;   // money-market days per annum
    v[13] = 0.05;   // zero A
    v[14] = 0.5;    // weight 365..729
    v[15] = 777.0;  // not read
    v[21] = 0.06;   // swap B
    v[22] = 0.8;    // weight 730..1094
    v[23] = spot;
    v[29] = 0.06;   // swap A
    v[31] = 1.35;   // FX
    v[36] = 1e-5;   // volatility slope per day
    v[37] = 0.2;
    return v;
}

kedo::OwnedArray make_array(std::size_t rows, std::size_t columns, const std::vector<double>& v) {
    kedo::OwnedArray a(rows, columns);
    for (std::size_t i = 0; i < rows * columns && i < v.size(); ++i) a.get()->values[i] = v[i];
    return a;
}

struct Shapes : ::testing::Test {
    std::vector<double> v = interface_values();
    kedo::OwnedArray column = make_array(40, 1, v);
    kedo::OwnedArray row = make_array(1, 40, v);
    kedo::OwnedArray block_4x10 = make_array(4, 10, v);
    kedo::OwnedArray block_8x5 = make_array(8, 5, v);
    const NumArray* shapes[4] = {column.get(), row.get(), block_4x10.get(), block_8x5.get()};
};

// Forward annual zero rate from discount factors: (DF(a)/DF(b))^(365.25/(b-a)) - 1.
double forward_from_discount(double a, double b, const NumArray* c) {
    return std::pow(QWR_DISCF(a, c) / QWR_DISCF(b, c), 365.25 / (b - a)) - 1.0;
}

// Reference values worked by hand from the fits above.
TEST_F(Shapes, ReadersOnHandWorkedValues) {
    const double y = 365.25;
    struct Case {
        const char* name;
        double got_from_column;
        double want;
    };
    const NumArray* c = column.get();
    const Case cases[] = {
        {"DISCF at spot", QWR_DISCF(spot, c), 1.0},
        {"DISCF 4 years out, weight 1", QWR_DISCF(spot + 4 * y, c), std::pow(1.05, -4.0)},
        {"DISCF 100 days, blended 0.2 A + 0.8 B", QWR_DISCF(spot + 100, c), std::pow(1.042, -100 / y)},
        {"DISCF 5 days before spot", QWR_DISCF(spot - 5, c), std::pow(1.042, 5 / y)},
        {"DISCF 6 days before spot", QWR_DISCF(spot - 6, c), 0.0},
        {"ZERO 4y to 5y, weight 1", QWR_ZERO(spot + 4 * y, spot + 5 * y, c), 0.05},
        {"SWAP from spot over 5y", QWR_SWAP(spot, spot + 5 * y, c), 0.06},
        // s = 1, e = 5: v = 1.5 s / e = 0.3 on the 5% zero forward (bands 0.5 to 1).
        {"SWAP 1y to 5y blends the zero forward", QWR_SWAP(spot + y, spot + 5 * y, c),
         0.3 * forward_from_discount(spot + y, spot + 5 * y, c) + 0.7 * 0.06},
        // s = 3, e = 5: v = 1 - 0.5 * 2 / 5 = 0.8.
        {"SWAP 3y to 5y", QWR_SWAP(spot + 3 * y, spot + 5 * y, c), 0.8 * 0.05 + 0.2 * 0.06},
        {"FRA in one band: P = 0.2",
         QWR_FRA(spot + 100, spot + 200, c),
         0.2 * (std::pow(1.05, 100 / y) - 1) * 3.6 + 0.8 * (std::pow(1.04, 100 / y) - 1) * 3.6},
        {"FRA across 365: P = (65 * 0.2 + 35 * 0.5) / 100",
         QWR_FRA(spot + 300, spot + 400, c),
         0.305 * (std::pow(1.05, 100 / y) - 1) * 3.6 + 0.695 * (std::pow(1.04, 100 / y) - 1) * 3.6},
        {"FRA across 365 and 730: P = (3 * 0.2 + 365 * 0.5 + 2 * 0.8) / 370",
         QWR_FRA(spot + 362, spot + 732, c),
         184.7 / 370 * (std::pow(1.05, 370 / y) - 1) * 360 / 370 +
             (1 - 184.7 / 370) * (std::pow(1.04, 370 / y) - 1) * 360 / 370},
        {"FRA past 1095 days: fit A alone", QWR_FRA(spot + 1200, spot + 1290, c),
         (std::pow(1.05, 90 / y) - 1) * 4.0},
        {"FRA of 375 days", QWR_FRA(spot + 100, spot + 475, c), 0.0},
        {"FRA ending before it starts", QWR_FRA(spot + 200, spot + 100, c), 0.0},
        {"VOL 1000 days out", QWR_VOL(spot + 1000, c), 0.21},
        {"FX", QWR_FX(c), 1.35},
        {"DPA", QWR_DPA(c), 360.0},
        {"DATESPOT", QWR_DATESPOT(c), spot},
        {"DISCF on 31000", QWR_DISCF(31000, c), 0.0},
        {"ZERO to 55000", QWR_ZERO(spot, 55000, c), 0.0},
        {"VOL before 31000", QWR_VOL(30000, c), 0.0},
        {"ZERO of an empty period", QWR_ZERO(spot + 10, spot + 10, c), 0.0},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.got_from_column, k.want, 1e-12) << k.name;
}

// The forward zero rate compounds exactly between the two discount factors,
// inside a band and across band edges; the forward swap rate over a year or
// less is the forward zero rate.
TEST_F(Shapes, ForwardZeroMatchesTheDiscountFactors) {
    const NumArray* c = column.get();
    const double periods[][2] = {{0, 90}, {-5, 200}, {300, 400}, {200, 900}, {700, 1200}, {100, 3000}, {1100, 1500}};
    for (const auto& p : periods) {
        const double a = spot + p[0], b = spot + p[1];
        EXPECT_NEAR(QWR_ZERO(a, b, c), forward_from_discount(a, b, c), 1e-12) << p[0] << " " << p[1];
        if (p[1] - p[0] <= 1.25 * 365.25) {
            EXPECT_EQ(QWR_SWAP(a, b, c), QWR_ZERO(a, b, c));
        }
    }
}

// Every reader gives the same figure from a column, a row, 4 x 10 and 8 x 5.
TEST_F(Shapes, AnyShapeOfFortyValuesReadsAlike) {
    auto all = [](const NumArray* a) {
        return std::vector<double>{QWR_DISCF(spot + 500, a),       QWR_ZERO(spot + 100, spot + 800, a),
                                   QWR_SWAP(spot + 400, spot + 2000, a), QWR_FRA(spot + 300, spot + 480, a),
                                   QWR_VOL(spot + 50, a),           QWR_FX(a),
                                   QWR_DPA(a),                      QWR_DATESPOT(a),
                                   QWR_RATIO(400, a),               QWR_SZERO(spot + 800, a),
                                   QWR_SSWAP(spot + 800, a)};
    };
    const std::vector<double> want = all(column.get());
    for (const NumArray* a : shapes) EXPECT_EQ(all(a), want);
}

TEST_F(Shapes, BandWeightsAndBlendedRates) {
    const NumArray* c = row.get();
    const double weights[][2] = {{-10, 0.2}, {0, 0.2},    {364.9, 0.2}, {365, 0.5},
                                 {729, 0.5}, {730, 0.8}, {1094.5, 0.8}, {1095, 1.0}};
    for (const auto& w : weights) EXPECT_EQ(QWR_RATIO(w[0], c), w[1]) << w[0];
    EXPECT_NEAR(QWR_SZERO(spot + 100, c), 0.2 * 0.05 + 0.8 * 0.04, 1e-15);
    EXPECT_NEAR(QWR_SZERO(spot + 800, c), 0.8 * 0.05 + 0.2 * 0.04, 1e-15);
    EXPECT_NEAR(QWR_SSWAP(spot + 800, c), 0.06, 1e-15);
    EXPECT_EQ(QWR_SZERO(31000, c), 0.0);
}

// The registered readers want exactly 40 values; the exported-only readers
// take longer arrays by position but give 0 for a shorter one instead of
// reading past its end. A missing array is the error value for all.
TEST_F(Shapes, SizeChecks) {
    std::vector<double> longer = v;
    longer.push_back(5.0);
    const kedo::OwnedArray a41 = make_array(41, 1, longer);
    const kedo::OwnedArray a39 = make_array(39, 1, v);
    const kedo::OwnedArray a24 = make_array(24, 1, v);
    const kedo::OwnedArray a7 = make_array(1, 7, v);
    const kedo::OwnedArray empty(0, 0);
    for (const NumArray* bad : {a41.get(), a39.get(), a24.get(), empty.get()}) {
        EXPECT_EQ(QWR_DISCF(spot + 10, bad), 0.0);
        EXPECT_EQ(QWR_ZERO(spot, spot + 10, bad), 0.0);
        EXPECT_EQ(QWR_SWAP(spot, spot + 10, bad), 0.0);
        EXPECT_EQ(QWR_FRA(spot, spot + 10, bad), 0.0);
        EXPECT_EQ(QWR_VOL(spot, bad), 0.0);
        EXPECT_EQ(QWR_FX(bad), 0.0);
        EXPECT_EQ(QWR_DPA(bad), 0.0);
        EXPECT_EQ(QWR_DATESPOT(bad), 0.0);
    }
    EXPECT_EQ(QWR_RATIO(400, a41.get()), 0.5);
    EXPECT_EQ(QWR_SZERO(spot + 800, a41.get()), QWR_SZERO(spot + 800, column.get()));
    EXPECT_EQ(QWR_SSWAP(spot + 800, a41.get()), QWR_SSWAP(spot + 800, column.get()));
    for (const NumArray* short_array : {a39.get(), a24.get(), a7.get(), empty.get()}) {
        EXPECT_EQ(QWR_RATIO(400, short_array), 0.0);
        EXPECT_EQ(QWR_SZERO(spot + 800, short_array), 0.0);
        EXPECT_EQ(QWR_SSWAP(spot + 800, short_array), 0.0);
    }
    for (double x : {QWR_DISCF(spot, nullptr), QWR_ZERO(spot, spot + 1, nullptr), QWR_SWAP(spot, spot + 1, nullptr),
                     QWR_FRA(spot, spot + 1, nullptr), QWR_VOL(spot, nullptr), QWR_FX(nullptr), QWR_DPA(nullptr),
                     QWR_DATESPOT(nullptr), QWR_RATIO(1, nullptr), QWR_SZERO(spot, nullptr),
                     QWR_SSWAP(spot, nullptr)})
        EXPECT_TRUE(kedo::is_error(x));
}

// Fits that make a growth factor negative, and absurd dates, give 0, never a
// NaN.
TEST(Compat, UnusableFitsGiveZero) {
    std::vector<double> v = interface_values();
    v[5] = -1.5;  // zero B: 1 + B < 0
    v[13] = -1.5;
    v[21] = -1.5;
    v[29] = -1.5;
    const kedo::OwnedArray a = make_array(40, 1, v);
    const double nan_value = std::numeric_limits<double>::quiet_NaN();
    for (double x : {QWR_DISCF(spot + 100, a.get()), QWR_ZERO(spot + 10, spot + 100, a.get()),
                     QWR_SWAP(spot + 10, spot + 1000, a.get()), QWR_FRA(spot + 10, spot + 100, a.get()),
                     QWR_FRA(spot + 1200, spot + 1300, a.get()), QWR_DISCF(nan_value, a.get()),
                     QWR_ZERO(nan_value, spot, a.get()), QWR_VOL(nan_value, a.get())})
        EXPECT_EQ(x, 0.0);
}

TEST(Compat, Rounding) {
    struct Case {
        double x;
        int16_t decimals;
        double round, down;
    };
    const Case cases[] = {
        {2.5, 0, 3.0, 2.0},
        {-2.5, 0, -3.0, -2.0},
        {-2.59, 1, -2.6, -2.5},
        {2.449, 2, 2.45, 2.44},
        {1234.5, -2, 1200.0, 1200.0},
        {1250.0, -2, 1300.0, 1200.0},
        {0.0, 3, 0.0, 0.0},
        {1.2345678, 400, 1.2345678, 1.2345678},  // more decimals than a double holds
        {1e300, 20, 1e300, 1e300},
        {987.6, -400, 0.0, 0.0},
        {-987.6, -32768, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(QWR_ROUND(c.x, c.decimals), c.round) << c.x << " " << c.decimals;
        EXPECT_DOUBLE_EQ(QWR_ROUNDDOWN(c.x, c.decimals), c.down) << c.x << " " << c.decimals;
    }
}

}  // namespace

// A result that overflows or is not a number is the error value (found by
// the robustness driver: kedo call QWR_ROUND nan 2, kedo call
// QWR_WORK_DAY inf).
TEST(Compat, NonFiniteOutcomesAreTheErrorValue) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double value;
    };
    const Case cases[] = {
        {"QWR_ROUND(nan, 2)", QWR_ROUND(nan, 2)},
        {"QWR_ROUNDDOWN(-inf, 0)", QWR_ROUNDDOWN(-inf, 0)},
        {"QWR_WORK_DAY(inf)", QWR_WORK_DAY(inf)},
        {"QWR_WORK_DAY(nan)", QWR_WORK_DAY(nan)},
    };
    for (const Case& c : cases) EXPECT_TRUE(kedo::is_error(c.value)) << c.what << " gave " << c.value;
    EXPECT_DOUBLE_EQ(QWR_ROUND(2.345, 1), 2.3);
}
