// The argument lists of the KEDOOPT families, for function-pointer types in the
// tests; the declarations come from the public header.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

#include "kedo/kedoopt.h"

// A function type built from this list must match the public declaration exactly, or the tables in
// the tests stop compiling. Swapped neighbours of one type, such as spot and strike, would still
// compile.
#define QPR_X_ARGS                                                                                      \
    const NumArray *rate, double spot, double strike, const NumArray *vol, double expiry,               \
        const NumArray *div_rate, int16_t option_class, int16_t model, const NumArray *div_amounts,     \
        const NumArray *div_dates, const NumArray *principal, int32_t basis, int32_t steps,             \
        int32_t div_type, double today, double spot_date, double value_date
// Rate, volatility and yield are plain numbers here; only the dividends stay arrays.
#define QPR_D_ARGS                                                                                      \
    double rate, double spot, double strike, double vol, double time, double div_rate,                  \
        int16_t option_class, int16_t model, const NumArray *div_amounts, const NumArray *div_times
// The first eight arguments of QPR_D_ARGS, without the dividend arrays.
#define QPR_S_ARGS                                                                                      \
    double rate, double spot, double strike, double vol, double time, double div_rate,                  \
        int16_t option_class, int16_t model
