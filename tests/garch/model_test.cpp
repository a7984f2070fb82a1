// The three GARCH models: their log-likelihood against an independent
// evaluation of the same recursion, the analytic scores against a numerical
// gradient, stationarity, normalisation, the starting state and the long-run
// variance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "garch/egarch_model.h"
#include "garch/garch_data.h"
#include "garch/garch_model.h"
#include "garch/variance_forecast.h"

namespace kedo::garch {
namespace {

constexpr double rate = 0.05;
constexpr double closes = 252.0;
constexpr double start_vol = 0.16;  // the reference fits start from this volatility

Vector vec(const std::vector<double>& v) { return Vector(v.data(), v.size()); }

Vector returns_of(const std::vector<double>& prices, std::size_t count = 0) {
    const std::size_t n = count ? count : prices.size() - 1;
    Vector r(n);
    for (std::size_t t = 0; t < n; ++t) r[t] = std::log(prices[t + 1] / prices[t]);
    return r;
}

// A model on the simulated series of its code, started from the caller's
// volatility (the default start when it is negative) and residual 0.
std::unique_ptr<GarchModel> model_on(int code, const Vector& returns, double vol = start_vol) {
    auto m = create_model(code);
    EXPECT_NE(m, nullptr);
    if (!m) return m;
    const Vector variance(1, vol * std::fabs(vol) / closes), residual(1, 0.0);
    EXPECT_EQ(m->set_data(returns, variance, residual, rate, closes), status_ok);
    return m;
}

TEST(GarchModelFamily, DescriptionsNameTheModelAndItsParameters) {
    struct Case {
        int code;
        std::size_t count;
        const char* description;
        std::vector<double> defaults;
    };
    const Case cases[] = {
        {1, 4, "OGARCH(1,1) omega alpha beta lambda", {1.5e-05, 0.2, 0.7, 0.008}},
        {2, 5, "N-GARCH(1,1) omega gamma alpha beta lambda", {1.5e-05, 0.5, 0.2, 0.7, 0.008}},
        {3, 5, "EGARCH(1,1) beta0 beta1 beta2 beta3 lambda", {-0.3, 0.97, -0.03, 0.15, 0.008}},
    };
    for (const Case& c : cases) {
        auto m = create_model(c.code);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->code(), c.code);
        EXPECT_EQ(m->parameter_count(), c.count);
        EXPECT_EQ(m->description(), c.description);
        EXPECT_EQ(std::vector<double>(m->parameters().begin(), m->parameters().end()), c.defaults);
        EXPECT_EQ(m->status(), status_reset);
    }
    for (int code : {0, 4, -1, 100}) EXPECT_EQ(create_model(code), nullptr) << code;
}

// Source: garch_reference.csv, the same recursion evaluated by the Python
// generator from the committed closes.
TEST(GarchModelFamily, LogLikelihoodMatchesAnIndependentEvaluation) {
    for (int code : {1, 2, 3}) {
        const Vector r = returns_of(qhr::data::series(code));
        ASSERT_GT(r.size(), 1000u);
        auto m = model_on(code, r);
        for (const char* what : {"true", "point", "fit"}) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", " << what);
            const qhr::data::ReferenceRow ref = qhr::data::reference(code, what);
            ASSERT_EQ(ref.theta.size(), m->parameter_count());
            const double l = m->log_likelihood(vec(ref.theta));
            EXPECT_NEAR(l, ref.value, 1e-10 * std::fabs(ref.value));
            EXPECT_EQ(m->likelihood(), l);
        }
    }
}

// The analytic scores summed over a pass equal the central difference of the
// log-likelihood, for each model at a point away from its maximum (where the
// gradient is large) and at the maximum.
TEST(GarchModelFamily, AnalyticScoresMatchTheNumericalGradient) {
    for (int code : {1, 2, 3}) {
        const Vector r = returns_of(qhr::data::series(code), 600);
        for (const char* what : {"point", "true"}) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", " << what);
            auto m = model_on(code, r);
            const Vector theta = vec(qhr::data::reference(code, what).theta);
            const Vector analytic = m->total_score(theta);
            for (std::size_t k = 0; k < theta.size(); ++k) {
                const double step = 1e-5 * std::max(std::fabs(theta[k]), k == 0 && code != 3 ? 1e-6 : 0.01);
                Vector up = theta, down = theta;
                up[k] += step;
                down[k] -= step;
                const double numeric = (m->log_likelihood(up) - m->log_likelihood(down)) / (2 * step);
                EXPECT_NEAR(analytic[k], numeric, 1e-5 * std::max(std::fabs(numeric), 1.0)) << "parameter " << k;
            }
        }
    }
}

