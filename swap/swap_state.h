// State of the swap add-in that lives for the whole load: the text buffer of
// the number display, the static block that every array result is written
// into (the add-in has no multithread mode) and the curve store.
#pragma once

#include <cstddef>

#include "frame/num_array.h"
#include "swap/curve_store.h"

namespace kedo::swap {

inline constexpr std::size_t result_capacity = 5000;  // values in the result block
inline constexpr std::size_t result_min_rows = 120;   // results are padded with zero rows to this

struct SwapState {
    char display_text[400] = {};                     // text returned by the number display function
    FixedArray<result_capacity> result_block{0, 0};  // reused by every array result
    CurveStore curves;                               // curves kept under their storage keys
    FixedArray<1> empty_result{0, 0};                // the empty array of a failed read (0 rows, 0 columns)
    FixedArray<13> option_error_block{1, 13};        // the options add-in's results, every one the error value
    FixedArray<13> option_block{1, 13};              // the options add-in's results copied out, some scaled
};

SwapState& swap_state();

// Finishes an array result whose first rows x columns values have been
// written into the result block: a result of 0 columns gets 1 column, then
// zero rows are appended up to 120 rows without passing 5000 values.
NumArray* finish_result(std::size_t rows, std::size_t columns);

}  // namespace kedo::swap
