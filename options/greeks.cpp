/*
 * Computes one requested quantity for prepared inputs, with option_quantity as the entry point. It
 * checks the inputs, then uses an analytic formula, reads a tree result, or values the option
 * again with changed inputs: a curve moved up and down, or everything moved on by a day. Changed
 * inputs point into storage held beside them, which must live until their valuation ends. Failures
 * travel as ERROR_VALUE and are tested after each step.
 */
#include "options/greeks.h"

#include <cmath>
#include <vector>

#include "options/closed_form.h"
#include "options/term_curve.h"
#include "options/tree.h"

namespace kedo::options {

namespace {

// Tied to the factor 2 in curve_sensitivity: the up and down curves lie 0.005 apart, and doubling
// scales that to 0.01. Change both together.
constexpr double curve_bump = 0.0025;
constexpr double trading_day = 0.003968254;  // 1/252 to nine places
constexpr double elasticity_floor = 1e-11;

}  // namespace

void shift_one_day(const OptionInputs& base, bool spot_held, bool decay2_window, ShiftedInputs& out) {
    out.in = base;
    const double t = base.expiry;
    // Close to expiry the step is shortened so that 1e-6 years remain: t = 0.002 gives dt =
    // 0.001999.
    const double dt = t > trading_day ? trading_day : t - 1e-6;
    const MarketRates m = market_rates(base);
    const double g = std::exp(m.carry * dt);

    const DividendSchedule& dv = base.dividends;
    if (dv.has_amounts) out.amounts.assign(dv.amounts, dv.amounts + dv.amount_count);
    if (dv.has_times) out.times.assign(dv.times, dv.times + dv.time_count);
    // The copied inputs still point at the caller's dividends, so they are redirected to out's own
    // vectors, which the loop edits. A copy of out would keep pointing at the original's vectors.
    out.in.dividends.amounts = out.amounts.data();
    out.in.dividends.times = out.times.data();

    double s = base.spot;
    const double window = decay2_window ? dt + base.spot_time : dt;
    const std::size_t n = dv.count();
    // The index is unsigned, so it is tested before being decreased; an empty schedule skips the
    // body.
    for (std::size_t i = n; i-- > 0;) {
        double& amount = out.amounts[i];
        double& ti = out.times[i];
        // Tested against the original time and amount, so it must come before both are changed
        // below. In the plain window, a dividend removed here ends at or before time 0, outside
        // the range adjusted_spot counts.
        if (ti > 0.0 && ti <= window) {
            if (is_discounted_cash(dv.type)) {
                const double gt = dividend_growth(base, ti);
                if (gt != 0.0) s -= amount / gt;
            } else if (is_percentage(dv.type)) {
                s *= 1.0 - amount / 100.0;
            } else {
                s -= amount;
            }
        }
        if (grows_under_shift(dv.type)) amount *= g;
        ti -= dt;
    }
    // Even a held spot loses the dividends removed above; only the growth by carry is left out.
    out.in.spot = spot_held ? s : s * g;
    out.in.expiry = t - dt;
    out.in.value_time = base.value_time - dt;
}

namespace {

// Asks for neither extra: delta and gamma calls set the first TreeNeeds flag, fugit the second.
double tree_price(const OptionInputs& in) {
    const TreeResult r = two_tree(in, false, TreeNeeds{false, false});
    return r.ok ? r.price : ERROR_VALUE;
}

}  // namespace

double option_value(const OptionInputs& in) {
    if (!valid_model(in.model) || !rates_readable(in)) return ERROR_VALUE;
    return finite_or_error(is_tree_model(in.model) ? tree_price(in) : closed_form_value(in));
}

double option_delta(const OptionInputs& in) {
    if (!valid_model(in.model)) return ERROR_VALUE;
    if (!is_tree_model(in.model)) return closed_form_greek(in, Quantity::delta);
    const TreeResult r = two_tree(in, true, TreeNeeds{true, false});
    return r.ok ? finite_or_error(r.delta) : ERROR_VALUE;
}

// The member pointer selects which curve moves, so rho, phi and the tree models' kappa share this
// code. The two stores own the shifted curves and must outlive both valuations.
double curve_sensitivity(const OptionInputs& in, const NumArray* OptionInputs::*curve) {
    if (!valid_model(in.model)) return ERROR_VALUE;
    OwnedArray up_store, down_store;
    OptionInputs up = in, down = in;
    if (!shifted_curve(in.*curve, curve_bump, up_store, &(up.*curve))) return ERROR_VALUE;
    if (!shifted_curve(in.*curve, -curve_bump, down_store, &(down.*curve))) return ERROR_VALUE;
    const double vu = option_value(up);
    if (is_error(vu)) return ERROR_VALUE;
    const double vd = option_value(down);
    if (is_error(vd)) return ERROR_VALUE;
    // Values of 10.05 and 10.00 give 0.10.
    return finite_or_error((vu - vd) * 2.0);
}

double shifted_theta(const OptionInputs& in, bool spot_held) {
    const double v = option_value(in);
    if (is_error(v)) return ERROR_VALUE;
    ShiftedInputs sh;
    shift_one_day(in, spot_held, false, sh);
    const double vs = option_value(sh.in);
    // The shifted value then counts as zero, so the whole of v is the loss.
    if (is_error(vs)) return v;
    double diff = v - vs;
    // Only closed-form differences are scaled; the ratio is 1 without principal adjustment.
    if (!is_tree_model(in.model)) diff *= principal_ratio(in);
    return finite_or_error(diff);
}

double shifted_delta_decay(const OptionInputs& in, bool spot_held) {
    const double delta = option_delta(in);
    if (is_error(delta)) return ERROR_VALUE;
    ShiftedInputs sh;
    // spot_held is passed twice: it also selects the longer dividend window, which adds the spot
    // time.
    shift_one_day(in, spot_held, spot_held, sh);
    const double ds = option_delta(sh.in);
    if (is_error(ds)) return delta;
    double diff = ds - delta;
    if (!is_tree_model(in.model)) diff *= principal_ratio(in);
    return finite_or_error(diff);
}

double option_quantity(const OptionInputs& in, Quantity q) {
    // A mismatched schedule is refused here because shift_one_day walks amounts and times with one
    // index.
    if (!valid_model(in.model) || in.dividends.mismatched() || !rates_readable(in)) return ERROR_VALUE;
    const bool tree = is_tree_model(in.model);
    switch (q) {
        case Quantity::price: return tree ? option_value(in) : closed_form_value(in);
        case Quantity::delta: return option_delta(in);
        case Quantity::gamma: {
            if (!tree) return closed_form_greek(in, Quantity::gamma);
            const TreeResult r = two_tree(in, true, TreeNeeds{true, false});
            return r.ok ? finite_or_error(r.gamma) : ERROR_VALUE;
        }
        case Quantity::rho: return curve_sensitivity(in, &OptionInputs::rate);
        case Quantity::phi: return curve_sensitivity(in, &OptionInputs::div_rate);
        case Quantity::kappa:
            return tree ? curve_sensitivity(in, &OptionInputs::vol) : closed_form_greek(in, Quantity::kappa);
        case Quantity::theta:
        case Quantity::theta2: {
            const bool spot_held = q == Quantity::theta2;
            if (closed_form_theta(in.model)) return closed_form_greek(in, q);
            return shifted_theta(in, spot_held);
        }
        case Quantity::fugit: {
            // Closed-form models report the full time to expiry.
            if (!tree) return finite_or_error(in.expiry);
            const TreeResult r = two_tree(in, false, TreeNeeds{false, true});
            return r.ok ? finite_or_error(r.fugit) : ERROR_VALUE;
        }
        case Quantity::elasticity: {
            const double delta = option_delta(in);
            if (is_error(delta)) return ERROR_VALUE;
            const double v = option_value(in);
            if (is_error(v)) return ERROR_VALUE;
            // Delta 0.5, spot 100 and value 5 give 10. A value of zero or less is replaced by the
            // small floor, which avoids dividing by zero.
            return finite_or_error(delta * in.spot / (v > 0.0 ? v : elasticity_floor));
        }
        case Quantity::intrinsic: return intrinsic_value(in.spot, in.strike, in.option_class);
        case Quantity::delta_decay: return shifted_delta_decay(in, false);
        case Quantity::delta_decay2: return shifted_delta_decay(in, true);
    }
    // Reached only if q matches none of the cases.
    return ERROR_VALUE;
}

}  // namespace kedo::options
