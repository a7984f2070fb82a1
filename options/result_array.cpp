/*
 * Turns dated option arguments into a block of thirteen results, a single selected value, or a
 * warrant value that allows for dilution. For the block, tree models go through a pair of trees
 * plus bumped and shifted reruns, while closed-form models ask option_quantity slot by slot;
 * elasticity is then derived from the finished price and delta. Failures travel as ERROR_VALUE:
 * result slots start with it and are overwritten as values are found, so a failed quantity need
 * not spoil the others.
 */
#include "options/result_array.h"

#include <cmath>

#include "options/closed_form.h"
#include "options/greeks.h"
#include "options/implied.h"
#include "options/option_state.h"
#include "options/tree.h"

namespace kedo::options {

namespace {

constexpr double elasticity_floor = 1e-11;

// Price, delta, gamma and fugit of the array's two trees: the clamped tree
// gives all four, and only a tree that moved a dividend is rerun unclamped for
// its price and fugit.
struct TreeSlots {
    double price = ERROR_VALUE;
    double delta = ERROR_VALUE;
    double gamma = ERROR_VALUE;
    double fugit = ERROR_VALUE;
};

// Runs one tree clamped and, after a moved dividend, unclamped again; false
// when the price cannot be had.
bool clamped_then_unclamped(const OptionInputs& in, int64_t steps, TreeResult& greeks, TreeResult& value) {
    // On a false return, greeks.ok tells the caller which run failed: false means the clamped
    // tree, true the unclamped rerun, whose failure leaves the delta and gamma in greeks usable.
    greeks = binomial_tree(in, steps, true);
    if (!greeks.ok) return false;
    value = greeks;
    if (greeks.moved) {
        value = binomial_tree(in, steps, false, TreeNeeds{false, true});
        if (!value.ok) return false;
    }
    return true;
}

// Averages two trees whose step counts differ by one, so that the odd-even swing of binomial
// values largely cancels: n = 42 gives trees of 21 and 20 steps. With n of zero or less a single
// tree is run with n as given.
TreeSlots array_trees(const OptionInputs& in) {
    TreeSlots out;
    const int64_t n = in.steps;
    const int64_t first_steps = n > 0 ? n / 2 : n;

    TreeResult a = binomial_tree(in, first_steps, true);
    if (!a.ok) return out;
    out.price = finite_or_error(a.price);
    out.delta = finite_or_error(a.delta);
    out.gamma = finite_or_error(a.gamma);
    out.fugit = finite_or_error(a.fugit);
    // The rerun replaces price and fugit alone; delta and gamma stay those of the clamped tree. If
    // it fails, the price becomes an error and the second tree is skipped.
    if (a.moved && !is_error(out.price)) {
        const TreeResult rerun = binomial_tree(in, first_steps, false, TreeNeeds{false, true});
        out.price = rerun.ok ? finite_or_error(rerun.price) : ERROR_VALUE;
        out.fugit = rerun.ok ? finite_or_error(rerun.fugit) : ERROR_VALUE;
    }
    if (is_error(out.price) || n <= 0) return out;

    TreeResult b_greeks, b_value;
    const bool b_ok = clamped_then_unclamped(in, n / 2 - 1, b_greeks, b_value);
    // Without the second clamped tree there is no average: the price fails, while delta, gamma and
    // fugit keep the first tree's values.
    if (!b_greeks.ok) {
        out.price = ERROR_VALUE;
        return out;
    }
    out.delta = is_error(out.delta) ? ERROR_VALUE : finite_or_error((out.delta + b_greeks.delta) / 2.0);
    out.gamma = is_error(out.gamma) ? ERROR_VALUE : finite_or_error((out.gamma + b_greeks.gamma) / 2.0);
    // Here just the unclamped rerun failed, so delta and gamma are already averaged and fugit
    // remains the first tree's.
    if (!b_ok) {
        out.price = ERROR_VALUE;
        return out;
    }
    out.price = finite_or_error((out.price + b_value.price) / 2.0);
    out.fugit = is_error(out.fugit) ? ERROR_VALUE : finite_or_error((out.fugit + b_value.fugit) / 2.0);
    return out;
}

// Theta-like and delta-decay-like slots of one shift on the trees. A shifted
// price that fails leaves the unshifted price and minus the unshifted delta.
void tree_shift(const OptionInputs& in, const TreeSlots& base, bool spot_held, double& theta, double& decay) {
    // Holds the shifted dividend copies, so it must outlive the tree runs on sh.in.
    ShiftedInputs sh;
    shift_one_day(in, spot_held, false, sh);
    const TreeSlots moved = array_trees(sh.in);
    if (is_error(moved.price)) {
        theta = base.price;
        decay = is_error(base.delta) ? ERROR_VALUE : -base.delta;
        return;
    }
    theta = finite_or_error(base.price - moved.price);
    if (is_error(base.delta)) decay = ERROR_VALUE;
    else if (is_error(moved.delta)) decay = -base.delta;
    else decay = finite_or_error(moved.delta - base.delta);
}

void tree_results(const OptionInputs& in, OptionResults& out) {
    const TreeSlots base = array_trees(in);
    out[Quantity::price] = base.price;
    out[Quantity::delta] = base.delta;
    out[Quantity::gamma] = base.gamma;
    out[Quantity::fugit] = base.fugit;

    out[Quantity::rho] = curve_sensitivity(in, &OptionInputs::rate);
    out[Quantity::kappa] = curve_sensitivity(in, &OptionInputs::vol);
    out[Quantity::phi] = curve_sensitivity(in, &OptionInputs::div_rate);
    out[Quantity::intrinsic] = intrinsic_value(in.spot, in.strike, in.option_class);

    // The four decay slots keep their initial ERROR_VALUE, and tree_shift can rely on a valid base
    // price.
    if (is_error(base.price)) return;
    tree_shift(in, base, true, out[Quantity::theta2], out[Quantity::delta_decay2]);
    // Models 3 and 7 have zero carry, so holding the spot and holding the forward are the same
    // shift; copying the slots saves another pair of trees.
    if (in.model == 1 || in.model == 5) {
        tree_shift(in, base, false, out[Quantity::theta], out[Quantity::delta_decay]);
    } else {
        out[Quantity::theta] = out[Quantity::theta2];
        out[Quantity::delta_decay] = out[Quantity::delta_decay2];
    }
}

void closed_form_results(const OptionInputs& in, OptionResults& out) {
    for (std::size_t i = 0; i < result_count; ++i) {
        const auto q = static_cast<Quantity>(i);
        // Elasticity is filled in by option_results, once price and delta are known.
        if (q == Quantity::elasticity) continue;
        out[q] = option_quantity(in, q);
    }
}

}  // namespace

OptionResults option_results(const OptionInputs& in) {
    OptionResults out;
    // Any of these conditions returns all thirteen slots as ERROR_VALUE.
    if (!valid_model(in.model) || in.dividends.mismatched() || !rates_readable(in)) return out;
    if (is_tree_model(in.model)) tree_results(in, out);
    else closed_form_results(in, out);

    // Elasticity is spot times delta over price: spot 100, delta 0.5 and price 5 give 10. A price
    // of zero or below is replaced by the floor, which avoids dividing by zero.
    const double price = out[Quantity::price];
    const double delta = out[Quantity::delta];
    if (!is_error(price) && !is_error(delta))
        out[Quantity::elasticity] = finite_or_error(in.spot * delta / (price > 0.0 ? price : elasticity_floor));
    return out;
}

// The sign of the dividend type selects only the shape here: negative gives 13 x 1, zero or
// positive 1 x 13.
NumArray* result_block(int32_t div_type) {
    OptionsState& state = options_state();
    const bool vertical = div_type < 0;
    return state.results.block_for(state.array_block.get(), vertical ? result_count : 1,
                                   vertical ? 1 : result_count);
}

NumArray* write_results(const OptionResults& results, int32_t div_type) {
    NumArray* block = result_block(div_type);
    // A single row and a single column have the same element order, so one linear copy serves both
    // shapes.
    for (std::size_t i = 0; i < result_count; ++i) block->values[i] = results.slot[i];
    return block;
}

NumArray* option_array(const DatedArguments& args) {
    PreparedInputs prepared;
    prepare_inputs(args, prepared);
    return write_results(option_results(prepared.in), args.div_type);
}

double option_single(int16_t return_type, const DatedArguments& args) {
    // For the two implied searches the argument being solved for carries the target price instead:
    // the first volatility element here, the strike below. The tolerance 0.0 selects the default
    // setting.
    if (return_type == select_implied_vol) {
        if (is_empty(args.vol)) return ERROR_VALUE;
        return finite_or_error(implied_volatility(args, args.vol->values[0], 0.0));
    }
    if (return_type == select_implied_strike) return finite_or_error(implied_strike(args, args.strike, 0.0));
    if (return_type < 1 || return_type > static_cast<int16_t>(result_count)) return ERROR_VALUE;

    // Return types count from 1 and Quantity from 0, so 1 is the price and 13 is delta_decay2.
    const auto q = static_cast<Quantity>(return_type - 1);
    // The intrinsic value keeps the class as given: class 2 is a call here.
    if (q == Quantity::intrinsic) return intrinsic_value(args.spot, args.strike, args.option_class);
    PreparedInputs prepared;
    prepare_inputs(args, prepared);
    return option_quantity(prepared.in, q);
}

// Solves w = a * C(spot + dilution * w) by Newton's method, where C is the call price, because the
// warrant value itself raises the spot at which the call is valued. With 100 shares, 25 warrants
// and 1 share per warrant, a = 100 / 125 = 0.8, dilution = 0.25 and b = 0.2.
double warrant_dilution(double warrants, double shares_per_warrant, double shares, const DatedArguments& args) {
    const double n = shares, k = shares_per_warrant, w_count = warrants;
    // Written as a negated test so that NaN arguments are rejected too.
    if (!(n > 0.0 && k > 0.0 && w_count > 0.0)) return ERROR_VALUE;
    const double a = n * k / (n + k * w_count);
    const double b = a * w_count / n;
    const double dilution = w_count / n;

    DatedArguments call = args;
    call.option_class = CALL;
    call.principal = nullptr;
    PreparedInputs prepared;
    prepare_inputs(call, prepared);
    const double spot = prepared.in.spot;
    // Changes the spot in a copy, leaving the prepared inputs as they were for the next call.
    auto at_spot = [&](double s, Quantity q) {
        OptionInputs in = prepared.in;
        in.spot = s;
        return option_quantity(in, q);
    };

    const double start = at_spot(spot, Quantity::price);
    if (is_error(start)) return ERROR_VALUE;
    // The search starts from the undiluted value.
    double w = k * start;
    if (!std::isfinite(w)) return ERROR_VALUE;
    for (int iteration = 0; iteration < 1000; ++iteration) {
        const double diluted = spot + dilution * w;
        const double delta = at_spot(diluted, Quantity::delta);
        if (is_error(delta)) return ERROR_VALUE;
        // Derivative of a * C(spot + dilution * w) - w, since b equals a * dilution; a zero slope
        // would leave the step undefined.
        const double slope = b * delta - 1.0;
        if (slope == 0.0) return ERROR_VALUE;
        const double c = at_spot(diluted, Quantity::price);
        if (is_error(c)) return ERROR_VALUE;
        const double next = w - (a * c - w) / slope;
        if (!(next > 0.0) || !std::isfinite(next)) return ERROR_VALUE;
        // Converged once the relative change is below 1e-10; next is known to be positive here, so
        // the division is defined.
        if (std::trunc((next - w) * 1e10 / next) == 0.0) return next;
        w = next;
    }
    return ERROR_VALUE;
}

}  // namespace kedo::options
