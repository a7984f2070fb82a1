// The volatility of a forward interest rate for option analysis, from a
// short-rate volatility and its mean reversion.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "swap/currency_array.h"

namespace kedo::swap {

// Model 1: the absolute volatility of a rate over `underlying_term` years
// fixing in `option_term` years, sigma0 sqrt(mean of e^{-2a(T - s)}) B(tau)
// over C + 1 equally spaced times s from 0 to T. Any other model: the
// proportional volatility sigma0 sqrt(that mean) B(tau) / tau (sigma0 when
// a = 0), restated by z1 / z2, today's one-day zero rate over the forward
// zero rate of the period, when the curve has a spot date. C = trunc(T n)
// steps, at least 1, with n = trunc(parameter) when that is positive, else
// 20. 0 when a term is negative; ERROR_VALUE when the figures overflow.
double rate_volatility(double vol_today, double mean_reversion, double option_term, double underlying_term,
                       int16_t model, double parameter, const NumArray* curve, Technique technique, CurveKind kind);

}  // namespace kedo::swap
