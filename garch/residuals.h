// QHR_RES_VOL: a fitted model run over a price history, giving the
// standardized residual and the volatility of every return.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::garch {

// How the volatility column is expressed.
inline constexpr int16_t variance_per_period = 2;
inline constexpr int16_t volatility_per_period = 1;

// n rows of (z_t, volatility_t) for the returns of `prices` under the model
// of the estimator column, the first 3000 rows when there are more; the
// volatility is h_t for ResultReq 2, sqrt(h_t) for 1 and sqrt(h_t c)
// otherwise. A failure is its encoded status as 1 x 1 (25, 24, 12, 29).
NumArray* residual_volatility_result(const NumArray* prices, double annual_rate, const NumArray* estimator,
                                     double initial_volatility, double initial_residual, int16_t result_req);

}  // namespace kedo::garch
