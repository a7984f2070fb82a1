/*
 * Searches for the share volatility that reproduces a target price. The first valuation asks for
 * price and vega together to get a starting slope; later ones ask for the price alone and take the
 * slope from the price change. A bracket, narrowed as prices fall on either side of the target,
 * catches steps that go too far.
 */
#include "convertible/convertible_implied.h"

#include <cmath>

#include "convertible/convertible_results.h"
#include "frame/error_value.h"

namespace kedo::convertible {

namespace {

constexpr double default_tolerance = 0.001;
constexpr double percentage_from = 0.05;
constexpr double default_guess = 0.25;
constexpr double least_guess = 0.01;
constexpr double lowest_vol = 1e-7;
constexpr double highest_vol = 2.0;
constexpr double least_slope = 1e-9;
constexpr double vega_per_unit = 100.0;  // K is per volatility point
constexpr int most_repricings = 18;

// The values of `codes` at share volatility `vol`; false when any of them
// is ERROR_VALUE (or the call/put rows are out of order).
bool value_at(const ConvertibleArguments& arguments, double vol, const char* codes, double* out) {
    ConvertibleArguments a = arguments;
    const ScalarArray share_vol(vol);
    a.share_vol = share_vol.get();
    const ConvertibleResult r = convertible_results(a, read_request(codes));
    // An error block carries no values, so without this test the loop below would pass and leave
    // `out` unset.
    if (r.error_block) return false;
    for (std::size_t i = 0; i < r.values.size(); ++i) {
        if (is_error(r.values[i])) return false;
        out[i] = r.values[i];
    }
    return true;
}

}  // namespace

double convertible_implied_vol(const ConvertibleArguments& arguments, double target, double vol_tol, double vol_guess) {
    if (!std::isfinite(target)) return ERROR_VALUE;
    // A vol_tol of 0.1 is read as 0.1 percent, 0.001, which allows 0.11 either side of a target of
    // 110.
    const double tolerance = vol_tol <= 0.0 ? default_tolerance : vol_tol >= percentage_from ? vol_tol * 0.01 : vol_tol;
    const double epsilon = tolerance * target;
    double vol = vol_guess >= least_guess ? vol_guess : default_guess;
    double lo = lowest_vol, hi = highest_vol;

    double pk[2];
    if (!value_at(arguments, vol, "PK", pk)) return ERROR_VALUE;
    double price = pk[0];
    // K is the price change per 0.01 of volatility, so K = 0.3 means a slope of 30 per unit.
    double slope = vega_per_unit * pk[1];
    if (slope == 0.0) slope = least_slope;

    bool fell_below = false;
    // Negated so that a price that is no number does not count as converged.
    for (int repricings = 0; !(std::fabs(price - target) <= epsilon) && repricings < most_repricings; ++repricings) {
        if (price < target && vol >= lo)
            lo = vol;
        else if (price > target && vol <= hi)
            hi = vol;
        const double step = (target - price) / slope;
        vol += step;
        if (vol >= lo) {
            if (vol > hi) vol = (lo + hi) / 2.0;
            fell_below = false;
        } else {
            if (fell_below) return ERROR_VALUE;
            // The first step below the bracket is retried from its lower end.
            vol = lo;
            fell_below = true;
        }
        double repriced;
        if (!value_at(arguments, vol, "P", &repriced)) return ERROR_VALUE;
        if (repriced - price != 0.0 && step != 0.0) {
            slope = (repriced - price) / step;
            if (slope == 0.0) slope = least_slope;
        }
        price = repriced;
    }
    return std::fabs(price - target) <= epsilon ? vol : ERROR_VALUE;
}

}  // namespace kedo::convertible
