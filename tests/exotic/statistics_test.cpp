// Sample volatility, skewness and kurtosis in every series mode against
// values worked by hand, the edge cases (three prices, two prices, mode 0,
// skewness 0 and kurtosis 0.25), the observations' spread kept where their
// mean is far from 0, and the array builder.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/error_value.h"

namespace {

bool is_error(double x) { return kedo::is_error(x); }
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

constexpr double error = -99999999.9;  // the expected value is the error value
const double e = std::exp(1.0);

struct Case {
    const char* name;
    std::vector<double> data;
    double interval;
    int16_t mode;
    double vol, skew, kurtosis;
};

TEST(SampleStatistics, MatchValuesWorkedByHandInEveryMode) {
    const double r1 = std::log(1.1), r2 = std::log(0.9);
    const Case cases[] = {
        // Both log returns ln 1.1: no spread (v = 0 gives s = 0), and so no
        // skewness or kurtosis.
        {"prices 100, 110, 121", {100, 110, 121}, 1, 1, 0, error, error},
        {"two prices", {100, 110}, 1, 1, error, error, error},
        {"two values, mode 0", {1.1, 1.1}, 0, 0, 0, error, error},
        // Two log returns that differ: deviations of +-(r1 - r2)/2.
        {"three prices", {100, 110, 99}, 1, 1, std::fabs(r1 - r2) / std::sqrt(2.0), 0, 0.25},
        {"three prices, 4 a year", {100, 110, 99}, 0.25, 7, 2 * std::fabs(r1 - r2) / std::sqrt(2.0), 0, 0.25},
        {"three prices, negative mode", {100, 110, 99}, 1, -4, std::fabs(r1 - r2) / std::sqrt(2.0), 0, 0.25},
        // Deviations from the mean 3 of -2/3 .. 2/3; v = 5/18.
        {"values 1..5, mode 10", {1, 2, 3, 4, 5}, 0, 10, std::sqrt(5.0 / 18.0), 0, 11016.0 / 10125.0},
        {"values 1..5, mode 10, 4 a year", {1, 2, 3, 4, 5}, 0.25, 10, 2 * std::sqrt(5.0 / 18.0), 0, 11016.0 / 10125.0},
        // Deviations -1/2, -1/2, 1 from the mean 2.
        {"values 1, 1, 4, mode 10", {1, 1, 4}, 0, 10, std::sqrt(0.75), 2 / (3 * std::sqrt(3.0)), 2.0 / 3.0},
        {"zero mean, mode 10", {-1, 1}, 0, 10, error, error, error},
        {"one value, mode 10", {3}, 0, 10, error, error, error},
        // ln e, ln e and a non-positive value: mean 2/3 of three, deviations
        // 1/3, 1/3 and -1.
        {"relatives e, e, -1, mode 0", {e, e, -1}, 0, 0, 4 / std::sqrt(27.0), -2 / (3 * std::sqrt(3.0)), 2.0 / 3.0},
        // Changes relative to the later price: -1 where it is 0, then 50/50.
        {"prices 100, 0, 50, mode 11", {100, 0, 50}, 0, 11, std::sqrt(2.0), 0, 0.25},
        {"prices 100, 0, 50, mode 300", {100, 0, 50}, 0, 300, std::sqrt(2.0), 0, 0.25},
        // A ratio of 0 gives -1, a price of 0 before gives 1, then ln 1.1.
        {"prices 100, 0, 50, 55, mode 1", {100, 0, 50, 55}, 0, 1, 1.0015128606886572, -0.0631887650103004, 2.0 / 3.0},
        {"no values", {}, 1, 1, error, error, error},
    };
    const auto no_values = qxr::array(0, 0, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = qxr::row(c.data);
        const NumArray* d = c.data.empty() ? no_values.get() : data.get();
        const struct {
            double (*f)(const NumArray*, double, int16_t);
            double want;
        } statistics[] = {{QXR_CALC_VOL, c.vol}, {QXR_CALC_SKEW, c.skew}, {QXR_CALC_KURTOSIS, c.kurtosis}};
        for (const auto& s : statistics) {
            const double got = s.f(d, c.interval, c.mode);
            if (s.want == error) {
                EXPECT_TRUE(is_error(got)) << got;
            } else {
                EXPECT_NEAR(got, s.want, 1e-12 * std::max(1.0, std::fabs(s.want)));
            }
        }
    }
}

TEST(SampleStatistics, ReadTheDataRowByRowWhateverItsShape) {
    const std::vector<double> prices = {100, 103, 99, 104, 101, 108};
    const auto as_row = qxr::row(prices), as_grid = qxr::array(2, 3, prices), as_column = qxr::array(6, 1, prices);
    for (auto f : {QXR_CALC_VOL, QXR_CALC_SKEW, QXR_CALC_KURTOSIS}) {
        const double want = f(as_row.get(), 1.0 / 252, 1);
        EXPECT_FALSE(is_error(want));
        EXPECT_TRUE(same_bits(f(as_grid.get(), 1.0 / 252, 1), want));
        EXPECT_TRUE(same_bits(f(as_column.get(), 1.0 / 252, 1), want));
    }
    // A daily interval annualises by sqrt(252); no interval leaves it.
    EXPECT_NEAR(QXR_CALC_VOL(as_row.get(), 1.0 / 252, 1), QXR_CALC_VOL(as_row.get(), 0, 1) * std::sqrt(252.0), 1e-12);
    EXPECT_TRUE(same_bits(QXR_CALC_VOL(as_row.get(), -1, 1), QXR_CALC_VOL(as_row.get(), 0, 1)));
    EXPECT_TRUE(same_bits(QXR_CALC_VOL(as_row.get(), std::nan(""), 1), QXR_CALC_VOL(as_row.get(), 0, 1)));
    for (auto f : {QXR_CALC_VOL, QXR_CALC_SKEW, QXR_CALC_KURTOSIS}) EXPECT_TRUE(is_error(f(nullptr, 1, 1)));
}

TEST(SampleStatistics, KeepTheSpreadOfReturnsFarFromZero) {
    // Log returns of 0.5 +- 1e-8: the sum of squares less the squared sum
    // would lose most of the spread; steady growth must not give a negative
    // volatility.
    std::vector<double> prices = {1.0};
    for (int j = 0; j < 19; ++j) prices.push_back(prices.back() * std::exp(0.5 + (j % 2 == 0 ? 1e-8 : -1e-8)));
    const double a = 1.0 / 19.0;  // mean deviation of ten up and nine down moves, in 1e-8
    const double want = 1e-8 * std::sqrt((10 * (1 - a) * (1 - a) + 9 * (1 + a) * (1 + a)) / 18.0);
    EXPECT_NEAR(QXR_CALC_VOL(qxr::row(prices).get(), 0, 1) / want, 1.0, 1e-5);
    std::vector<double> steady;
    for (int k = 0; k < 50; ++k) steady.push_back(100 * std::pow(1.01, k));
    const double vol = QXR_CALC_VOL(qxr::row(steady).get(), 0, 1);
    EXPECT_GE(vol, 0.0);
    EXPECT_LT(vol, 1e-15);
}

TEST(BuildArray, ReturnsItsEightValuesAsAColumn) {
    const NumArray* a = QXR_BUILD_ARRAY(4, 90, 1, 0, 7, -2.5, 0.25, std::numeric_limits<double>::infinity());
    ASSERT_EQ(a->rows, 8);
    ASSERT_EQ(a->columns, 1);
    const std::vector<double> first(a->values, a->values + 8);
    EXPECT_EQ(first, (std::vector<double>{4, 90, 1, 0, 7, -2.5, 0.25, std::numeric_limits<double>::infinity()}));
    const NumArray* b = QXR_BUILD_ARRAY(1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(std::vector<double>(b->values, b->values + 8), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    // As an exotic array: a down-and-out call built from separate cells.
    const NumArray* e = QXR_BUILD_ARRAY(4, 90, 1, 0, 7, 0, 0, 0);
    const double price = QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 1, e, 100, 0, nullptr, nullptr);
    EXPECT_EQ(price, QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 1, qxr::row({4, 90, 1, 0, 7}).get(), 100, 0, nullptr,
                                    nullptr));
}

}  // namespace
