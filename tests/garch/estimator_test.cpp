// QHR_ESTIMATOR: BHHH fits of simulated series against an independent
// maximisation of the same likelihood, the standard errors, the result
// layout, the initial-guess layouts and the statuses of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "garch/bhhh_estimator.h"
#include "garch/garch_data.h"
#include "garch/garch_model.h"
#include "garch/qhr_api.h"

namespace {

constexpr double rate = 0.05;
constexpr double closes = 252.0;
constexpr double start_vol = 0.16;

struct Fit {
    std::vector<double> first, second;  // the two result columns
};

Fit estimate(const std::vector<double>& prices, int code, const NumArray* guess = nullptr, double vol = start_vol) {
    const auto p = qhr::column(prices);
    const NumArray* r = QHR_ESTIMATOR(p.get(), code, rate, closes, vol, 0.0, guess);
    Fit f;
    if (r && r->columns == 2) {
        f.first = qhr::column_of(r, 0);
        f.second = qhr::column_of(r, 1);
    } else if (r) {
        f.first = qhr::values_of(r);
    }
    return f;
}

// The parameter rows of a result column (code 1 without its zero row).
std::vector<double> parameters_of(const std::vector<double>& column, int code) {
    std::vector<double> p(column.begin() + 3, column.end());
    if (code == 1) p.erase(p.begin() + 1);
    return p;
}

// The fits are computed once per program: each takes a few dozen passes over
// 2000 returns.
const Fit& reference_fit(int code) {
    static Fit fits[3];
    static bool done[3] = {};
    if (!done[code - 1]) {
        fits[code - 1] = estimate(qhr::data::series(code), code);
        done[code - 1] = true;
    }
    return fits[code - 1];
}

// Source: garch_reference.csv, scipy's Nelder-Mead maximum of the
// log-likelihood written independently in tools/make_garch_reference.py.
TEST(GarchEstimator, FitsReachTheIndependentMaximum) {
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const Fit& fit = reference_fit(code);
        ASSERT_EQ(fit.first.size(), 8u);
        const qhr::data::ReferenceRow best = qhr::data::reference(code, "fit");
        const qhr::data::ReferenceRow se = qhr::data::reference(code, "se");
        const std::vector<double> theta = parameters_of(fit.first, code);
        ASSERT_EQ(theta.size(), best.theta.size());
        // The likelihood is at the maximum to well below one unit of the
        // convergence rule, and each estimate is within a small fraction of
        // its standard error of the other maximiser's.
        EXPECT_NEAR(fit.second[0], best.value, 1e-4);
        for (std::size_t k = 0; k < theta.size(); ++k)
            EXPECT_NEAR(theta[k], best.theta[k], 0.02 * se.theta[k]) << "parameter " << k;
    }
}

TEST(GarchEstimator, TrueParametersLieWithinAFewStandardErrors) {
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const Fit& fit = reference_fit(code);
        ASSERT_EQ(fit.first.size(), 8u);
        const std::vector<double> theta = parameters_of(fit.first, code);
        const std::vector<double> t = parameters_of(fit.second, code);
        const qhr::data::ReferenceRow truth = qhr::data::reference(code, "true");
        const qhr::data::ReferenceRow se = qhr::data::reference(code, "se");
        for (std::size_t k = 0; k < theta.size(); ++k) {
            const double standard_error = std::fabs(theta[k]) / t[k];
            // BHHH standard errors from the analytic scores at the start of
            // the last iteration, against numerical scores at the maximum.
            EXPECT_NEAR(standard_error, se.theta[k], 0.05 * se.theta[k]) << "parameter " << k;
            EXPECT_LT(std::fabs(theta[k] - truth.theta[k]), 4 * standard_error) << "parameter " << k;
        }
    }
}

