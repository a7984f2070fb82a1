/*
 * Keeps one state object, built on first use, and zero-pads results already written into its
 * shared block.
 */
#include "swap/swap_state.h"

#include <algorithm>

namespace kedo::swap {

SwapState& swap_state() {
    static SwapState state;
    return state;
}

NumArray* finish_result(std::size_t rows, std::size_t columns) {
    auto& block = swap_state().result_block;
    std::size_t written = rows * columns;
    if (columns == 0) {
        columns = 1;
        written = 0;
    }
    const std::size_t max_rows = result_capacity / columns;
    rows = std::min(rows, max_rows);
    written = std::min(written, rows * columns);
    // With 50 columns only 100 rows fit, so 10 rows are padded to 100, not 120.
    const std::size_t padded = std::min(std::max(rows, result_min_rows), max_rows);
    // The reused block may still hold an earlier result's values here.
    for (std::size_t i = written; i < padded * columns; ++i) block[i] = 0.0;
    block.shape(padded, columns);
    return finite_elements(block.get());
}

}  // namespace kedo::swap
