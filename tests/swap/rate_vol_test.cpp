// The volatility of a forward rate from a mean-reverting short rate, against
// its step sums written out term by term: both models, the default step
// count, the curve's restatement of the proportional figure, and terms too
// short for one step or negative.
#include <gtest/gtest.h>

#include <cmath>

#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

namespace {

constexpr double s = 45306;  // spot: Monday 15 January 2024

// The sums over the C + 1 step times, C = trunc(T n) (at least 1).
double literal(double vol, double a, double t, double tau, int model, double parameter) {
    const double n = std::trunc(parameter) >= 1 ? std::trunc(parameter) : 20;
    const double c = std::max(1.0, std::trunc(t * n));
    const double delta = t / c;
    double sum = 0;
    if (model == 1) {
        for (int k = 0; k <= c; ++k) sum += std::exp(2 * a * delta * k);
        const double d = a == 0 ? tau : (std::exp(-a * t) - std::exp(-a * (t + tau))) / a;
        return vol * std::sqrt(sum / (c + 1)) * d;
    }
    if (a == 0) return vol;
    for (int k = 0; k <= c; ++k) sum += std::exp(-2 * a * t) * std::exp(2 * a * delta * k);
    double w = std::sqrt(sum / (c + 1));
    if (tau > 0) w *= (1 - std::exp(-a * tau)) / a / tau;
    return vol * w;
}

TEST(RateVol, BothModelsAverageTheShortRateVarianceOverTheSteps) {
    struct Case {
        double vol, a, t, tau;
        int16_t model;
        double parameter;
    };
    const Case cases[] = {
        {0.01, 0.1, 2, 0.25, 1, 0}, {0.01, 0.1, 2, 0.25, 1, 12},   {0.012, 0.5, 10, 1, 1, 4},  {0.01, 0, 3, 0.5, 1, 0},
        {0.01, -0.05, 5, 1, 1, 0},  {0.2, 0.1, 2, 0.25, 0, 0},     {0.2, 0.03, 7.5, 5, 0, 52}, {0.2, 0.1, 1.5, 0, 0, 0},
        {0.2, 0, 2, 0.25, 0, 0},    {0.2, 0.2, 0.3, 0.25, 0, 2.9}, {0.2, 0.1, 2, 0.25, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.t << " " << c.tau << " model " << c.model);
        const double v = QWR_RATEVOL(c.vol, c.a, c.t, c.tau, c.model, c.parameter, nullptr, 2, 1);
        EXPECT_NEAR(v, literal(c.vol, c.a, c.t, c.tau, c.model, c.parameter), 1e-14 * c.vol);
    }
    // Without mean reversion the proportional model keeps today's figure.
    EXPECT_EQ(QWR_RATEVOL(0.2, 0, 2, 0.25, 0, 0, nullptr, 2, 1), 0.2);
}

// The proportional figure is restated by today's one-day zero rate over the
// forward zero rate of the period, both compounded 100 times a year.
TEST(RateVol, ACurveWithASpotDateRestatesTheProportionalModel) {
    const kedo::OwnedArray c = swap_test::curve_table(s, swap_test::every(s, 91, 3650), [](double d) {
        return std::exp(-(0.03 + 0.002 * d / 365) * d / 365);  // rising zero rates
    });
    const double t = 2, tau = 0.5;
    const double z1 = QWR_CALC_ZERO(s, s + 1, 100, c.get(), 2, 1);
    const double z2 = QWR_CALC_ZERO(s + 365 * t, s + 365 * (t + tau), 100, c.get(), 2, 1);
    ASSERT_LT(z1, z2);
    EXPECT_NEAR(QWR_RATEVOL(0.2, 0.1, t, tau, 0, 0, c.get(), 2, 1), literal(0.2, 0.1, t, tau, 0, 0) * z1 / z2, 1e-15);
    // The absolute model does not read the curve.
    EXPECT_EQ(QWR_RATEVOL(0.01, 0.1, t, tau, 1, 0, c.get(), 2, 1), QWR_RATEVOL(0.01, 0.1, t, tau, 1, 0, nullptr, 2, 1));
    // A curve that cannot be read leaves the figure as it is.
    EXPECT_EQ(QWR_RATEVOL(0.2, 0.1, t, tau, 0, 0, c.get(), 2, 5), QWR_RATEVOL(0.2, 0.1, t, tau, 0, 0, nullptr, 2, 1));
}

// An option term under one step (T n < 1) still averages over one step
// rather than dividing by no steps; a term of 0 averages today twice.
TEST(RateVol, TermsTooShortForAStepOrNegative) {
    for (double t : {0.0, 0.01, 0.049}) {
        SCOPED_TRACE(t);
        for (int16_t model : {0, 1}) {
            const double v = QWR_RATEVOL(0.2, 0.1, t, 0.25, model, 0, nullptr, 2, 1);
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_NEAR(v, literal(0.2, 0.1, t, 0.25, model, 0), 1e-15);
        }
    }
    EXPECT_NEAR(QWR_RATEVOL(0.2, 0.1, 0, 0.25, 0, 0, nullptr, 2, 1), 0.2 * (1 - std::exp(-0.025)) / 0.025, 1e-15);
    EXPECT_EQ(QWR_RATEVOL(0.2, 0.1, -1, 0.25, 0, 0, nullptr, 2, 1), 0.0);
    EXPECT_EQ(QWR_RATEVOL(0.2, 0.1, 1, -0.25, 1, 0, nullptr, 2, 1), 0.0);
    // A step count past any loop is summed in closed form.
    EXPECT_NEAR(QWR_RATEVOL(0.01, 0.1, 2, 0.25, 1, 1e12, nullptr, 2, 1),
                0.01 * std::sqrt((1 - std::exp(-0.4)) / 0.4) * (1 - std::exp(-0.025)) / 0.1, 1e-12);
}

}  // namespace
