#include "options/implied.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "options/closed_form.h"
#include "options/greeks.h"
#include "options/option_state.h"

namespace kedo::options {

namespace {

constexpr double initial_vol = 0.14;
constexpr double vol_floor = 1e-7;
constexpr double vol_ceiling = 10.0;
constexpr int iteration_limit = 100;  // the counter starts at 1: 99 steps in all
constexpr double min_slope = 1e-9;
constexpr double tree_newton_tolerance = 0.005;

constexpr int strike_iterations = 1000;
constexpr double strike_damping = 0.75;
constexpr int damping_period = 30;
constexpr double min_strike = 0.00001;
constexpr double flat_delta = 0.00001;

double default_tolerance_fraction() {
    return options_state().vol_tolerance_percent.load(std::memory_order_relaxed) / 100.0;
}

// Arguments of 0.1 and above are percent, smaller positive ones fractions.
double vol_tolerance_fraction(double x) {
    if (x > 0.0) return x >= 0.1 ? x / 100.0 : x;
    return default_tolerance_fraction();
}

// A usable target: a price that a search can meet relative to itself.
bool usable_target(double price) { return price > 0.0 && std::isfinite(price); }

struct Bracket {
    double lower = vol_floor;
    double upper = vol_ceiling;

    void narrow(double sigma, double value, double target) {
        if (value < target && sigma >= lower)
            lower = sigma;
        else if (value > target && sigma <= upper)
            upper = sigma;
    }
    // The proposed volatility, or the middle of the bracket when it leaves it.
    double keep_inside(double sigma) const {
        return sigma <= upper && sigma >= lower ? sigma : (upper + lower) / 2.0;
    }
};

// Price change for 0.01 of volatility. The kappa of the absolute-volatility
// models 9 and 11 is per unit of volatility, so it is brought to the same
// scale as the others before the Newton step divides by 100.
double kappa_per_point(const OptionInputs& in) {
    const double kappa = closed_form_greek(in, Quantity::kappa);
    if (is_error(kappa)) return ERROR_VALUE;
    return (in.model == 9 || in.model == 11) ? kappa / 100.0 : kappa;
}

}  // namespace

double implied_volatility(const DatedArguments& args, double option_price, double tolerance) {
    const double target = option_price;
    if (!usable_target(target)) return ERROR_VALUE;
    PreparedInputs prepared;
    prepare_inputs(args, prepared);
    OptionInputs& in = prepared.in;
    if (!valid_model(in.model)) return ERROR_VALUE;
    const double tau = vol_tolerance_fraction(tolerance);
    const bool tree = is_tree_model(in.model);
    const int16_t model = in.model;

    // The searched volatility reaches the valuations as a 1 x 1 curve.
    double sigma = initial_vol;
    ScalarArray vol(sigma);
    in.vol = vol.get();

    // Newton phase on the closed form (the European counterpart for trees).
    in.model = tree ? static_cast<int16_t>(model - 1) : model;
    const double newton_tolerance = target * (tree ? tree_newton_tolerance : tau);
    double value = closed_form_value(in);
    if (is_error(value)) return ERROR_VALUE;
    int counter = 1;
    bool stepped = false;
    double slope = 0.0;
    Bracket bracket;
    while (counter < iteration_limit && std::fabs(value - target) > newton_tolerance) {
        bracket.narrow(sigma, value, target);
        ++counter;
        slope = kappa_per_point(in);
        if (is_error(slope)) return ERROR_VALUE;
        if (!(slope >= min_slope)) slope = min_slope;
        stepped = true;
        sigma = bracket.keep_inside(sigma + (target - value) / slope / 100.0);
        vol[0] = sigma;
        value = closed_form_value(in);
        if (is_error(value)) return ERROR_VALUE;
    }
    const double price_tolerance = target * tau;
    if (!tree) return std::fabs(value - target) <= price_tolerance ? sigma : ERROR_VALUE;

    // Secant phase on the two-tree value, per unit of volatility.
    if (!stepped) {
        slope = kappa_per_point(in);
        if (is_error(slope)) return ERROR_VALUE;
        if (!(slope >= min_slope)) slope = min_slope;
    }
    slope *= 100.0;
    in.model = model;
    bracket = Bracket{};
    value = option_value(in);
    if (is_error(value)) return ERROR_VALUE;
    while (counter < iteration_limit && std::fabs(value - target) > price_tolerance) {
        bracket.narrow(sigma, value, target);
        ++counter;
        const double step = (target - value) / slope;
        sigma = bracket.keep_inside(sigma + step);
        vol[0] = sigma;
        const double previous = value;
        value = option_value(in);
        if (is_error(value)) return ERROR_VALUE;
        // Measured against the proposed step, also when the bracket replaced it.
        if (value - previous != 0.0 && step != 0.0) {
            slope = (value - previous) / step;
            if (slope == 0.0 || !std::isfinite(slope)) slope = min_slope;
        }
    }
    return std::fabs(value - target) <= price_tolerance ? sigma : ERROR_VALUE;
}

// True when every iteration after `iteration` would start again from the
// smallest strike: the search sits at the smallest strike with the same
// value and delta each time (a call target above what any strike gives),
// and only the damping changes; when each later damping still carries the
// step below zero, no later iteration can meet the target.
static bool stays_clamped(double step, double damping, int iteration) {
    for (int i = iteration + 1; i <= strike_iterations; ++i) {
        if (i % damping_period == 0) damping *= strike_damping;
        if (min_strike - step * damping > 0.0) return false;
    }
    return true;
}

double implied_strike(const DatedArguments& args, double option_price, double tolerance) {
    const double target = option_price;
    if (!usable_target(target)) return ERROR_VALUE;
    PreparedInputs prepared;
    prepare_inputs(args, prepared);
    OptionInputs& in = prepared.in;
    // The strike tolerance is a fraction as given, without percent reading.
    const double tau = tolerance > 0.0 ? tolerance : default_tolerance_fraction();
    const double epsilon = target * tau;
    // Class 2 is a put here as everywhere: the flat-delta step follows the folded class.
    const double delta_when_flat = in.option_class != PUT ? flat_delta : -flat_delta;
    double damping = strike_damping;
    double strike = in.spot;
    // Each strike is valued once: a search that returns to a strike reuses
    // its value and delta.
    std::unordered_map<uint64_t, std::pair<double, double>> valued;
    // The strikes tried under the current damping, from iteration
    // block_start on. The next strike depends only on the strike and the
    // damping, so a strike met twice under one damping repeats the cycle
    // between until the damping next changes, none of it meeting the target:
    // the search moves on to where the cycle stands at that change.
    std::vector<double> block;
    int block_start = 1;
    for (int iteration = 1; iteration <= strike_iterations; ++iteration) {
        if (iteration % damping_period == 0) {
            block.clear();
            block_start = iteration;
        }
        const auto again = std::find(block.begin(), block.end(), strike);
        if (again != block.end()) {
            const int first = block_start + static_cast<int>(again - block.begin());
            const int period = iteration - first;
            const int change = (iteration / damping_period + 1) * damping_period;
            if (change > strike_iterations) return ERROR_VALUE;
            strike = block[static_cast<std::size_t>(first - block_start + (change - first) % period)];
            iteration = change - 1;
            continue;
        }
        block.push_back(strike);
        in.strike = strike;
        const auto known = valued.find(std::bit_cast<uint64_t>(strike));
        double value = 0.0, delta = 0.0;
        if (known != valued.end()) {
            value = known->second.first;
            delta = known->second.second;
        } else {
            value = option_quantity(in, Quantity::price);
            if (is_error(value)) return ERROR_VALUE;
            delta = option_quantity(in, Quantity::delta);
            if (is_error(delta)) return ERROR_VALUE;
            valued.emplace(std::bit_cast<uint64_t>(strike), std::make_pair(value, delta));
        }
        if (delta == 0.0) delta = delta_when_flat;
        if (iteration % damping_period == 0) damping *= strike_damping;
        if (std::fabs(target - value) <= epsilon) return strike;
        const double step = (target - value) / delta;
        const bool clamped_again = strike == min_strike && !(strike - step * damping > 0.0);
        strike -= step * damping;
        if (!(strike > 0.0)) strike = min_strike;
        if (clamped_again && stays_clamped(step, damping, iteration)) return ERROR_VALUE;
    }
    return ERROR_VALUE;
}

double vol_tolerance_setting(double percent) {
    OptionsState& state = options_state();
    // An infinite default would let every later search accept any price.
    if (percent > 0.0 && std::isfinite(percent)) state.vol_tolerance_percent.store(percent, std::memory_order_relaxed);
    return state.vol_tolerance_percent.load(std::memory_order_relaxed);
}

}  // namespace kedo::options
