// Calls on the share in bond currency, valued by the options add-in's
// lognormal closed form (QPR_PRICE, bound when KEDOCONV is loaded).
#pragma once

#include <cstdint>

extern "C" double QPR_PRICE(double rate, double spot, double strike, double vol, double time, double div_rate,
                            int16_t option_class, int16_t model);

namespace kedo::convertible {

// A European call on a share price `price` (dividends already taken off)
// struck at `strike`, `years` ahead, with the continuous rate and dividend
// yield; ERROR_VALUE when the options add-in gives it.
double share_call(double rate, double price, double strike, double vol, double years, double div_yield);

// The same with an ERROR_VALUE or a negative value taken as 0: a piece of a
// value that is dropped when it cannot be had.
double share_call_or_zero(double rate, double price, double strike, double vol, double years, double div_yield);

}  // namespace kedo::convertible
