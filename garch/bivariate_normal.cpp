/*
 * Evaluates the bivariate normal distribution by numerical integration over the correlation. The
 * public function settles NaN and infinite arguments first, then flips the signs of both limits
 * and passes them to upper_orthant. That routine picks a quadrature rule by the size of the
 * correlation and integrates either from independence or, for strong correlation, from the
 * degenerate case. Univariate probabilities complete both routes.
 */
#include "garch/bivariate_normal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kedo::garch {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Gauss-Legendre nodes (negative half) and weights of orders 6, 12 and 20.
struct Rule {
    // Number of stored nodes, half the order of the rule; each is used with both signs and the
    // same weight.
    int count;
    double x[10];
    double w[10];
};

constexpr Rule rules[3] = {
    {3,
     {-0.9324695142031522, -0.6612093864662647, -0.2386191860831970},
     {0.1713244923791705, 0.3607615730481384, 0.4679139345726904}},
    {6,
     {-0.9815606342467191, -0.9041172563704750, -0.7699026741943050, -0.5873179542866171, -0.3678314989981802,
      -0.1252334085114692},
     {0.04717533638651177, 0.1069393259953183, 0.1600783285433464, 0.2031674267230659, 0.2334925365383547,
      0.2491470458134029}},
    {10,
     {-0.9931285991850949, -0.9639719272779138, -0.9122344282513259, -0.8391169718222188, -0.7463319064601508,
      -0.6360536807265150, -0.5108670019508271, -0.3737060887154196, -0.2277858511416451, -0.07652652113349733},
     {0.01761400713915212, 0.04060142980038694, 0.06267204833410906, 0.08327674157670475, 0.1019301198172404,
      0.1181945319615184, 0.1316886384491766, 0.1420961093183821, 0.1491729864726037, 0.1527533871307259}},
};

// P(X > h, Y > k) with correlation r.
double upper_orthant(double h, double k, double r) {
    // Stronger correlation gets more points: 0.2 uses 6, 0.5 uses 12 and 0.8 uses 20.
    const Rule& g = std::fabs(r) < 0.3 ? rules[0] : std::fabs(r) < 0.75 ? rules[1] : rules[2];
    double hk = h * k;
    double bvn = 0.0;
    if (std::fabs(r) < 0.925) {
        // Plackett: integrate the density along rho' from 0 to r, with the
        // substitution rho' = sin(theta).
        const double hs = (h * h + k * k) / 2.0;
        const double asr = std::asin(r);
        for (int i = 0; i < g.count; ++i) {
            for (double sign : {1.0, -1.0}) {
                // Maps a node from (-1, 1) to an angle between 0 and asin(r).
                const double sn = std::sin(asr * (sign * g.x[i] + 1.0) / 2.0);
                bvn += g.w[i] * std::exp((sn * hk - hs) / (1.0 - sn * sn));
            }
        }
        // The factor combines half the interval length with the density's 1/(2 pi). The product of
        // the two tails is the value at r = 0, where the integral vanishes.
        return bvn * asr / (2.0 * two_pi) + normal_cdf_exact(-h) * normal_cdf_exact(-k);
    }
    // Replacing Y by -Y makes the correlation positive for the integral; hk has to change sign
    // along with k.
    if (r < 0.0) {
        k = -k;
        hk = -hk;
    }
    if (std::fabs(r) < 1.0) {
        // Near |r| = 1: integrate in the distance from the degenerate case,
        // with the leading behaviour taken out analytically.
        const double as = (1.0 - r) * (1.0 + r);
        double a = std::sqrt(as);
        const double bs = (h - k) * (h - k);
        const double c = (4.0 - hk) / 8.0;
        const double d = (12.0 - hk) / 16.0;
        bvn = a * std::exp(-(bs / as + hk) / 2.0) * (1.0 - c * (bs - as) * (1.0 - d * bs / 5.0) / 3.0 + c * d * as * as / 5.0);
        if (hk > -160.0) {
            const double b = std::sqrt(bs);
            bvn -= std::exp(-hk / 2.0) * std::sqrt(two_pi) * normal_cdf_exact(-b / a) * b *
                   (1.0 - c * bs * (1.0 - d * bs / 5.0) / 3.0);
        }
        // After halving, a * (x + 1) runs from 0 to the full original distance.
        a /= 2.0;
        for (int i = 0; i < g.count; ++i) {
            for (double sign : {1.0, -1.0}) {
                const double t = a * (sign * g.x[i] + 1.0);
                const double xs = t * t;
                const double rs = std::sqrt(1.0 - xs);
                // The stored nodes are negative, so this sign gives the points nearer zero. Both
                // branches compute the same integrand, the second with a common exponential
                // factored out.
                if (sign > 0.0) {
                    bvn += a * g.w[i] *
                           (std::exp(-bs / (2.0 * xs) - hk / (1.0 + rs)) / rs -
                            std::exp(-(bs / xs + hk) / 2.0) * (1.0 + c * xs * (1.0 + d * xs)));
                } else {
                    bvn += a * g.w[i] * std::exp(-(bs / xs + hk) / 2.0) *
                           (std::exp(-hk * (1.0 - rs) / (2.0 * (1.0 + rs))) / rs - (1.0 + c * xs * (1.0 + d * xs)));
                }
            }
        }
        bvn = -bvn / two_pi;
    }
    if (r > 0.0) return bvn + normal_cdf_exact(-std::max(h, k));
    // Since k was negated above, the difference is the r = -1 value, which is zero when the
    // interval is empty.
    return -bvn + std::max(0.0, normal_cdf_exact(-h) - normal_cdf_exact(-k));
}

}  // namespace

// Using erfc keeps relative accuracy far in the lower tail, where 1 + erf would cancel.
double normal_cdf_exact(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

double bivariate_normal(double a, double b, double rho) {
    if (std::isnan(a) || std::isnan(b) || !(rho >= -1.0 && rho <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    // Infinite limits reduce to one dimension.
    if (a == -INFINITY || b == -INFINITY) return 0.0;
    // Minus infinity was tested first, so a pair of opposite infinities gives 0.
    if (a == INFINITY) return normal_cdf_exact(b);
    if (b == INFINITY) return normal_cdf_exact(a);
    const double m = upper_orthant(-a, -b, rho);
    return std::clamp(m, 0.0, 1.0);
}

}  // namespace kedo::garch
