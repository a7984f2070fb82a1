// Log returns of a closing-price series.
#pragma once

#include "frame/num_array.h"
#include "garch/linear_algebra.h"

namespace kedo::garch {

// ln(P_{t+1}/P_t) over the prices in row-major order, up to the first price
// that is not positive: a non-positive first or second price, a single price
// or no prices give no returns.
Vector close_to_returns(const NumArray* prices);

// QHR_CLOSE_TO_RETURN: the returns as one column (the first 6000 when there
// are more), or status 29 encoded in a 1 x 1 result when there are none.
NumArray* close_to_return_result(const NumArray* prices);

}  // namespace kedo::garch
