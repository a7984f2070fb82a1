// The two-asset rainbow grid: the forwards at no steps, binomial probabilities
// that sum to 1 and stay exact at the largest step counts, the row order, the
// grid's moments against the lognormal (and normal) ones, two-asset options
// from the rows against Margrabe's and Stulz's values, and the size limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "exotic/qxr_api.h"
#include "exotic/reference_table.h"
#include "frame/error_value.h"

namespace {

bool is_error(double x) { return kedo::is_error(x); }

// One rainbow request; the defaults are two correlated equities.
struct Rainbow {
    double rate1 = 0.05, spot1 = 100, vol1 = 0.3, yield1 = 0.02;
    int16_t model1 = 1;
    double rate2 = 0.05, spot2 = 90, vol2 = 0.2, yield2 = 0.01;
    int16_t model2 = 1;
    double time = 1, correlation = 0.5;
    int32_t steps = 20;

    struct Row {
        double first, second, probability;
    };
    struct Grid {
        std::size_t rows = 0, columns = 0;
        std::vector<Row> r;
        std::vector<double> values;
    };
    // The grid, copied out of the add-in's block.
    Grid operator()() const {
        const NumArray* a = QXR_RAINBOW(rate1, spot1, vol1, time, yield1, model1, rate2, spot2, vol2, yield2, model2,
                                        correlation, steps);
        Grid g;
        g.rows = a->rows;
        g.columns = a->columns;
        g.values.assign(a->values, a->values + g.rows * g.columns);
        if (g.columns == 3)
            for (std::size_t i = 0; i < g.rows; ++i)
                g.r.push_back({g.values[3 * i], g.values[3 * i + 1], g.values[3 * i + 2]});
        return g;
    }
    double forward1() const { return spot1 * std::exp((rate1 - yield1) * time); }
    double forward2() const { return spot2 * std::exp((rate2 - yield2) * time); }
};

template <typename F>
double expectation(const Rainbow::Grid& g, F f) {
    double sum = 0.0;
    for (const auto& row : g.r) sum += row.probability * f(row.first, row.second);
    return sum;
}

TEST(Rainbow, NoStepsGiveTheForwardsWithProbabilityOne) {
    struct Case {
        int16_t model1, model2;
        double spot2;
        bool futures1, futures2;
    } cases[] = {{1, 1, 90, false, false},  {2, 3, 90, true, true},  {12, 13, 90, true, true},
                 {10, 0, 90, false, false}, {5, 2, 90, false, true}, {1, 1, 0, false, false}};
    for (const Case& c : cases) {
        Rainbow rb;
        rb.steps = 0;
        rb.model1 = c.model1;
        rb.model2 = c.model2;
        rb.spot2 = c.spot2;
        const auto g = rb();
        ASSERT_EQ(g.rows, 1u);
        ASSERT_EQ(g.columns, 3u);
        EXPECT_EQ(g.r[0].first, c.futures1 ? rb.spot1 : rb.forward1()) << c.model1;
        EXPECT_EQ(g.r[0].second, c.futures2 ? rb.spot2 : rb.forward2()) << c.model2;
        EXPECT_EQ(g.r[0].probability, 1.0);
    }
}

// C(n, k) / 2^n exactly where C(n, k) fits 64 bits, else through the log
// gamma function in long double.
long double binomial_probability(int n, int k) {
    if (n <= 62) {
        uint64_t c = 1;
        for (int i = 1; i <= k; ++i) c = c * static_cast<uint64_t>(n - k + i) / static_cast<uint64_t>(i);
        return std::ldexp(static_cast<long double>(c), -n);
    }
    return std::exp(std::lgamma(static_cast<long double>(n) + 1) - std::lgamma(static_cast<long double>(k) + 1) -
                    std::lgamma(static_cast<long double>(n - k) + 1) - n * std::log(2.0L));
}

TEST(Rainbow, ProbabilitiesAreTheBinomialWeightsAndSumToOneAtAnySize) {
    // One asset up to the largest grid (1,666 rows), where 2^n and C(n, k)
    // alone overflow and C(n, 0)/2^n lies below the smallest double.
    for (int n : {1, 2, 7, 60, 300, 1029, 1100, 1665}) {
        SCOPED_TRACE(n);
        Rainbow rb;
        rb.spot2 = 0;
        rb.steps = n;
        const auto g = rb();
        ASSERT_EQ(g.rows, static_cast<std::size_t>(n + 1));
        double sum = 0.0;
        for (int k = 0; k <= n; ++k) {
            const double p = g.r[k].probability;
            ASSERT_TRUE(std::isfinite(p) && p >= 0.0) << k;
            EXPECT_EQ(p, g.r[n - k].probability) << k;
            EXPECT_EQ(g.r[k].second, 0.0);
            const long double want = binomial_probability(n, k);
            if (want > 1e-300L) {
                EXPECT_NEAR(p / static_cast<double>(want), 1.0, 2e-12) << k;
            }
            sum += p;
        }
        EXPECT_NEAR(sum, 1.0, 1e-14);
        if (n == 1665) {
            EXPECT_EQ(g.r[0].probability, 0.0);  // 2^-1665 rounds to 0
        }
    }
    for (int n : {1, 10, 39}) {
        Rainbow rb;
        rb.steps = n;
        const auto g = rb();
        ASSERT_EQ(g.rows, static_cast<std::size_t>((n + 1) * (n + 1)));
        double sum = 0.0;
        for (int k = 0; k <= n; ++k)
            for (int l = 0; l <= n; ++l) {
                const double p = g.r[k * (n + 1) + l].probability;
                EXPECT_NEAR(p / static_cast<double>(binomial_probability(n, k) * binomial_probability(n, l)), 1.0,
                            1e-13);
                sum += p;
            }
        EXPECT_NEAR(sum, 1.0, 1e-14) << n;
    }
}

TEST(Rainbow, RowsRunFromTheLowestFirstAssetLevelToItsMirror) {
    for (double rho : {0.5, -0.7}) {
        Rainbow rb;
        rb.steps = 9;
        rb.correlation = rho;
        const auto g = rb();
        const std::size_t n1 = 10, rows = g.rows;
        ASSERT_EQ(rows, n1 * n1);
        const double centre1 = g.r[0].first * g.r[rows - 1].first;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::size_t block = i / n1, j = rows - 1 - i;
            // One first-asset level per block, rising block by block; the
            // second asset rising within a block.
            EXPECT_EQ(g.r[i].first, g.r[block * n1].first);
            if (block > 0) {
                EXPECT_GT(g.r[i].first, g.r[(block - 1) * n1].first);
            }
            if (i % n1 > 0) {
                EXPECT_GT(g.r[i].second, g.r[i - 1].second);
            }
            // Row i and its mirror from the other end: equal probability,
            // levels mirrored about the grid centre.
            EXPECT_EQ(g.r[i].probability, g.r[j].probability);
            EXPECT_NEAR(g.r[i].first * g.r[j].first / centre1, 1.0, 1e-13);
            EXPECT_NEAR(g.r[i].second * g.r[j].second / (g.r[0].second * g.r[rows - 1].second), 1.0, 1e-13);
        }
    }
}

