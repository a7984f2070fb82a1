// The array, selection and warrant exports of KEDOOPT as a caller declares them.
#pragma once

#include <cstdint>

#include "options/qpr_api.h"

extern "C" {
// Declares exports that return all results as one array, one result picked by code, or a warrant
// value.
NumArray* QPR_XARRAY(QPR_X_ARGS);
NumArray* QPR_DARRAY(QPR_D_ARGS);
NumArray* QPR_ARRAY(QPR_S_ARGS);

// The code comes first; the pricing arguments follow unchanged.
double QPR_XSINGLE(int16_t return_type, QPR_X_ARGS);
double QPR_DSINGLE(int16_t return_type, QPR_D_ARGS);
double QPR_SINGLE(int16_t return_type, QPR_S_ARGS);

// Takes no option class, because the warrant is valued as a call.
double QPR_WARRANT_DILUTION(double warrants_issued, double shares_per_warrant, double shares_issued,
                            const NumArray* rate, double spot, double strike, const NumArray* vol, double expiry,
                            const NumArray* div_rate, int16_t model, const NumArray* div_amounts,
                            const NumArray* div_dates, int32_t basis, int32_t steps, int32_t div_type,
                            double today, double spot_date, double value_date);
}
