// State of the yield add-in that lives for the whole load: the static block
// every result is written into.
#pragma once

#include "frame/num_array.h"
#include "yield/yield_result.h"

namespace kedo::yield {

struct YieldState {
    FixedArray<element::count> result{element::count, 1};
};

YieldState& yield_state();

}  // namespace kedo::yield