TEST(Rainbow, TheGridMomentsApproachTheLognormalMomentsAsStepsGrow) {
    Rainbow rb;
    rb.yield2 = 0.03;
    const double f1 = rb.forward1(), f2 = rb.forward2(), T = rb.time;
    const struct {
        const char* name;
        double want;
        double (*f)(double, double);
    } moments[] = {
        {"E[S2]", f2, [](double, double b) { return b; }},
        {"E[S1^2]", f1 * f1 * std::exp(rb.vol1 * rb.vol1 * T), [](double a, double) { return a * a; }},
        {"E[S2^2]", f2 * f2 * std::exp(rb.vol2 * rb.vol2 * T), [](double, double b) { return b * b; }},
        {"E[S1 S2]", f1 * f2 * std::exp(rb.correlation * rb.vol1 * rb.vol2 * T),
         [](double a, double b) { return a * b; }},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        double previous = 1.0;
        for (int32_t n : {3, 9, 19, 39}) {
            rb.steps = n;
            const double error = std::fabs(expectation(rb(), m.f) / m.want - 1.0);
            EXPECT_LE(error, previous) << n;
            previous = error;
        }
        EXPECT_LT(previous, 5e-4);
    }
    // The first asset's mean is matched at every step count (the second's
    // only as the steps grow, its steps mixing both assets' moves).
    for (int32_t n : {1, 2, 5, 39}) {
        rb.steps = n;
        EXPECT_NEAR(expectation(rb(), [](double a, double) { return a; }) / f1, 1.0, 1e-14) << n;
    }
}

TEST(Rainbow, ArithmeticGridsHaveTheNormalMeanAndVariance) {
    // Arithmetic above model 9 for the first asset and above model 5 for the
    // second: levels C (1 + x) with the forward as centre.
    Rainbow rb;
    rb.model1 = 10;
    rb.model2 = 6;
    rb.steps = 25;
    const auto g = rb();
    const double f1 = rb.forward1(), f2 = rb.forward2(), T = rb.time;
    const double m1 = expectation(g, [](double a, double) { return a; });
    const double m2 = expectation(g, [](double, double b) { return b; });
    EXPECT_NEAR(m1 / f1, 1.0, 1e-13);
    EXPECT_NEAR(m2 / f2, 1.0, 1e-13);
    EXPECT_NEAR(
        expectation(g, [&](double a, double) { return (a - m1) * (a - m1); }) / (f1 * f1 * rb.vol1 * rb.vol1 * T), 1.0,
        1e-12);
    EXPECT_NEAR(
        expectation(g, [&](double, double b) { return (b - m2) * (b - m2); }) / (f2 * f2 * rb.vol2 * rb.vol2 * T), 1.0,
        1e-12);
    EXPECT_NEAR(expectation(g, [&](double a, double b) { return (a - m1) * (b - m2); }) /
                    (f1 * f2 * rb.correlation * rb.vol1 * rb.vol2 * T),
                1.0, 1e-12);
    // Futures models carry nothing: the centre is the price itself.
    rb.model1 = 12;
    rb.model2 = 13;
    const auto futures = rb();
    EXPECT_NEAR(expectation(futures, [](double a, double) { return a; }) / rb.spot1, 1.0, 1e-13);
    EXPECT_NEAR(expectation(futures, [](double, double b) { return b; }) / rb.spot2, 1.0, 1e-13);
}

