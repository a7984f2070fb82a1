#include "exotic/exotic_implied.h"

#include <cmath>

#include "exotic/exotic_state.h"
#include "exotic/exotic_tree.h"
#include "frame/error_value.h"

namespace kedo::exotic {

namespace {

constexpr double initial_vol = 0.14;
constexpr double vol_floor = 1e-7;
constexpr double vol_ceiling = 10.0;
constexpr int iteration_limit = 50;  // the counter starts at 1
constexpr double first_bump = 0.02;
constexpr double per_bump = 50.0;       // 1 / first_bump
constexpr double bracket_slope = 0.01;  // the bracket narrows only above this slope
constexpr double flat_slope = 0.01;     // replaces a slope of exactly 0
constexpr double smoothing = 0.9;       // weight of the smoothed slope so far
constexpr double secant_weight = 0.1;
constexpr double secant_cap = 1.5;  // a secant above this multiple of the smoothed slope is distrusted

double tolerance_fraction(double vol_tol) {
    if (vol_tol >= 0.1) return vol_tol / 100.0;
    if (vol_tol > 0.0) return vol_tol;
    return exotic_state().vol_tolerance_percent / 100.0;
}

// Lattice prices of the request at a volatility: n steps, or the mean of n
// and n + 1 steps when paired.
class LatticePrice {
public:
    explicit LatticePrice(const ExoticInputs& in) : in_(in), steps_(make_request(in).steps) {}

    double operator()(double sigma, bool paired) const {
        ExoticInputs in = in_;
        in.vol = sigma;
        const EngineRequest rq = make_request(in);
        const TreeValues v = exotic_tree(rq, steps_);
        if (!v.ok || is_error(v.price)) return ERROR_VALUE;
        if (!paired) return v.price;
        const TreeValues w = exotic_tree(rq, steps_ + 1);
        if (!w.ok || is_error(w.price)) return ERROR_VALUE;
        return (v.price + w.price) / 2.0;
    }

private:
    ExoticInputs in_;
    int64_t steps_;
};

}  // namespace

double exotic_implied_vol(const ExoticInputs& in, double target, double vol_tol) {
    // A negative target is never met within tau * target; an infinite one
    // would be met by any price, within an infinite tolerance.
    if (!(target >= 0.0) || !std::isfinite(target)) return ERROR_VALUE;
    const bool pairing = in.simulations >= 0;
    const LatticePrice price(in);
    const double epsilon = tolerance_fraction(vol_tol) * target;

    double lo = vol_floor, hi = vol_ceiling;
    double sigma = initial_vol;
    double p = price(sigma, false);
    if (is_error(p)) return ERROR_VALUE;
    double slope = -1.0, smoothed = 0.0, first = 0.0;
    double sigma_prev = sigma, p_prev = p;

    for (int counter = 1; counter < iteration_limit; ++counter) {
        if (std::fabs(p - target) <= epsilon) break;
        if (slope > bracket_slope) {
            if (p < target && sigma >= lo)
                lo = sigma;
            else if (p > target && sigma <= hi)
                hi = sigma;
        }
        if (counter == 1) {
            const double bumped = price(sigma + first_bump, false);
            if (is_error(bumped)) return ERROR_VALUE;
            slope = (bumped - p) * per_bump;
            first = smoothed = slope;
            if (pairing) {
                p = price(sigma, true);
                if (is_error(p)) return ERROR_VALUE;
            }
        } else {
            // A secant that is not at most 1.5 times the smoothed slope (or
            // not a number, from two equal guesses) gives way to the first slope.
            const double secant = (p - p_prev) / (sigma - sigma_prev);
            smoothed = smoothing * smoothed + secant_weight * secant;
            slope = secant <= secant_cap * smoothed ? secant : first;
        }
        if (slope == 0.0) slope = flat_slope;
        sigma_prev = sigma;
        p_prev = p;
        sigma += (target - p) / slope;
        if (!(sigma <= hi && sigma >= lo)) sigma = (lo + hi) / 2.0;
        p = price(sigma, pairing);
        if (is_error(p)) return ERROR_VALUE;
    }
    return std::fabs(p - target) <= epsilon ? sigma : ERROR_VALUE;
}

double exotic_vol_tolerance(double percent) {
    ExoticState& state = exotic_state();
    // An infinite default would let every later search accept any price.
    if (percent > 0.0 && std::isfinite(percent)) state.vol_tolerance_percent = percent;
    return state.vol_tolerance_percent;
}

}  // namespace kedo::exotic
