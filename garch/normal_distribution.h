// The standard normal distribution function of the suite (the options
// add-in's polynomial, N(0) = 0.5) and an accurate normal quantile.
#pragma once

#include "options/closed_form.h"

namespace kedo::garch {

using options::normal_cdf;

// The p-quantile of the standard normal distribution to full double
// precision, for 0 < p < 1; -inf at 0, +inf at 1, NaN outside.
double normal_quantile(double p);

}  // namespace kedo::garch
