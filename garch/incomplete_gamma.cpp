#include "garch/incomplete_gamma.h"

#include <cmath>
#include <numbers>

#include "garch/garch_status.h"

namespace kedo::garch {

namespace {

constexpr int max_steps = 10000;
constexpr double epsilon = 1e-10;
constexpr double tiny = 1e-30;  // replaces a zero denominator

// The Lanczos sum for Gamma(x), x > 0, accurate above 1.
double lanczos_log_gamma(double x) {
    static constexpr double coefficients[6] = {76.18009172947146,     -86.50532032941678,
                                               24.01409824083091,     -1.231739572450155,
                                               0.001208650973866179, -5.395239384953e-06};
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double series = 1.000000000190015;
    for (double c : coefficients) series += c / ++y;
    return -tmp + std::log(2.5066282746310005 * series / x);
}

}  // namespace

double log_gamma(double z) {
    if (z > 1.0) return lanczos_log_gamma(z);
    // ln Gamma(z) = ln(pi w / sin(pi w)) - ln Gamma(2 - z), w = 1 - z; the
    // ratio is 1 at w = 0.
    const double w = 1.0 - z;
    const double ratio = w == 0.0 ? 1.0 : std::numbers::pi * w / std::sin(std::numbers::pi * w);
    return std::log(std::fabs(ratio)) - lanczos_log_gamma(2.0 - z);
}

double upper_incomplete_gamma(double a, double x) {
    if (a <= 0.0 || x < 0.0) return encode_status(status_gamma_domain);
    if (x == 0.0) return 1.0;
    if (x < a + 1.0) {
        // P(a, x) = e^{-x} x^a / Gamma(a + 1) * sum_k x^k / ((a + 1) ... (a + k)).
        double term = 1.0, sum = 1.0, ap = a;
        for (int k = 1;; ++k) {
            if (k > max_steps) return encode_status(status_series);
            ap += 1.0;
            term *= x / ap;
            sum += term;
            if (std::fabs(term) <= epsilon) break;
        }
        return 1.0 - std::exp(-x + a * std::log(x) - log_gamma(a + 1.0)) * sum;
    }
    // Q(a, x) = e^{-x} x^a / Gamma(a) * 1/(x + 1 - a - 1(1 - a)/(x + 3 - a - ...)).
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1;; ++i) {
        if (i > max_steps) return encode_status(status_series);
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double factor = d * c;
        h *= factor;
        if (std::fabs(factor - 1.0) <= epsilon) break;
    }
    return std::exp(-x + a * std::log(x) - log_gamma(a)) * h;
}

}  // namespace kedo::garch