struct TwoAssetReference {
    std::string payoff;
    double rate, spot1, vol1, yield1, spot2, vol2, yield2, correlation, time, strike, value;
};

std::vector<TwoAssetReference> two_asset_references() {
    std::vector<TwoAssetReference> rows;
    for (const std::string& line : qxr::data_lines("rainbow_reference.csv")) {
        std::istringstream s(line);
        TwoAssetReference r;
        s >> r.payoff >> r.rate >> r.spot1 >> r.vol1 >> r.yield1 >> r.spot2 >> r.vol2 >> r.yield2 >> r.correlation >>
            r.time >> r.strike >> r.value;
        rows.push_back(r);
    }
    EXPECT_EQ(rows.size(), 12u);
    return rows;
}

TEST(Rainbow, TwoAssetOptionsFromTheRowsMeetMargrabeAndStulz) {
    // The discounted weighted sum of the payoff over the rows, against
    // tests/data/rainbow_reference.csv (QuantLib's analytic engines): the
    // exchange option max(S1 - S2, 0) and calls on the maximum and the minimum.
    for (const auto& ref : two_asset_references()) {
        SCOPED_TRACE(testing::Message() << ref.payoff << " rho " << ref.correlation << " value " << ref.value);
        Rainbow rb;
        rb.rate1 = rb.rate2 = ref.rate;
        rb.spot1 = ref.spot1;
        rb.vol1 = ref.vol1;
        rb.yield1 = ref.yield1;
        rb.spot2 = ref.spot2;
        rb.vol2 = ref.vol2;
        rb.yield2 = ref.yield2;
        rb.correlation = ref.correlation;
        rb.time = ref.time;
        const double K = ref.strike;
        const auto value = [&](int32_t n) {
            rb.steps = n;
            const auto g = rb();
            double v;
            if (ref.payoff == "exchange")
                v = expectation(g, [](double a, double b) { return std::max(a - b, 0.0); });
            else if (ref.payoff == "best_call")
                v = expectation(g, [K](double a, double b) { return std::max(std::max(a, b) - K, 0.0); });
            else
                v = expectation(g, [K](double a, double b) { return std::max(std::min(a, b) - K, 0.0); });
            return v * std::exp(-ref.rate * ref.time);
        };
        // 40 levels per asset, the largest two-asset grid: within 0.1 % of the
        // larger spot, and closer than 10 levels.
        const double coarse = std::fabs(value(9) - ref.value), fine = std::fabs(value(39) - ref.value);
        EXPECT_LT(fine, 0.001 * std::max(ref.spot1, ref.spot2));
        EXPECT_LT(fine, coarse);
    }
}

TEST(Rainbow, SizeLimitsAndUnusableInputs) {
    Rainbow rb;
    // 40 x 40 rows of 3 values fit in 5,000; 41 x 41 do not.
    rb.steps = 39;
    EXPECT_EQ(rb().rows, 1600u);
    rb.steps = 40;
    auto g = rb();
    EXPECT_EQ(g.rows, 0u);
    EXPECT_EQ(g.columns, 3u);
    rb.steps = 1 << 30;
    EXPECT_EQ(rb().rows, 0u);
    rb.spot2 = 0;
    rb.steps = 1665;
    EXPECT_EQ(rb().rows, 1666u);
    rb.steps = 1666;
    EXPECT_EQ(rb().rows, 0u);
    // Negative steps: one row of error values.
    for (int32_t steps : {-1, -40, INT32_MIN}) {
        rb.steps = steps;
        g = rb();
        ASSERT_EQ(g.rows, 1u) << steps;
        for (double x : g.values) EXPECT_TRUE(is_error(x));
    }
    // A negative volatility or no time: every value of the grid is the error.
    const struct {
        const char* name;
        double vol1, vol2, time;
    } unusable[] = {{"vol 1", -0.1, 0.2, 1},
                    {"vol 2", 0.3, -0.2, 1},
                    {"no time", 0.3, 0.2, 0},
                    {"negative time", 0.3, 0.2, -1},
                    {"time not a number", 0.3, 0.2, std::nan("")}};
    for (const auto& u : unusable) {
        Rainbow bad;
        bad.steps = 5;
        bad.vol1 = u.vol1;
        bad.vol2 = u.vol2;
        bad.time = u.time;
        g = bad();
        ASSERT_EQ(g.rows, 36u) << u.name;
        for (double x : g.values) EXPECT_TRUE(is_error(x)) << u.name;
    }
}

}  // namespace
