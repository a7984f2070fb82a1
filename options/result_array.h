// The array of all thirteen results of one option, the selection of one result
// by its return-type code, and the value of a warrant under dilution.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "options/dated.h"
#include "options/option_types.h"

namespace kedo::options {

// The thirteen results as the array functions compute them. Closed-form models
// give exactly the single-value quantities; tree models run their own trees
// (clamped first, unclamped only after a moved dividend) and take every one-day
// shift with the dividend window of one day.
OptionResults option_results(const OptionInputs& in);

// The result block for one array call: 13 x 1 when `div_type` is negative,
// else 1 x 13; the shared static block, or a new heap block in multithread
// mode (the static block when that allocation fails).
NumArray* result_block(int32_t div_type);

// Copies the results into a block shaped by `div_type` and returns it.
NumArray* write_results(const OptionResults& results, int32_t div_type);

// The array result of the dated arguments; failed slots hold ERROR_VALUE.
NumArray* option_array(const DatedArguments& args);

// Return-type codes of the selection functions.
inline constexpr int16_t select_implied_vol = 14;
inline constexpr int16_t select_implied_strike = 15;

// One result chosen by `return_type` (1..13 the results in slot order, 14
// implied volatility of the price held in the first element of the volatility
// argument, 15 implied strike of the price held in the strike argument);
// ERROR_VALUE for an unknown code or a failure.
double option_single(int16_t return_type, const DatedArguments& args);

// Value of one warrant when exercising the `warrants` warrants, each on
// `shares_per_warrant` shares, dilutes the `shares` shares issued: the fixed
// point of w = A * C(S + (W/N) w) with A = N k / (N + k W), C the call value of
// the dated arguments (their class and principal are ignored). ERROR_VALUE
// when the counts are not positive or the Newton search fails.
double warrant_dilution(double warrants, double shares_per_warrant, double shares, const DatedArguments& args);

}  // namespace kedo::options
