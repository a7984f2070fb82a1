// State of the interpolation add-in that lives for the whole load: the slot
// store, the one result buffer all array functions return, the spline and fit
// working storage and the result-ownership settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "frame/result_block.h"
#include "interp/slot_store.h"
#include "interp/technique.h"

namespace kedo::interp {

inline constexpr std::size_t result_capacity = 1000;

struct InterpState {
    SlotStore slots;
    // Shared by every array function: each call overwrites the last result.
    FixedArray<result_capacity> result{0, 1};
    // Copy of an argument that is the result buffer itself, taken before the
    // buffer is overwritten.
    FixedArray<result_capacity> argument_copy;
    SplineWork spline;
    FitWork fit;
    // The add-in hands out no heap blocks; the flag is kept for callers that
    // set it, and the result buffer is registered so that release refuses it.
    ResultMode results{0x544E494Bu};

    InterpState() { results.add_static(result.get()); }

    // The empty result: zero rows, one column.
    NumArray* empty_result() {
        result.shape(0, 1);
        return result.get();
    }

    // The result buffer shaped rows x columns (at most result_capacity values).
    NumArray* result_shaped(std::size_t rows, std::size_t columns) {
        result.shape(rows, columns);
        return result.get();
    }

    // `argument`, or a copy of it when it is the result buffer; null when such
    // an argument claims more values than the buffer holds.
    const NumArray* detached(const NumArray* argument);
};

InterpState& interp_state();

}  // namespace kedo::interp