TEST(GarchEstimator, IterationCountsAreStable) {
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const Fit& fit = reference_fit(code);
        ASSERT_EQ(fit.first.size(), 8u);
        const double iterations = fit.second[1];
        EXPECT_GE(iterations, 2);
        EXPECT_LE(iterations, 15);
        // The same request gives the same bits.
        const Fit again = estimate(qhr::data::series(code), code);
        EXPECT_EQ(again.first, fit.first);
        EXPECT_EQ(again.second, fit.second);
        // Restarted from its own estimates (rows 3 to 7, the layout a guess
        // takes), the fit stops within a few iterations at the same point.
        const std::vector<double> rows(fit.first.begin() + 3, fit.first.end());
        const auto guess = qhr::column(rows);
        const Fit restart = estimate(qhr::data::series(code), code, guess.get());
        ASSERT_EQ(restart.first.size(), 8u);
        EXPECT_LE(restart.second[1], 3);
        EXPECT_NEAR(restart.second[0], fit.second[0], 1e-4);
    }
}

// Column 1: code, closes, forecast volatility, estimates; column 2:
// likelihood, iterations, long-run volatility, t-statistics; the forecast
// and long-run volatilities recomputed from the estimates.
TEST(GarchEstimator, ResultLayout) {
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const Fit& fit = reference_fit(code);
        ASSERT_EQ(fit.first.size(), 8u);
        EXPECT_EQ(fit.first[0], code);
        EXPECT_EQ(fit.first[1], closes);
        if (code == 1) {
            EXPECT_EQ(fit.first[4], 0.0);
            EXPECT_EQ(fit.second[4], 0.0);
        }
        const std::vector<double> theta = parameters_of(fit.first, code);
        auto model = kedo::garch::create_model(code);
        const std::vector<double> prices = qhr::data::series(code);
        kedo::garch::Vector r(prices.size() - 1);
        for (std::size_t t = 0; t < r.size(); ++t) r[t] = std::log(prices[t + 1] / prices[t]);
        const kedo::garch::Vector v(1, start_vol * start_vol / closes), z(1, 0.0);
        ASSERT_EQ(model->set_data(r, v, z, rate, closes), 0);
        const double l = model->log_likelihood(kedo::garch::Vector(theta.data(), theta.size()));
        EXPECT_NEAR(fit.second[0], l, 1e-9 * std::fabs(l));
        EXPECT_NEAR(fit.first[2], std::sqrt(model->variance_of(model->last_variance()) * closes), 1e-9);
        EXPECT_NEAR(fit.second[2], std::sqrt(model->long_run_variance() * closes), 1e-9);
        for (double t : parameters_of(fit.second, code)) EXPECT_GT(t, 0.0);
    }
}

TEST(GarchEstimator, GuessLayouts) {
    const std::vector<double> prices = qhr::data::series(1);
    const Fit defaults = estimate(prices, 1);
    ASSERT_EQ(defaults.first.size(), 8u);
    // An all-zero guess and an empty one both start from the defaults.
    const auto zeros = qhr::array(5, 1, {0, 0, 0, 0, 0});
    const Fit from_zeros = estimate(prices, 1, zeros.get());
    EXPECT_EQ(from_zeros.first, defaults.first);
    EXPECT_EQ(from_zeros.second, defaults.second);
    // Code 1 reads the 5-row layout omega, gamma, alpha, beta, lambda as the
    // 4-row one; only the first column of a guess is read.
    const auto four = qhr::array(4, 1, {1e-5, 0.1, 0.8, 0.02});
    const auto five = qhr::array(5, 2, {1e-5, 9, 0.55, 9, 0.1, 9, 0.8, 9, 0.02, 9});
    const Fit a = estimate(prices, 1, four.get()), b = estimate(prices, 1, five.get());
    ASSERT_EQ(a.first.size(), 8u);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    // The defaults themselves as a guess give the defaults' fit.
    const auto given = qhr::array(4, 1, {1.5e-05, 0.2, 0.7, 0.008});
    EXPECT_EQ(estimate(prices, 1, given.get()).first, defaults.first);
}

TEST(GarchEstimator, DefaultStartFits) {
    // sigma0 < 0: every reset starts from the long-run variance of the
    // parameters of that pass.
    for (int code : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        const Fit fit = estimate(qhr::data::series(code), code, nullptr, -1.0);
        ASSERT_EQ(fit.first.size(), 8u);
        const Fit given = reference_fit(code);
        EXPECT_NEAR(fit.second[0], given.second[0], 5.0);  // only the start differs
        EXPECT_NE(fit.second[0], given.second[0]);
    }
}