TEST(GarchModelFamily, ScoresOfASignedParameterCarryItsSign) {
    // The recursions use |omega|, |alpha|, |beta|: flipping a sign leaves L and
    // flips that score.
    const Vector r = returns_of(qhr::data::series(1), 300);
    auto m = model_on(1, r);
    const Vector theta = vec({2e-6, 0.08, 0.9, 0.05});
    const Vector flipped = vec({2e-6, -0.08, 0.9, 0.05});
    const double l = m->log_likelihood(theta);
    const Vector s = m->total_score(theta);
    EXPECT_EQ(m->log_likelihood(flipped), l);
    const Vector sf = m->total_score(flipped);
    EXPECT_EQ(sf[1], -s[1]);
    EXPECT_EQ(sf[0], s[0]);
}

TEST(GarchModelFamily, ZeroGammaReducesNGarchToOGarch) {
    const Vector r = returns_of(qhr::data::series(2), 500);
    auto one = model_on(1, r);
    auto two = model_on(2, r);
    const Vector theta1 = vec({3e-6, 0.07, 0.91, 0.04});
    const Vector theta2 = vec({3e-6, 0.0, 0.07, 0.91, 0.04});
    EXPECT_EQ(two->log_likelihood(theta2), one->log_likelihood(theta1));
    EXPECT_EQ(two->last_variance(), one->last_variance());
    const Vector s1 = one->total_score(theta1), s2 = two->total_score(theta2);
    const std::size_t same[4][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}};
    for (const auto& p : same) EXPECT_EQ(s1[p[0]], s2[p[1]]) << p[0];
    EXPECT_EQ(one->long_run_variance(), two->long_run_variance());
}

