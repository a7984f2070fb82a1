// Sample volatility, skewness and kurtosis of a data range read as prices,
// price relatives or values, by series mode.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::exotic {

enum class Statistic { volatility, skewness, kurtosis };

// The statistic of the observations of `data` (row-major) under `mode`:
// 0 logs of price relatives about their mean, 10 relative deviations from the
// mean, 11 and above price changes relative to the later price, any other
// mode log returns of prices. The volatility is divided by sqrt(interval)
// when the interval is positive; the kurtosis is not an excess kurtosis.
// ERROR_VALUE for no data, too few values (2 for modes 0 and 10, else 3), a
// zero mean in mode 10, and a skewness or kurtosis of observations that do
// not vary.
double sample_statistic(const NumArray* data, double interval, int16_t mode, Statistic what);

}  // namespace kedo::exotic
