// The exotic Monte Carlo engine: binary or Gaussian draws on the exotics
// add-in's generator, geometric or arithmetic walks, dividends on the paths,
// the path state and payoff of every kind, antithetic pairing and the
// full-cycle mode. Deterministic for a given seed.
#pragma once

#include <cstdint>

#include "exotic/exotic_request.h"

namespace kedo::exotic {

// Paths times steps (antithetic halves included) above this are refused.
inline constexpr double max_path_steps = 2e9;
// Paths of the full-cycle mode (simulations 0) at the most.
inline constexpr int64_t cycle_path_cap = 1428050;
// Binary draws below this integer move down.
inline constexpr int32_t binary_split = 357013;

// Sets the price and fugit of the request (kind 11: replaces the vector by
// the matrix of paths, one path of steps + 1 prices a row, as many whole rows
// as the block holds). A schedule of dividends that goes back in steps, a
// failing compound underlying, a kind outside -1..18, steps above 5,000 or
// more work than max_path_steps leave the values as they are.
void exotic_monte_carlo(const EngineRequest& rq, ResultBlock& out);

}  // namespace kedo::exotic
