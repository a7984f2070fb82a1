// State of the convertibles add-in that lives for the whole load: the
// result-ownership settings and the add-in's static blocks (the result
// block, the error block for call/put dates out of order, and the block
// returned when a multithread result cannot be allocated).
#pragma once

#include <cstddef>
#include <vector>

#include "convertible/convertible_results.h"
#include "frame/num_array.h"
#include "frame/result_block.h"

namespace kedo::convertible {

class ConvertibleState {
public:
    ConvertibleState();
    ConvertibleState(const ConvertibleState&) = delete;
    ConvertibleState& operator=(const ConvertibleState&) = delete;

    ResultMode results{0x564E4F43u};

    // The values as one column, or one row: a fresh heap block in
    // multithread mode (the allocation-failure block when it cannot be
    // had), else the static result block.
    NumArray* result(const std::vector<double>& values, bool as_row);
    // The 1 x 1 error block.
    NumArray* error_block();
    // The 1 x 1 block returned when a multithread result cannot be allocated.
    NumArray* allocation_failure();

private:
    FixedArray<max_result_values> result_{1, 1};
    FixedArray<1> error_{1, 1};
    FixedArray<1> allocation_failure_{1, 1};
};

ConvertibleState& convertible_state();

}  // namespace kedo::convertible
