// QHR_VOL: the forward volatility between two future times forecast by a
// fitted GARCH model, or its long-run volatility.
#pragma once

#include "frame/num_array.h"

namespace kedo::garch {

// The forward volatility sqrt((s2^2 T2 - s1^2 T1)/(T2 - T1)) of the average
// forecast volatilities s1, s2 to the two times (in either order; s1 = 0 at
// T1 = 0); the annualised long-run volatility when T1 = T2; an encoded status
// otherwise (25 short estimator, 24 model code, 12 closes per year, 4 a time
// not positive, and those of the variance model check).
double forward_volatility(const NumArray* estimator, double t1, double t2);

}  // namespace kedo::garch
