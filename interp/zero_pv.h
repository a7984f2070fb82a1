// Present values of dated cash flows on zero curves of node times and zero
// yields (percent, compounded m times a year).
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "interp/technique.h"

namespace kedo::interp {

// Present value of each cash flow on the first yield column, in the shared
// result buffer shaped like the cash flows; the empty result on bad input.
NumArray* zero_pv(int16_t frequency, const NumArray* times, const NumArray* flows, const NumArray* zero_times,
                  const NumArray* zero_yields, Technique code);

// Total present value of the cash flows on each yield column, as one row.
NumArray* zero_sens(int16_t frequency, const NumArray* times, const NumArray* flows, const NumArray* zero_times,
                    const NumArray* zero_yields, Technique code);

}  // namespace kedo::interp
