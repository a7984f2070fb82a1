/*
 * Turns closing prices into log returns, either as a vector for other code or as a one-column
 * result.
 */
#include "garch/returns.h"

#include <algorithm>
#include <cmath>

#include "garch/garch_state.h"
#include "garch/garch_status.h"

namespace kedo::garch {

Vector close_to_returns(const NumArray* prices) {
    const std::size_t m = element_count(prices);
    // Counts the leading prices above 0; a NaN fails the comparison and ends the run too. For 100,
    // 110, 0, 120 the count stops at 2, which leaves one return, ln 1.1.
    std::size_t positive = 0;
    while (positive < m && prices->values[positive] > 0.0) ++positive;
    if (positive < 2) return Vector();
    Vector r(positive - 1);
    for (std::size_t t = 0; t < r.size(); ++t) r[t] = std::log(prices->values[t + 1] / prices->values[t]);
    return r;
}

NumArray* close_to_return_result(const NumArray* prices) {
    const Vector r = close_to_returns(prices);  // read before the block is written
    ResultBlock block = garch_state().series_block();
    if (!block) return garch_state().allocation_failure();
    if (r.empty()) return block.single(encode_status(status_too_few_returns));
    const std::size_t rows = std::min(r.size(), block.capacity);
    std::copy(r.begin(), r.begin() + rows, block.values());
    return block.shaped(rows, 1);
}

}  // namespace kedo::garch
