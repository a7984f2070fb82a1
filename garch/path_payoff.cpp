/*
 * Turns a simulated price path into one discounted payoff. After setup has returned code_ok, point
 * is called with k rising from 0; it resets the path state at 0, watches barriers and extremes,
 * and calls finish at the last grid point. When point returns false the payoff is already final
 * and the path must stop there. The grid and the request's curve are held by pointer, so both must
 * outlive the simulation.
 */
#include "garch/path_payoff.h"

#include <algorithm>

namespace kedo::garch {

int PathPayoff::setup(const GarchRequest& rq, const TimeGrid& grid) {
    grid_ = &grid;
    curve_ = &rq.curve;
    kind_ = rq.kind;
    call_ = rq.call;
    strike_ = rq.strike;
    spot_ = rq.spot;
    last_ = grid.points.size() - 1;
    expiry_discount_ = rq.curve.discount(rq.expiry);
    // The count asked for is one more than the highest index passed to element, so needs(3) covers
    // element(1) and element(2).
    const auto needs = [&](std::size_t n) { return rq.e.size() >= n; };
    switch (kind_) {
        case kind_european:
        case kind_asset_digital: break;
        case kind_down_in:
        case kind_up_in:
        case kind_down_out:
        case kind_up_out:
            if (!needs(3)) return code_exotic_elements;
            barrier_ = rq.element(1);
            amount_ = rq.element(2);
            break;
        case kind_lookback: break;
        case kind_cash_digital:
            if (!needs(2)) return code_exotic_elements;
            amount_ = rq.element(1);
            break;
        case kind_up_touch:
        case kind_down_touch:
            if (!needs(2)) return code_exotic_elements;
            // The touch kinds take their level from the strike, which leaves only the amount to
            // come from the exotic elements.
            barrier_ = rq.strike;
            amount_ = rq.element(1);
            break;
        case kind_double_touch:
            if (!needs(3)) return code_exotic_elements;
            // Sorting lets the two levels arrive in either order: a strike of 120 with an element
            // of 90 gives lower 90 and upper 120.
            lower_ = std::min(rq.strike, rq.element(1));
            upper_ = std::max(rq.strike, rq.element(1));
            amount_ = rq.element(2);
            break;
        case kind_double_in:
        case kind_double_out:
            if (!needs(4)) return code_exotic_elements;
            lower_ = std::min(rq.element(1), rq.element(2));
            upper_ = std::max(rq.element(1), rq.element(2));
            amount_ = rq.element(3);
            break;
        default: return code_kind;
    }
    watches_ = kind_ != kind_european && kind_ != kind_cash_digital && kind_ != kind_asset_digital;
    return code_ok;
}

// Reaching a level exactly counts as a touch. The default branch serves the three double-barrier
// kinds.
bool PathPayoff::touched(double s) const {
    switch (kind_) {
        case kind_down_in:
        case kind_down_out:
        case kind_down_touch: return s <= barrier_;
        case kind_up_in:
        case kind_up_out:
        case kind_up_touch: return s >= barrier_;
        default: return s <= lower_ || s >= upper_;
    }
}

bool PathPayoff::point(std::size_t k, double x) {
    if (k == 0) {
        knocked_in_ = false;
        // Starting from the strike makes the lookback pay against the better of strike and path: a
        // call with strike 100, low 92 and final price 105 pays 13.
        extreme_ = strike_;
        payoff_ = 0.0;
    }
    // Kinds that depend on the final price alone skip the exponential at earlier points.
    if (!watches_ && k != last_) return true;
    // The given spot is used at point 0 because exp(log(spot)) may round, which could miss a
    // barrier set exactly at the spot.
    const double s = k == 0 ? spot_ : std::exp(x);
    switch (kind_) {
        case kind_lookback: extreme_ = call_ ? std::fmin(extreme_, s) : std::fmax(extreme_, s); break;
        case kind_down_in:
        case kind_up_in:
        case kind_double_in:
            if (grid_->points[k].in_window && touched(s)) knocked_in_ = true;
            break;
        case kind_down_out:
        case kind_up_out:
        case kind_double_out:
        case kind_up_touch:
        case kind_down_touch:
        case kind_double_touch:
            if (grid_->points[k].in_window && touched(s)) {
                // Paid at the touch (undiscounted at time 0).
                payoff_ = amount_ * curve_->discount(grid_->points[k].time);
                // Returning here keeps finish from overwriting the payoff, even when the touch
                // falls on the last point.
                return false;
            }
            break;
        default: break;
    }
    if (k == last_) finish(s);
    return true;
}

void PathPayoff::finish(double s) {
    double v = 0.0;
    switch (kind_) {
        case kind_european: v = vanilla(s); break;
        case kind_down_in:
        case kind_up_in:
        case kind_double_in: v = knocked_in_ ? vanilla(s) : amount_; break;
        // The level is tested again because point ignores it outside the window: an up-and-out
        // with barrier 120 that ends at 125 after the window has closed pays 0, with no rebate.
        case kind_down_out: v = s > barrier_ ? vanilla(s) : 0.0; break;
        case kind_up_out: v = s < barrier_ ? vanilla(s) : 0.0; break;
        case kind_double_out: v = s > lower_ && s < upper_ ? vanilla(s) : 0.0; break;
        case kind_lookback: v = call_ ? s - extreme_ : extreme_ - s; break;
        case kind_cash_digital: v = (call_ ? s > strike_ : s < strike_) ? amount_ : 0.0; break;
        case kind_asset_digital: v = (call_ ? s > strike_ : s < strike_) ? s : 0.0; break;
        default: break;  // touches pay only when touched
    }
    payoff_ = v * expiry_discount_;
}

}  // namespace kedo::garch
