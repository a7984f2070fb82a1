// Growth factors of a rate under the interest-basis codes that the options,
// exotics and GARCH add-ins share: 0 and 1 continuous; 2 and 3 simple on 360
// and 365 days (whole years compound beyond 370 days); 4 to 7 annual,
// semi-annual, quarterly and monthly compounding; any other code 0.
#pragma once

#include <cmath>
#include <cstdint>

namespace kedo::frame {

// Simple interest on a year of `year_days` days over t years, with annual
// compounding of whole years beyond 370 days; reciprocal for negative t.
inline double simple_growth_years(double rate, double t, double year_days) {
    const double days = std::fabs(365.0 * t);
    double factor;
    if (days <= 370.0) {
        factor = 1.0 + rate * days / year_days;
    } else {
        const double years = days / 365.0;
        const double whole = std::floor(years);
        factor = std::pow(1.0 + rate * 365.0 / year_days, whole) *
                 (1.0 + rate * (years - whole) * 365.0 / year_days);
    }
    if (t < 0.0) factor = factor == 0.0 ? 0.0 : 1.0 / factor;
    return factor;
}

// Growth factor of `rate` over t years under `basis`; 0 for an unknown code.
inline double basis_growth(double rate, int32_t basis, double t) {
    switch (basis) {
        case 0:
        case 1: return std::exp(rate * t);
        case 2: return simple_growth_years(rate, t, 360.0);
        case 3: return simple_growth_years(rate, t, 365.0);
        case 4: return std::pow(1.0 + rate, t);
        case 5: return std::pow(1.0 + rate / 2.0, 2.0 * t);
        case 6: return std::pow(1.0 + rate / 4.0, 4.0 * t);
        case 7: return std::pow(1.0 + rate / 12.0, 12.0 * t);
        default: return 0.0;
    }
}

// A rate quoted under `basis` over the span from spot time s to value time v,
// as a continuous rate over a life of T years: ln(growth over v - s) / T when
// the basis compounds (codes above 1) or the span differs from T, otherwise
// the rate itself. A rate of 0 stays 0; a growth that is not positive, or
// T = 0, leaves the rate unchanged.
inline double rate_to_continuous(double rate, double expiry, int32_t basis, double spot_time, double value_time) {
    if (rate == 0.0) return 0.0;
    const double span = value_time - spot_time;
    if (basis > 1 || span != expiry) {
        const double g = basis_growth(rate, basis, span);
        if (g > 0.0 && expiry != 0.0) return std::log(g) / expiry;
    }
    return rate;
}

}  // namespace kedo::frame
