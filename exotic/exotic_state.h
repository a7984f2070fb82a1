// State of the exotics add-in that lives for the whole load: the result blocks
// of the array functions, the covariance store, the binding to the GARCH
// add-in, the counter of clock-derived seeds and the implied volatility's
// default tolerance.
#pragma once

#include <cstdint>

#include "exotic/covariance_store.h"
#include "exotic/exotic_request.h"
#include "exotic/garch_binding.h"
#include "exotic/multi_asset.h"
#include "exotic/rainbow.h"
#include "frame/num_array.h"

namespace kedo::exotic {

struct ExoticState {
    // Returned by QXR_CALC_ALL: the 13-value vector, or the path matrix of kind 11.
    FixedArray<block_capacity> result{1, vector_slots};
    // Working copy for laying a matrix result out as its transpose.
    FixedArray<block_capacity> transpose_scratch;
    // Returned by QXR_RAINBOW: rows of two terminal prices and a probability.
    FixedArray<rainbow_capacity> rainbow{0, rainbow_columns};
    // Returned by QXR_BUILD_ARRAY: eight values in a column.
    FixedArray<8> built{8, 1};
    // Returned by QELT_MULTIASSET_MC, in the shape of the forward prices.
    DrawsResult draws;
    // Filled by QXR_INITIALISE_COVAR and QXR_STORE_IN_COVAR.
    CovarianceStore covariance;
    GarchBinding garch;
    // Default tolerance of the implied volatility, in percent.
    double vol_tolerance_percent = 0.5;
    // Added to the clock for every clock-derived seed, so that two seeds drawn
    // in the same second differ.
    uint32_t seed_counter = 0;

    ExoticState() { result.fill(ERROR_VALUE); }

    ResultBlock result_block() { return ResultBlock{result.get(), block_capacity}; }
};

ExoticState& exotic_state();

}  // namespace kedo::exotic
