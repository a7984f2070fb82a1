// The exotic implied volatility: a safeguarded secant search with a bracket
// on the exotic lattice (closed forms for the kinds it hands on), never on
// Monte Carlo, and the add-in's default tolerance.
#pragma once

#include "exotic/exotic_request.h"

namespace kedo::exotic {

// The volatility at which the request in `in` (its volatility ignored) is
// worth `target`, or ERROR_VALUE. `vol_tol`: at least 0.1 a percentage, in
// (0, 0.1) a fraction, otherwise the add-in's default (in percent).
double exotic_implied_vol(const ExoticInputs& in, double target, double vol_tol);

// Sets the default tolerance (percent) when `percent` is positive and finite;
// returns the default after the call.
double exotic_vol_tolerance(double percent);

}  // namespace kedo::exotic
