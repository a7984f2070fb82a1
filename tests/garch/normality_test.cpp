// QHR_NORMALITY_TEST against scipy's distributions on the same statistics,
// its cell counts and failures, and the incomplete gamma function behind the
// chi-square probability.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "garch/garch_data.h"
#include "garch/incomplete_gamma.h"
#include "garch/normal_distribution.h"
#include "garch/normality_test.h"
#include "garch/qhr_api.h"

namespace {

std::vector<double> test(const std::vector<double>& sample) {
    const auto s = qhr::column(sample);
    return qhr::values_of(QHR_NORMALITY_TEST(s.get()));
}

struct Sample {
    std::vector<double> x, result;
};

std::map<std::string, Sample> reference_samples() {
    std::map<std::string, Sample> samples;
    for (const auto& row : qhr::data::read_table("normality_reference.csv")) {
        if (row.size() < 3) continue;
        Sample& s = samples[row[0]];
        (row[1] == "x" ? s.x : s.result).push_back(std::stod(row[2]));
    }
    return samples;
}

// Source: normality_reference.csv: scipy's skew and kurtosis (bias
// corrected), kolmogorov, gammaincc and norm.ppf cell bounds, and the Kuiper
// series summed to 200 terms, on the distances of the suite's normal
// function; samples of 10 to 2600 values, normal and not.
TEST(GarchNormalityTest, MatchesIndependentImplementations) {
    const auto samples = reference_samples();
    ASSERT_EQ(samples.size(), 7u);
    for (const auto& [name, s] : samples) {
        SCOPED_TRACE(name);
        ASSERT_EQ(s.result.size(), 6u);
        const std::vector<double> r = test(s.x);
        ASSERT_EQ(r.size(), 6u);
        for (std::size_t row = 0; row < 4; ++row)
            EXPECT_NEAR(r[row], s.result[row], 1e-7 * std::max(1.0, s.result[row])) << "row " << row;
        EXPECT_NEAR(r[4], s.result[4], 1e-10);
        EXPECT_NEAR(r[5], s.result[5], 1e-10);
    }
}

TEST(GarchNormalityTest, CellCounts) {
    struct Case {
        std::size_t n, cells;
    };
    const Case cases[] = {{4, 8},      {10, 8},     {11, 20},    {100, 20},     {101, 40},   {500, 40},
                          {501, 60},   {1200, 60},  {1201, 80},  {2500, 80},    {2501, 112}, {6000, 112},
                          {6001, 140}, {10000, 140}, {10001, 180}, {65535, 180}};
    for (const Case& c : cases) EXPECT_EQ(kedo::garch::chi_square_cells(c.n), c.cells) << c.n;
}

// Source: standard normal table values (1.959964 at 97.5 %, -1.644854 at
// 5 %, -6.361341 at 1e-10).
TEST(GarchNormalityTest, NormalQuantile) {
    using kedo::garch::normal_quantile;
    EXPECT_EQ(normal_quantile(0.5), 0.0);
    EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-15);
    EXPECT_NEAR(normal_quantile(0.05), -1.6448536269514729, 1e-15);
    EXPECT_NEAR(normal_quantile(1e-10), -6.361340902404056, 1e-12);
    EXPECT_EQ(normal_quantile(0.0), -INFINITY);
    EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
}

TEST(GarchNormalityTest, UnusableSamplesFillEveryRowWithStatus27) {
    const std::vector<double> fail(6, -99999999.27);
    EXPECT_EQ(test({1, 2, 3}), fail);
    EXPECT_EQ(test({}), fail);
    EXPECT_EQ(test({5}), fail);
    EXPECT_EQ(test({2, 2, 2, 2, 2}), fail);           // standardize to 0 and are all dropped
    // Zeros of the raw sample are not at its mean: they stay.
    EXPECT_NE(test({1, 2, 3, 4, 0, 0, 0})[4], -99999999.27);
    EXPECT_EQ(test({1, NAN, 3, 4, 5}), fail);          // moments that are not numbers
    EXPECT_EQ(test({1, INFINITY, 3, 4, 5}), fail);
    const auto absent = QHR_NORMALITY_TEST(nullptr);
    EXPECT_EQ(qhr::values_of(absent), fail);
}

