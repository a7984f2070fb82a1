// QHR_SIMULATOR: simulated price paths (or their realised volatilities)
// under a constant or a GARCH volatility, one row per path after a row of
// times, within the add-in's 6000-value result block.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "garch/garch_request.h"
#include "garch/time_grid.h"

namespace kedo::garch {

// Writes the time row and up to `paths` path rows of a checked simulation
// request into out (rows x columns, row-major), on the grid `grid`. Returns
// 0 or the engine code.
int simulate_paths(const GarchRequest& request, const TimeGrid& grid, const std::vector<std::size_t>& kept,
                   std::size_t paths, double* out);

NumArray* simulator_result(const NumArray* rate, double spot, const NumArray* volatility, double expiry,
                           double div_rate, int16_t model, int32_t seed, double window_start, double window_end,
                           int32_t steps, int32_t simulations, const NumArray* div_amounts,
                           const NumArray* div_dates, int16_t div_type, int32_t convention, double today,
                           double spot_date, double value_date, double trading_hours);

}  // namespace kedo::garch
