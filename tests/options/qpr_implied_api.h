// The implied volatility, implied strike and tolerance exports of KEDOOPT as a
// caller declares them.
#pragma once

#include <cstdint>

#include "options/qpr_api.h"

extern "C" {
// Declares the inverse searches, which take an option price and return the volatility or the
// strike that gives it, in the same three faces as the pricing functions. The price sits in the
// place of the unknown, so it replaces vol in one search and strike in the other. A tolerance of 0
// makes both fall back on the default that QPR_VOL_TOL holds.
double QPR_XIMPLIEDVOL(const NumArray* rate, double spot, double strike, double option_price, double expiry,
                       const NumArray* div_rate, int16_t option_class, int16_t model, const NumArray* div_amounts,
                       const NumArray* div_dates, const NumArray* principal, int32_t basis, int32_t steps,
                       int32_t div_type, double today, double spot_date, double value_date, double vol_tolerance);
double QPR_DIMPLIEDVOL(double rate, double spot, double strike, double option_price, double time,
                       double div_rate, int16_t option_class, int16_t model, const NumArray* div_amounts,
                       const NumArray* div_times, double vol_tolerance);
double QPR_IMPLIEDVOL(double rate, double spot, double strike, double option_price, double time, double div_rate,
                      int16_t option_class, int16_t model, double vol_tolerance);

// A positive tolerance is a plain fraction here: 0.5 allows half the price, where the volatility
// search reads 0.5 as 0.5 percent.
double QPR_XIMPLIED_STRIKE(const NumArray* rate, double spot, double option_price, const NumArray* vol,
                           double expiry, const NumArray* div_rate, int16_t option_class, int16_t model,
                           const NumArray* div_amounts, const NumArray* div_dates, const NumArray* principal,
                           int32_t basis, int32_t steps, int32_t div_type, double today, double spot_date,
                           double value_date, double vol_tolerance);
double QPR_DIMPLIED_STRIKE(double rate, double spot, double option_price, double vol, double time,
                           double div_rate, int16_t option_class, int16_t model, const NumArray* div_amounts,
                           const NumArray* div_times, double vol_tolerance);
double QPR_IMPLIED_STRIKE(double rate, double spot, double option_price, double vol, double time,
                          double div_rate, int16_t option_class, int16_t model, double vol_tolerance);

// Takes percent, so 1 stores 1 %; 0 returns the current setting without changing it.
double QPR_VOL_TOL(double tolerance_percent);
}
