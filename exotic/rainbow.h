// The two-asset rainbow lattice: the joint terminal distribution of two
// correlated assets on a binomial grid, one row per pair of terminal prices
// with its probability, from which a worksheet prices any two-asset payoff by
// a weighted sum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

namespace kedo::exotic {

// The rows of a grid hold at most this many values.
inline constexpr std::size_t rainbow_capacity = 5000;
inline constexpr std::size_t rainbow_columns = 3;

struct RainbowAsset {
    double rate = 0.0;  // interest rate (continuous)
    double spot = 0.0;  // 0 for the second asset: a grid of the first alone
    double vol = 0.0;
    double yield = 0.0;  // external discount (dividend) rate
    int16_t model = 0;   // 2, 3, 12, 13: a futures price; above 9 (first) or 5 (second): arithmetic
};

struct RainbowInputs {
    RainbowAsset first, second;
    double time = 0.0;
    double correlation = 0.0;
    int32_t steps = 0;
};

// Fills `out` with the grid: rows of (first price, second price,
// probability), the first asset's levels rising block by block, the second's
// within each block. Over 5,000 values: no rows; negative steps: one row of
// ERROR_VALUE; unusable volatilities or time: every value ERROR_VALUE.
void rainbow_grid(const RainbowInputs& in, FixedArray<rainbow_capacity>& out);

// C(n, k) / 2^n for k = 0..n into w[0..n], computed from the middle outwards
// and normalised, so that no intermediate overflows or underflows to a wrong
// value at large n.
void binomial_weights(int64_t n, double* w);

}  // namespace kedo::exotic
