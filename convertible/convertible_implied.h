// The share volatility at which the convertible valuation gives a target
// price: a safeguarded Newton search on the price, repricing at most 18
// times.
#pragma once

#include "convertible/convertible_arguments.h"

namespace kedo::convertible {

// `arguments` without their share volatility, which the search supplies as
// a single figure. The tolerance on the price is vol_tol (0.001 when not
// positive; read as a percentage from 0.05 up) times the target; the search
// starts from vol_guess (0.25 below 0.01). ERROR_VALUE for a failed
// valuation, two steps in a row below the lower bracket, or no convergence
// within 18 repricings.
double convertible_implied_vol(const ConvertibleArguments& arguments, double target, double vol_tol, double vol_guess);

}  // namespace kedo::convertible
