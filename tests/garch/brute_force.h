// Brute-force expectations over one or two normal draws for the discrete
// monitoring tests: composite 10-point Gauss-Legendre on [-12, 12] split at
// the points where the integrand jumps or kinks, nested for two dates.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace qhr::brute {

// The integral of f(z) phi(z) over [-12, 12], with `breaks` (any order,
// outside points ignored) as panel ends.
inline double normal_expectation(const std::function<double(double)>& f, std::vector<double> breaks,
                                 int panels = 24) {
    static const double x[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244, 0.8650633666889845,
                                0.9739065285171717};
    static const double w[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                0.0666713443086881};
    breaks.push_back(-12.0);
    breaks.push_back(12.0);
    std::sort(breaks.begin(), breaks.end());
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        const double a = std::max(breaks[i], -12.0), b = std::min(breaks[i + 1], 12.0);
        if (!(a < b)) continue;
        const double width = (b - a) / panels;
        for (int p = 0; p < panels; ++p) {
            const double c = a + (p + 0.5) * width, h = width / 2.0;
            for (int k = 0; k < 5; ++k)
                for (double s : {-1.0, 1.0}) {
                    const double z = c + s * h * x[k];
                    total += w[k] * h * f(z) * std::exp(-z * z / 2.0) * 0.3989422804014327;
                }
        }
    }
    return total;
}

// A lognormal market: S, r, q, sigma; the level after t years on draw z.
struct Market {
    double spot, rate, div_rate, vol;
    double level(double from, double t, double z) const {
        return from * std::exp((rate - div_rate - vol * vol / 2.0) * t + vol * std::sqrt(t) * z);
    }
    // The draw at which the level after t from `from` equals x.
    double draw_for(double from, double t, double x) const {
        return (std::log(x / from) - (rate - div_rate - vol * vol / 2.0) * t) / (vol * std::sqrt(t));
    }
};

}  // namespace qhr::brute