TEST(GarchNormalityTest, TrailingValuesAtTheMeanAreDropped) {
    // The mean of these eight values is 0.5; the last two standardize to 0
    // and the test runs on the first six, standardized with all eight.
    const std::vector<double> sample = {-1.2, 0.3, 2.0, -0.4, 1.1, 1.2, 0.5, 0.5};
    kedo::garch::Vector standardized(sample.data(), sample.size());
    kedo::garch::standardize(standardized);
    EXPECT_EQ(standardized[6], 0.0);
    EXPECT_EQ(standardized[7], 0.0);
    double expected[6];
    kedo::garch::normality_statistics(kedo::garch::Vector(standardized.data(), 6), expected);
    EXPECT_EQ(test(sample), std::vector<double>(expected, expected + 6));
    EXPECT_NE(expected[4], -99999999.27);
}

TEST(GarchNormalityTest, KuiperIs100BelowLambda04) {
    // Normal quantiles at (j - 1/2)/n: the distances are about 1/(2n).
    std::vector<double> sample;
    for (int j = 1; j <= 1000; ++j) sample.push_back(kedo::garch::normal_quantile((j - 0.5) / 1000));
    const std::vector<double> r = test(sample);
    EXPECT_EQ(r[2], 100.0);
    EXPECT_GT(r[1], 99.0);
    EXPECT_GT(r[3], 99.0);
    EXPECT_DOUBLE_EQ(r[0], (r[1] + r[2] + r[3]) / 3);
    EXPECT_NEAR(r[4], 0.0, 1e-12);
}

TEST(GarchNormalityTest, SeriesProbabilities) {
    using kedo::garch::kolmogorov_probability;
    using kedo::garch::kuiper_probability;
    // Source: the Kolmogorov distribution's tabulated points, Q(1.36) ~ 0.0494
    // and Q(1.63) ~ 0.0098 (the 5 % and 1 % critical values).
    EXPECT_NEAR(kolmogorov_probability(1.3581), 0.05, 1e-4);
    EXPECT_NEAR(kolmogorov_probability(1.6276), 0.01, 1e-4);
    EXPECT_NEAR(kuiper_probability(1.747), 0.05, 1e-3);
    // Next to 0 the alternating terms no longer fall within 10,000 of them.
    EXPECT_EQ(kolmogorov_probability(1e-6), -99999999.42);
}

// Source: gamma_reference.csv, scipy.special.gammaincc and gammaln.
TEST(GarchIncompleteGamma, MatchesScipy) {
    std::size_t checked = 0;
    for (const auto& row : qhr::data::read_table("gamma_reference.csv")) {
        if (row.size() < 4) continue;
        const double a = std::stod(row[1]), x = std::stod(row[2]), v = std::stod(row[3]);
        if (row[0] == "q") {
            EXPECT_NEAR(kedo::garch::upper_incomplete_gamma(a, x), v, 2e-9 * std::max(v, 1e-3)) << a << " " << x;
        } else {
            EXPECT_NEAR(kedo::garch::log_gamma(a), v, 1e-9 * std::max(1.0, std::fabs(v))) << a;
        }
        ++checked;
    }
    EXPECT_GT(checked, 50u);
}

TEST(GarchIncompleteGamma, DomainAndReflection) {
    using kedo::garch::log_gamma;
    using kedo::garch::upper_incomplete_gamma;
    EXPECT_EQ(upper_incomplete_gamma(0.0, 1.0), -99999999.41);
    EXPECT_EQ(upper_incomplete_gamma(2.0, -1.0), -99999999.41);
    EXPECT_EQ(upper_incomplete_gamma(2.0, 0.0), 1.0);
    EXPECT_EQ(upper_incomplete_gamma(2.0, NAN), -99999999.42);
    // Both sides of 1 and 1 itself, where the reflection hands over.
    EXPECT_NEAR(log_gamma(1.0), 0.0, 1e-9);
    EXPECT_NEAR(log_gamma(1.0 - 1e-9), log_gamma(1.0 + 1e-9), 1e-8);
    EXPECT_NEAR(log_gamma(0.5), std::log(std::sqrt(M_PI)), 1e-9);
    EXPECT_NEAR(log_gamma(0.25), std::lgamma(0.25), 1e-9);
}

}  // namespace
