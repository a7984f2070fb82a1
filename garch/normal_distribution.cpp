/*
 * Inverts the standard normal distribution function. A rational approximation, split into two
 * tails and a centre, supplies a starting point, and a fixed two rounds of correction against erfc
 * refine it. Endpoints, the median and invalid input are answered before either stage runs.
 */
#include "garch/normal_distribution.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kedo::garch {

namespace {

// Rational approximation of the quantile (relative error about 1e-9), the
// starting point of the refinement below.
double rough_quantile(double p) {
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    constexpr double low = 0.02425;
    // Below 0.02425 the fit runs in sqrt(-2 ln p): p = 0.01 gives q of about 3.035 and a quantile
    // near -2.326.
    if (p < low) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    if (p > 1.0 - low) {
        // The upper tail mirrors the lower with the sign flipped; log1p(-p) avoids the rounding of
        // forming 1 - p first.
        const double q = std::sqrt(-2.0 * std::log1p(-p));
        return -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    // The centre is odd in q, so p and 1 - p give opposite quantiles.
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

}  // namespace

double normal_quantile(double p) {
    // Written as a negated range test so that a NaN p, which fails both comparisons, is caught
    // too.
    if (!(p >= 0.0 && p <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    // The endpoints must leave here: the tail formula would take log(0) and divide infinity by
    // infinity.
    if (p == 0.0) return -std::numeric_limits<double>::infinity();
    if (p == 1.0) return std::numeric_limits<double>::infinity();
    if (p == 0.5) return 0.0;
    double x = rough_quantile(p);
    // Two Halley steps on the exact distribution function (erfc), each
    // taking the error from about 1e-9 far below double precision.
    for (int i = 0; i < 2; ++i) {
        const double e = 0.5 * std::erfc(-x / std::numbers::sqrt2) - p;
        // The error divided by the normal density at x, which is the plain Newton step; the next
        // line's denominator adds the curvature term. For p = 0.975 and x = 1.96, e is about
        // 2.1e-6 and u about 3.6e-5, moving x to 1.959964.
        const double u = e * std::sqrt(2.0 * std::numbers::pi) * std::exp(x * x / 2.0);
        x -= u / (1.0 + x * u / 2.0);
    }
    return x;
}

}  // namespace kedo::garch