TEST(GarchModelFamily, StationarityAndNormalisation) {
    struct Case {
        int code;
        std::vector<double> theta;
        bool stationary;
        bool canonical;
        std::vector<double> normalised;  // theta after normalise_parameters
    };
    const Case cases[] = {
        {1, {1e-5, 0.5, 0.5, 0.01}, false, false, {1e-5, 0.5, 0.5, 0.01}},  // |alpha| + |beta| = 1
        {1, {1e-5, 0.1, 0.8, 0.01}, true, true, {1e-5, 0.1, 0.8, 0.01}},
        {1, {-1e-5, -0.1, -0.8, -0.01}, true, false, {1e-5, 0.1, 0.8, -0.01}},
        {1, {0.0, 0.1, 0.8, 0.01}, true, false, {0.0, 0.1, 0.8, 0.01}},  // omega must be > 0
        {1, {1e-5, 0.1, 0.8}, false, false, {1e-5, 0.1, 0.8}},            // too short
        {1, {1e-5, NAN, 0.8, 0.01}, false, false, {1e-5, NAN, 0.8, 0.01}},
        {2, {1e-5, 2.0, 0.1, 0.45, 0.0}, true, true, {1e-5, 2.0, 0.1, 0.45, 0.0}},   // 0.1 * 5 + 0.45
        {2, {1e-5, 2.0, 0.1, 0.5, 0.0}, false, false, {1e-5, 2.0, 0.1, 0.5, 0.0}},   // exactly 1
        {2, {1e-5, -2.0, -0.1, 0.45, 0.0}, true, false, {1e-5, -2.0, 0.1, 0.45, 0.0}},  // gamma is free
        {3, {-0.3, 0.99, -0.5, 0.9, 0.1}, true, true, {-0.3, 0.99, -0.5, 0.9, 0.1}},
        {3, {-0.3, -0.99, -0.5, -0.9, -0.1}, true, false, {-0.3, 0.99, -0.5, -0.9, -0.1}},
        {3, {-0.3, 1.0, 0.0, 0.0, 0.0}, false, false, {-0.3, 1.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " theta[1] " << c.theta[1]);
        auto m = create_model(c.code);
        Vector theta = vec(c.theta);
        EXPECT_EQ(m->is_stationary(theta), c.stationary);
        EXPECT_EQ(m->normalise_parameters(theta), c.stationary && c.canonical);
        for (std::size_t k = 0; k < c.theta.size(); ++k) {
            if (std::isnan(c.normalised[k])) {
                EXPECT_TRUE(std::isnan(theta[k]));
            } else {
                EXPECT_EQ(theta[k], c.normalised[k]) << k;
            }
        }
        EXPECT_EQ(m->set_parameters(vec(c.theta)), c.stationary ? status_ok : status_parameters);
    }
}

TEST(GarchModelFamily, SetDataRefusesShortSeriesAndClosesPerYear) {
    const Vector variance(1, 1e-4), residual(1, 0.0);
    struct Case {
        int code;
        std::size_t returns;
        double closes_per_year;
        int status;
    };
    const Case cases[] = {
        {1, 3, 252, status_too_few_returns},  // four parameters
        {1, 4, 252, status_ok},
        {2, 4, 252, status_too_few_returns},
        {3, 5, 252, status_ok},
        {1, 10, 0, status_closes_per_year},
        {1, 10, -5, status_closes_per_year},
        {1, 10, NAN, status_closes_per_year},
        {1, 2, 0, status_too_few_returns},  // the returns are checked first
    };
    for (const Case& c : cases) {
        auto m = create_model(c.code);
        EXPECT_EQ(m->set_data(Vector(c.returns, 0.001), variance, residual, 0.05, c.closes_per_year), c.status)
            << c.code << " " << c.returns << " " << c.closes_per_year;
    }
}

// sigma0 < 0 selects the default start: z0 = 0 and the initial variance is the
// long-run variance of the parameters set after the data, not of the defaults.
TEST(GarchModelFamily, DefaultStartFollowsTheCurrentParameters) {
    const Vector r = returns_of(qhr::data::series(1), 200);
    auto m = create_model(1);
    ASSERT_EQ(m->set_data(r, Vector(1, -0.2 * 0.2 / closes), Vector(1, 0.7), rate, closes), status_ok);
    EXPECT_EQ(m->start_flag(), 2);
    EXPECT_DOUBLE_EQ(m->initial_variance(), 1.5e-05 / (1 - 0.2 - 0.7));  // the defaults, for now
    const Vector theta = vec({2e-6, 0.08, 0.9, 0.05});
    ASSERT_EQ(m->set_parameters(theta), status_ok);
    const double h_inf = 2e-6 / (1 - 0.08 - 0.9);
    EXPECT_DOUBLE_EQ(m->initial_variance(), h_inf);
    EXPECT_EQ(m->initial_residual(), 0.0);
    EXPECT_EQ(m->variance_state(), m->initial_variance());
    EXPECT_EQ(m->status(), status_reset);
    double h = 0, z = 0;
    ASSERT_TRUE(m->next_observation(h, z));
    EXPECT_DOUBLE_EQ(h, 2e-6 + 0.9 * h_inf);
    // Each reset after a pass recomputes it for the parameters then current.
    const Vector other = vec({4e-6, 0.1, 0.85, 0.05});
    m->log_likelihood(other);
    m->reset_state();
    EXPECT_DOUBLE_EQ(m->initial_variance(), 4e-6 / (1 - 0.1 - 0.85));
}

TEST(GarchModelFamily, CallersStartIsKeptWithFlagOne) {
    const Vector r = returns_of(qhr::data::series(1), 200);
    auto m = create_model(1);
    ASSERT_EQ(m->set_data(r, Vector(1, 3e-4), Vector(1, 0.7), rate, closes), status_ok);
    ASSERT_EQ(m->set_parameters(vec({2e-6, 0.08, 0.9, 0.05})), status_ok);
    EXPECT_EQ(m->start_flag(), 1);
    EXPECT_EQ(m->initial_variance(), 3e-4);
    EXPECT_EQ(m->initial_residual(), 0.7);
    double h = 0, z = 0;
    ASSERT_TRUE(m->next_observation(h, z));
    EXPECT_DOUBLE_EQ(h, 2e-6 + (0.08 * 0.49 + 0.9) * 3e-4);
    EXPECT_EQ(m->observation_index(), 1u);
    // A reset with no pass since the last one changes nothing.
    m->reset_state();
    EXPECT_EQ(m->observation_index(), 0u);
    EXPECT_EQ(m->reset_state(), status_reset);
    EXPECT_EQ(m->variance_state(), 3e-4);
}

TEST(GarchModelFamily, InitialVarianceRules) {
    struct Case {
        int code;
        double given;
        bool accepted;
        double kept;
    };
    const Case cases[] = {
        {1, 0.0, true, 0.0},
        {1, 4e-4, true, 4e-4},
        {1, -4e-4, false, 0.0},
        {2, -1.0, false, 0.0},
        {3, 4e-4, true, std::log(4e-4)},
        {3, 0.0, false, -9.21},  // the logarithm is impossible
        {3, -4e-4, false, -9.21},
    };
    for (const Case& c : cases) {
        auto m = create_model(c.code);
        Vector v(1, c.given);
        EXPECT_EQ(m->accept_initial_variance(v), c.accepted) << c.code << " " << c.given;
        EXPECT_EQ(v[0], c.kept) << c.code << " " << c.given;
    }
    // sigma0 = 0 with code 3: the default start, from the long-run variance.
    auto m = create_model(3);
    const Vector r = returns_of(qhr::data::series(3), 100);
    ASSERT_EQ(m->set_data(r, Vector(1, 0.0), Vector(1, 0.5), rate, closes), status_ok);
    EXPECT_EQ(m->start_flag(), 2);
    EXPECT_EQ(m->initial_residual(), 0.0);
    EXPECT_DOUBLE_EQ(m->initial_variance(), std::log(m->long_run_variance()));
}

TEST(GarchModelFamily, ScoresThatAreNotFiniteAreMarked) {
    // omega = 0 from a zero variance keeps h at 0: the residual is infinite.
    const Vector r = returns_of(qhr::data::series(1), 20);
    auto m = create_model(1);
    ASSERT_EQ(m->set_data(r, Vector(1, 0.0), Vector(1, 0.0), rate, closes), status_ok);
    ASSERT_EQ(m->set_parameters(vec({0.0, 0.1, 0.8, 0.01})), status_ok);
    EXPECT_EQ(m->observation_score()[0], -99999999.33);
    // So is a score asked for past the last return.
    auto ok = model_on(1, r);
    ok->total_score(vec({2e-6, 0.08, 0.9, 0.05}));
    EXPECT_EQ(ok->observation_score()[0], -99999999.33);
    // A refused vector gives its status in every element.
    const Vector refused = ok->total_score(vec({2e-6, 0.5, 0.5, 0.05}));
    for (double v : refused) EXPECT_EQ(v, -99999999.25);
    EXPECT_EQ(ok->log_likelihood(vec({2e-6, 0.5, 0.5})), -99999999.25);
}

TEST(GarchModelFamily, ForecastFollowsTheLastReturn) {
    const Vector r = returns_of(qhr::data::series(1), 50);
    auto m = model_on(1, r);
    const Vector theta = vec({2e-6, 0.08, 0.9, 0.05});
    m->log_likelihood(theta);
    const double forecast = m->last_variance();
    // Walk the pass by hand: the forecast is one more step from the last state.
    ASSERT_EQ(m->set_parameters(theta), status_ok);
    double h = 0, z = 0, last_h = 0, last_z = 0;
    while (m->next_observation(h, z)) {
        last_h = h;
        last_z = z;
    }
    EXPECT_EQ(h, forecast);
    EXPECT_DOUBLE_EQ(forecast, 2e-6 + (0.08 * last_z * last_z + 0.9) * last_h);
    EXPECT_EQ(m->observation_index(), r.size());
}

// The EGARCH long-run variance, h = P exp(mu + m), against the limit of the
// forecast's average variance: for b < 1 the i-th forecast factor tends to
// the same product, so the long-horizon average from any start approaches it
// (to the product's 0.0001 convergence rule).
TEST(GarchModelFamily, EGarchLongRunVarianceIsTheLimitOfItsForecast) {
    struct Case {
        std::vector<double> theta;
    };
    const Case cases[] = {{{-0.16, 0.97, -0.05, 0.15, 0.05}}, {{-0.5, 0.9, 0.2, 0.3, 0.0}}, {{-1.0, 0.5, -0.3, 0.1, 0}}};
    for (const Case& c : cases) {
        const double h_inf = egarch_long_run_variance(c.theta[0], c.theta[1], c.theta[2], c.theta[3]);
        VarianceModel model;
        const double start = h_inf, residual = 0.0;
        ASSERT_EQ(configure_variance_model(311, vec(c.theta), &start, &residual, model), status_ok);
        double average = 0.0;
        ASSERT_EQ(average_variance(model, start, 2e5, average), status_ok);
        EXPECT_NEAR(average / h_inf, 1.0, 2e-3) << c.theta[1];
    }
    EXPECT_EQ(egarch_long_run_variance(-0.3, 1.0, 0.1, 0.1), -99999999.25);
    EXPECT_EQ(egarch_long_run_variance(-0.3, NAN, 0.1, 0.1), -99999999.42);
    // b = 0: one factor, N(b2 + b3) e^{b2 b3} + N(b3 - b2) e^{-b2 b3}, then 1s.
    const double b2 = -0.2, b3 = 0.3;
    auto n = [](double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); };
    const double product = n(b2 + b3) * std::exp(b2 * b3) + n(b3 - b2) * std::exp(-b2 * b3);
    const double expected = product * std::exp(-0.1 - b3 * std::sqrt(2 / std::numbers::pi) + (b2 * b2 + b3 * b3) / 2);
    EXPECT_NEAR(egarch_long_run_variance(-0.1, 0.0, b2, b3), expected, 1e-7 * expected);
}

}  // namespace
}  // namespace kedo::garch
