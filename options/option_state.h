// State of the options add-in that lives for the whole load: its settings and
// its result blocks.
#pragma once

#include <atomic>

#include <cstdint>

#include "frame/num_array.h"
#include "frame/result_block.h"
#include "options/option_types.h"

namespace kedo::options {

struct OptionsState {
    // The settings are read by every valuation and written by their setters;
    // atomic, so that a multithreaded host may call both at once.
    std::atomic<int32_t> default_steps{42};          // binomial steps used when a call passes 0
    std::atomic<double> vol_tolerance_percent{0.5};  // default implied-volatility tolerance, in percent
    ResultMode results{0x4B504F52u};  // multithread flag and heap-block tag
    FixedArray<result_count> array_block{1, result_count};  // the shared 1 x 13 block

    OptionsState() {
        array_block.fill(ERROR_VALUE);
        results.add_static(array_block.get());
    }
};

OptionsState& options_state();

}  // namespace kedo::options
