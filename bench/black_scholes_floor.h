// The floor of the closed-form price: a Black-Scholes call without dividends
// and without any argument handling, with the suite's normal approximation.
// Shared by options_bench and tools/count_closed_form.sh.
#pragma once

#include <cmath>

namespace kedo::bench {

inline double floor_ncdf(double x) {
    const double z = std::fabs(x);
    const double k = 1.0 / (1.0 + 0.2316419 * z);
    const double poly =
        k * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
    const double g = 0.3989422808201694 * std::exp(-x * x / 2.0) * poly;
    return x >= 0.0 ? 1.0 - g : g;
}

inline double floor_black_scholes_call(double r, double s, double k, double sigma, double t) {
    const double vol_t = sigma * std::sqrt(t);
    const double d1 = (std::log(s / k) + (r + sigma * sigma / 2.0) * t) / vol_t;
    const double d2 = d1 - vol_t;
    return s * floor_ncdf(d1) - k * std::exp(-r * t) * floor_ncdf(d2);
}

}  // namespace kedo::bench
