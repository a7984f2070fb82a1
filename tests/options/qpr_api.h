// The exported functions of KEDOOPT as a caller declares them.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

using kedo::NumArray;

// Declares the pricing exports with C linkage, so the tests link to them by plain name. Three
// argument lists give each quantity three faces: X takes curves and dates, D takes scalars plus
// dividend arrays, and the bare name takes scalars alone. The family macro stamps out all three at
// once, so a change to one list reaches every function declared with it.
#define QPR_X_ARGS                                                                                      \
    const NumArray *rate, double spot, double strike, const NumArray *vol, double expiry,               \
        const NumArray *div_rate, int16_t option_class, int16_t model, const NumArray *div_amounts,     \
        const NumArray *div_dates, const NumArray *principal, int32_t basis, int32_t steps,             \
        int32_t div_type, double today, double spot_date, double value_date
#define QPR_D_ARGS                                                                                      \
    double rate, double spot, double strike, double vol, double time, double div_rate,                  \
        int16_t option_class, int16_t model, const NumArray *div_amounts, const NumArray *div_times
#define QPR_S_ARGS                                                                                      \
    double rate, double spot, double strike, double vol, double time, double div_rate,                  \
        int16_t option_class, int16_t model

// The suffix is pasted onto the name: PRICE yields QPR_XPRICE, QPR_DPRICE and QPR_PRICE.
#define QPR_DECLARE_FAMILY(SUFFIX)       \
    double QPR_X##SUFFIX(QPR_X_ARGS);    \
    double QPR_D##SUFFIX(QPR_D_ARGS);    \
    double QPR_##SUFFIX(QPR_S_ARGS);

extern "C" {
int32_t QPR_GETVERSION();
int32_t QPR_MULTITHREAD(int32_t flag);
// Gives 1 for a block handed out in multithread mode and 0 for the shared static block, which
// stays usable.
int32_t QPR_FREE(NumArray* array);
double QPR_KEDODPTOD(const double* p);
double QPR_KEDOAPTOD(const NumArray* array, int16_t index);
double QPR_NORMAL(double x);
double QPR_INTRINSIC_VALUE(double spot, double strike, int16_t option_class);
int32_t QPR_SETOPTSTEP(int32_t steps);
QPR_DECLARE_FAMILY(PRICE)
QPR_DECLARE_FAMILY(DELTA)
QPR_DECLARE_FAMILY(GAMMA)
QPR_DECLARE_FAMILY(RHO)
QPR_DECLARE_FAMILY(PHI)
QPR_DECLARE_FAMILY(THETA)
QPR_DECLARE_FAMILY(THETA2)
QPR_DECLARE_FAMILY(KAPPA)
QPR_DECLARE_FAMILY(DELTA_DECAY)
QPR_DECLARE_FAMILY(DELTA_DECAY2)
QPR_DECLARE_FAMILY(ELASTICITY)
QPR_DECLARE_FAMILY(FUGIT)
}
