// The bivariate normal distribution function against a direct integration of
// its definition, and its identities.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "garch/bivariate_normal.h"
#include "garch/quadrature.h"
#include "garch/root_search.h"

namespace {

using kedo::garch::bivariate_normal;
using kedo::garch::normal_cdf_exact;

// M(a, b; rho) = integral over x < a of phi(x) Phi((b - rho x) / sqrt(1 - rho^2)),
// by composite 10-point Gauss-Legendre on [-40, a].
double by_integration(double a, double b, double rho) {
    // Only the positive half of the ten symmetric nodes on [-1, 1] is stored; the sign loop below
    // supplies the mirrored ones. The five weights sum to 1, so all ten sum to 2, the length of
    // that interval.
    static const double x[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244, 0.8650633666889845,
                                0.9739065285171717};
    static const double w[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                0.0666713443086881};
    // The density at -40 holds e^-800, which underflows to 0 in a double, so cutting the tail
    // there loses nothing. The division by s needs |rho| < 1, so correlations of exactly 1 and -1
    // are left to the identities test.
    const double lo = -40.0, s = std::sqrt(1.0 - rho * rho);
    // Near |rho| = 1 the inner Phi turns into a steep step about s / |rho| wide. For rho 0.9999
    // that is 0.014, while a panel for a = 2.5 is 42.5 / 2000 = 0.021, so far fewer panels would
    // miss the step.
    const int panels = 2000;
    const double width = (a - lo) / panels;
    double total = 0.0;
    for (int p = 0; p < panels; ++p) {
        const double c = lo + (p + 0.5) * width, h = width / 2.0;
        for (int k = 0; k < 5; ++k)
            for (double sign : {-1.0, 1.0}) {
                const double t = c + sign * h * x[k];
                total += w[k] * h * std::exp(-t * t / 2.0) * 0.3989422804014327 * normal_cdf_exact((b - rho * t) / s);
            }
    }
    return total;
}

TEST(GarchBivariateNormal, MatchesItsDefinitionAcrossCorrelations) {
    for (double rho : {-0.999, -0.95, -0.7071067811865476, -0.3, 0.0, 0.2, 0.5, 0.7071067811865476, 0.9, 0.93, 0.9999})
        for (double a : {-3.0, -1.2, 0.0, 0.4, 2.5})
            for (double b : {-2.0, -0.3, 0.0, 1.1, 3.5}) {
                SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(rho));
                EXPECT_NEAR(bivariate_normal(a, b, rho), by_integration(a, b, rho), 2e-14);
            }
}

TEST(GarchBivariateNormal, Identities) {
    for (double a : {-1.5, 0.3, 2.0})
        for (double b : {-0.7, 0.0, 1.4}) {
            SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
            EXPECT_NEAR(bivariate_normal(a, b, 0.0), normal_cdf_exact(a) * normal_cdf_exact(b), 1e-15);
            EXPECT_NEAR(bivariate_normal(a, b, 0.6), bivariate_normal(b, a, 0.6), 1e-15);
            // M(a, b; rho) + M(a, -b; -rho) = N(a).
            EXPECT_NEAR(bivariate_normal(a, b, 0.6) + bivariate_normal(a, -b, -0.6), normal_cdf_exact(a), 1e-15);
            // At correlation 1 both variables are the same draw, so the smaller limit decides.
            EXPECT_NEAR(bivariate_normal(a, b, 1.0), normal_cdf_exact(std::fmin(a, b)), 1e-15);
            // At correlation -1 the second variable is minus the first, leaving -b < x < a. With a
            // = -1.5 and b = -0.7 that range is empty and the floor of 0 applies.
            EXPECT_NEAR(bivariate_normal(a, b, -1.0), std::fmax(0.0, normal_cdf_exact(a) - normal_cdf_exact(-b)), 1e-15);
        }
    const double inf = std::numeric_limits<double>::infinity();
    // Infinite limits must give the exact marginal, hence equality without a tolerance.
    EXPECT_EQ(bivariate_normal(-inf, 0.5, 0.3), 0.0);
    EXPECT_EQ(bivariate_normal(inf, 0.5, 0.3), normal_cdf_exact(0.5));
    EXPECT_EQ(bivariate_normal(0.5, inf, 0.3), normal_cdf_exact(0.5));
    EXPECT_TRUE(std::isnan(bivariate_normal(0.5, 0.5, 1.5)));
    EXPECT_TRUE(std::isnan(bivariate_normal(NAN, 0.5, 0.5)));
}

TEST(GarchNumerics, QuadratureAndRootSearch) {
    const auto r = kedo::garch::integrate([](double x) { return std::exp(-x) * std::cos(3 * x); }, 0, 10, 1e-13);
    EXPECT_TRUE(r.converged);
    // The integral of e^-x cos 3x over [0, 10]: (1 - e^-10 (cos 30 - 3 sin 30)) / 10.
    EXPECT_NEAR(r.value, (1 - std::exp(-10.0) * (std::cos(30.0) - 3 * std::sin(30.0))) / 10, 1e-13);
    // The pole sits at the midpoint and the integrand is odd about it, so symmetric samples can
    // cancel to a plausible finite sum. Only the flag tells the caller that the integral diverges.
    EXPECT_FALSE(kedo::garch::integrate([](double x) { return 1 / (x - 0.5); }, 0, 1, 1e-13).converged);
    EXPECT_FALSE(kedo::garch::integrate([](double) { return NAN; }, 0, 1, 1e-13).converged);

    double root = 0;
    EXPECT_TRUE(kedo::garch::positive_root([](double x) { return x * x - 2; }, 100, root));
    EXPECT_NEAR(root, std::sqrt(2.0), 1e-12);
    // This function falls through zero where the previous one rises, and its root, about
    // 0.0010005, lies far below the 5 passed in.
    EXPECT_TRUE(kedo::garch::positive_root([](double x) { return 1e-3 - std::log1p(x); }, 5, root));
    EXPECT_NEAR(root, std::expm1(1e-3), 1e-15);
    // The only root is -1, which is not positive, so the search must report failure.
    EXPECT_FALSE(kedo::garch::positive_root([](double x) { return x + 1; }, 1, root));
}

}  // namespace
