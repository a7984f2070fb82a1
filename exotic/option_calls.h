// Calls into the options add-in's dated functions with the exotics add-in's
// convention: scalar rate, volatility and dividend rate as 1 x 1 curves, times
// in years (today, spot and value dates 0), interest basis 0, default steps,
// no principal, and the request's dividends.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::exotic {

// The quantities of the options add-in that the exotic formulas use.
enum class Vanilla { price, delta, gamma, rho, theta, theta2, kappa };

// One vanilla valuation: the options add-in's value of `what` for these
// inputs, or ERROR_VALUE.
struct VanillaCall {
    double rate = 0.0;
    double spot = 0.0;
    double strike = 0.0;
    double vol = 0.0;
    double expiry = 0.0;
    double div_rate = 0.0;
    int16_t option_class = 1;
    int16_t model = 0;
    const NumArray* div_amounts = nullptr;
    const NumArray* div_times = nullptr;
    int32_t div_type = 1;
    int32_t steps = 0;

    double operator()(Vanilla what) const;
};

// The options add-in's standard normal distribution function.
double normal_distribution(double x);

}  // namespace kedo::exotic
