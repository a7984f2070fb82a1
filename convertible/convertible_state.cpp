/*
 * Hands worksheet results back in blocks whose ownership follows the threading mode: result()
 * either asks results for a fresh block or reshapes and refills one static block, which the next
 * single-thread call overwrites. The constructor registers the three static blocks with results
 * before any of them can be returned, and convertible_state() gives its callers the one shared
 * instance.
 */
#include "convertible/convertible_state.h"

#include <algorithm>

#include "frame/error_value.h"

namespace kedo::convertible {

ConvertibleState::ConvertibleState() {
    result_.fill(ERROR_VALUE);
    error_[0] = ERROR_VALUE;
    allocation_failure_[0] = ERROR_VALUE;
    results.add_static(result_.get());
    results.add_static(error_.get());
    results.add_static(allocation_failure_.get());
}

NumArray* ConvertibleState::result(const std::vector<double>& values, bool as_row) {
    // Values beyond max_result_values, the static block's capacity, are dropped in both modes, so
    // the copy cannot overrun.
    const std::size_t n = std::min(values.size(), max_result_values);
    const std::size_t rows = as_row ? 1 : n, columns = as_row ? n : 1;
    NumArray* block = nullptr;
    if (results.multithread()) {
        block = results.allocate(rows, columns);
        if (!block) return allocation_failure();
    } else {
        result_.shape(rows, columns);
        block = result_.get();
    }
    std::copy(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), block->values);
    return block;
}

// A caller may have written into a block it was handed: each is set afresh.
NumArray* ConvertibleState::error_block() {
    error_.shape(1, 1);
    error_[0] = ERROR_VALUE;
    return error_.get();
}

NumArray* ConvertibleState::allocation_failure() {
    allocation_failure_.shape(1, 1);
    allocation_failure_[0] = ERROR_VALUE;
    return allocation_failure_.get();
}

ConvertibleState& convertible_state() {
    static ConvertibleState state;
    return state;
}

}  // namespace kedo::convertible
