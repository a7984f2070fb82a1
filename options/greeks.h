// Every valuation quantity of one OptionInputs, for closed-form and tree models
// alike: the analytic forms, the two-tree results, and the bump and one-day
// shift rules built on them.
#pragma once

#include <cmath>

#include <vector>

#include "options/closed_form.h"
#include "options/option_types.h"

namespace kedo::options {

// Models whose theta and theta2 are analytic: the lognormal closed forms.
inline bool closed_form_theta(int model) { return model == 0 || model == 2 || model == 4 || model == 6; }

// Price: closed form, or the two-tree value of unclamped trees.
double option_value(const OptionInputs& in);

// Delta: analytic, or the two-tree delta of clamped trees.
double option_delta(const OptionInputs& in);

// Central difference of the price for a 0.0025 shift of one curve, per
// percentage point: `curve` is &OptionInputs::rate, ::div_rate or ::vol.
double curve_sensitivity(const OptionInputs& in, const NumArray* OptionInputs::*curve);

// One trading day of time decay with the forward held (theta) or the spot held
// (theta2), and the change of delta over the same shift.
double shifted_theta(const OptionInputs& in, bool spot_held);
double shifted_delta_decay(const OptionInputs& in, bool spot_held);

// Inputs moved one trading day forward, with their own copy of the dividends.
struct ShiftedInputs {
    OptionInputs in;
    std::vector<double> amounts;
    std::vector<double> times;
};

// Moves the inputs one trading day on: dividends paid within the day (within
// the day plus the spot time with `decay2_window`) lower the spot, amounts of
// types 0 and 3 grow with the carry, times, expiry and value time move back by
// the day; the spot is held, or grown with the carry when not `spot_held`.
void shift_one_day(const OptionInputs& base, bool spot_held, bool decay2_window, ShiftedInputs& out);

// The simple family's analytic quantities straight from its scalar arguments:
// price, delta, gamma, kappa, and theta and theta2 where they are analytic,
// of the closed-form models. Writes the same value option_quantity gives the
// same arguments and returns true; false when the quantity needs the general
// path (a tree, a bumped curve or a shifted day). Inline, so that an export
// of one quantity keeps only its own case.
inline bool scalar_closed_form_quantity(const ScalarOption& o, Quantity q, double& out) noexcept {
    if (!valid_model(o.model) || is_tree_model(o.model)) return false;
    // A rate that is not a finite number fails on the general path.
    if (!std::isfinite(o.rate) || !std::isfinite(o.div_rate)) return false;
    switch (q) {
        case Quantity::price:
            out = closed_form_value(o);
            return true;
        case Quantity::delta:
        case Quantity::gamma:
        case Quantity::kappa:
            out = closed_form_greek(o, q);
            return true;
        case Quantity::theta:
        case Quantity::theta2:
            if (!closed_form_theta(o.model)) return false;
            out = closed_form_greek(o, q);
            return true;
        default:
            return false;
    }
}

// The quantity for the inputs; ERROR_VALUE when it fails.
double option_quantity(const OptionInputs& in, Quantity q);

}  // namespace kedo::options
