// Implied volatility and implied strike.
#pragma once

#include "options/dated.h"

namespace kedo::options {

// Volatility that reproduces `option_price` for the dated arguments (their
// volatility curve is ignored); ERROR_VALUE when the search fails.
double implied_volatility(const DatedArguments& args, double option_price, double tolerance);

// Strike that reproduces `option_price` for the dated arguments (their strike
// is ignored); ERROR_VALUE when the search fails.
double implied_strike(const DatedArguments& args, double option_price, double tolerance);

// The default tolerance of both searches, in percent: a positive argument
// becomes the new default; returns the default now in force.
double vol_tolerance_setting(double percent);

}  // namespace kedo::options