TEST(GarchEstimator, BadInputGivesItsStatus) {
    const std::vector<double> prices = qhr::data::series(1);
    std::vector<double> short_prices(prices.begin(), prices.begin() + 4);  // 3 returns
    std::vector<double> zero_second = prices;
    zero_second[1] = 0.0;
    std::vector<double> infinite = prices;
    infinite[10] = std::numeric_limits<double>::infinity();
    const auto full = qhr::column(prices);
    const auto shortp = qhr::column(short_prices);
    const auto zero = qhr::column(zero_second);
    const auto inf = qhr::column(infinite);
    const auto one = qhr::array(1, 1, {100});
    const auto empty = qhr::array(0, 1);
    const auto non_stationary = qhr::array(4, 1, {1e-5, 0.5, 0.5, 0.01});
    const auto negative_alpha = qhr::array(4, 1, {1e-5, -0.1, 0.8, 0.01});
    const auto zero_omega = qhr::array(4, 1, {0, 0.1, 0.8, 0.01});
    const auto single = qhr::array(1, 1, {0.5});
    const auto egarch_unit = qhr::array(5, 1, {-0.3, 1.0, 0.1, 0.1, 0.01});
    // Closes that leave the fit nowhere to go: the line search falls back
    // below its smallest step.
    const auto constant = qhr::array(7, 1, {100, 100, 100, 100, 100, 100, 100});
    // Six EGARCH returns, two of them 0: the outer products of the scores
    // are not positive definite.
    const auto flat = qhr::array(7, 1, {100.0, 105.0, 105.10499999999999, 105.10499999999999, 110.36025, 110.36025,
                                        109.2566475});
    struct Case {
        const char* what;
        const NumArray* prices;
        int32_t code;
        double closes_per_year;
        const NumArray* guess;
        int status;
    };
    const Case cases[] = {
        {"no prices", nullptr, 1, 252, nullptr, 29},
        {"an empty range", empty.get(), 1, 252, nullptr, 29},
        {"one price", one.get(), 1, 252, nullptr, 29},
        {"three returns for four parameters", shortp.get(), 1, 252, nullptr, 29},
        {"a zero second close", zero.get(), 1, 252, nullptr, 29},
        {"model 4", full.get(), 4, 252, nullptr, 24},
        {"model 0", full.get(), 0, 252, nullptr, 24},
        {"model -1", full.get(), -1, 252, nullptr, 24},
        {"model 65537", full.get(), 65537, 252, nullptr, 24},
        {"closes per year 0", full.get(), 1, 0, nullptr, 12},
        {"closes per year not a number", full.get(), 2, std::nan(""), nullptr, 12},
        {"a non-stationary guess", full.get(), 1, 252, non_stationary.get(), 25},
        {"a guess with a negative alpha", full.get(), 1, 252, negative_alpha.get(), 25},
        {"a guess with omega 0", full.get(), 1, 252, zero_omega.get(), 25},
        {"a 1 x 1 guess", full.get(), 2, 252, single.get(), 25},
        {"an EGARCH guess with beta1 = 1", full.get(), 3, 252, egarch_unit.get(), 25},
        {"an infinite close", inf.get(), 1, 252, nullptr, 25},
        {"constant closes", constant.get(), 1, 252, nullptr, 33},
        {"six EGARCH returns with two zeros", flat.get(), 3, 252, nullptr, 44},
    };
    for (const Case& c : cases) {
        const NumArray* r = QHR_ESTIMATOR(c.prices, c.code, rate, c.closes_per_year, start_vol, 0.0, c.guess);
        EXPECT_TRUE(qhr::is_status(r, c.status)) << c.what << ": " << (r ? r->values[0] : 0.0);
    }
}

TEST(GarchEstimator, StatusEncoding) {
    EXPECT_EQ(kedo::garch::encode_status(25), -99999999.25);
    EXPECT_EQ(kedo::garch::encode_status(4), -99999999.04);
    EXPECT_TRUE(kedo::garch::is_encoded_status(-99999999.42));
    EXPECT_FALSE(kedo::garch::is_encoded_status(-99999998.5));
    EXPECT_FALSE(kedo::garch::is_encoded_status(-100000000.0));
}

}  // namespace
