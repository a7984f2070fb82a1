// The options add-in's Black model on a forward (model 2) with an interest
// rate of 0, through which the cap and guarantee valuations value each
// period before discounting it themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

// The options add-in's exports, bound when KEDOSWAP is loaded.
extern "C" {
double QPR_PRICE(double rate, double spot, double strike, double vol, double time, double div_rate,
                 int16_t option_class, int16_t model);
kedo::NumArray* QPR_DARRAY(double rate, double spot, double strike, double vol, double time, double div_rate,
                           int16_t option_class, int16_t model, const kedo::NumArray* div_amounts,
                           const kedo::NumArray* div_times);
int32_t QPR_FREE(kedo::NumArray* array);
}

namespace kedo::swap {

// Positions in the options add-in's thirteen results.
namespace option_result {
inline constexpr std::size_t count = 13;
inline constexpr std::size_t price = 0;
inline constexpr std::size_t delta = 1;
inline constexpr std::size_t gamma = 2;
inline constexpr std::size_t theta2 = 5;
inline constexpr std::size_t kappa = 6;
}  // namespace option_result

// Option classes of the options add-in.
inline constexpr int16_t put_class = 0;
inline constexpr int16_t call_class = 1;

// The price of a Black option on the forward, or ERROR_VALUE.
double forward_option_price(double forward, double strike, double vol, double time, int16_t option_class);

// The options add-in's result block for the option on the forward: its own
// static block (or, in its multithread mode, a block the caller releases).
NumArray* forward_option_array(double forward, double strike, double vol, double time, int16_t option_class);

// The thirteen results copied out at once (the block is released when the
// options add-in handed out a heap block); ERROR_VALUE in failed slots, and
// in all of them when no block comes back.
void forward_option_figures(double forward, double strike, double vol, double time, int16_t option_class,
                            double (&out)[option_result::count]);

}  // namespace kedo::swap
