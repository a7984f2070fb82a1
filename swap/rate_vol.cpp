#include "swap/rate_vol.h"

#include <algorithm>
#include <cmath>

#include "frame/error_value.h"
#include "swap/curve_query.h"

namespace kedo::swap {

namespace {

constexpr double default_steps_per_year = 20.0;
constexpr double days_per_year = 365.0;
constexpr double zero_rate_compounding = 100.0;

// The mean of e^{-2 a delta k} for k = 0 ... C: the variance of the short
// rate seen from T at the C + 1 step times back to today, relative to its
// value at T. In closed form, since C may be very large.
double mean_decay(double a, double delta, double steps) {
    const double x = -2.0 * a * delta;
    if (x == 0.0) return 1.0;
    return std::expm1(x * (steps + 1.0)) / std::expm1(x) / (steps + 1.0);
}

}  // namespace

double rate_volatility(double vol_today, double mean_reversion, double option_term, double underlying_term,
                       int16_t model, double parameter, const NumArray* curve, Technique technique, CurveKind kind) {
    const double a = mean_reversion;
    const double big_t = option_term, tau = underlying_term;
    if (big_t < 0.0 || tau < 0.0) return 0.0;
    const double per_year = std::trunc(parameter) >= 1.0 ? std::trunc(parameter) : default_steps_per_year;
    // An option term under one step still averages over one step, so that
    // the volatility stays finite.
    const double steps = std::max(1.0, std::trunc(big_t * per_year));
    const double delta = big_t / steps;
    const double spread = std::sqrt(mean_decay(a, delta, steps));
    // B(tau) = (1 - e^{-a tau}) / a, tau when a = 0.
    const double b_tau = a == 0.0 ? tau : -std::expm1(-a * tau) / a;
    if (model == 1) return finite_or_error(vol_today * spread * b_tau);
    if (a == 0.0) return vol_today;
    double w = spread;
    if (tau > 0.0) w *= b_tau / tau;
    const double v = vol_today * w;
    const CurveView view(curve);
    const double spot = curve_spot_date(view.array());
    if (spot != no_spot_date) {
        const double z1 =
            curve_rate(spot, spot + 1.0, zero_rate_compounding, query::zero, view.array(), technique, kind);
        const double start = spot + days_per_year * big_t;
        const double z2 = curve_rate(start, start + days_per_year * tau, zero_rate_compounding, query::zero,
                                     view.array(), technique, kind);
        if (z1 != 0.0 && z2 != 0.0) return finite_or_error(v * z1 / z2);
    }
    return finite_or_error(v);
}

}  // namespace kedo::swap
