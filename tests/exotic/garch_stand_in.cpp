// A stand-in for the GARCH add-in in the binding tests: its pricing export
// answers with a value made of the arguments it received, so that a test can
// see what was passed. Built without KEDO_WITH_PRICE it has no such export.
#include <cstdint>

#include "frame/num_array.h"
#include "kedo/kedgarch.h"

#if defined(KEDO_WITH_PRICE)
namespace {
kedo::FixedArray<3> result(3, 1);
}

extern "C" __attribute__((visibility("default"))) kedo::NumArray* QHR_CALC_PRICE(
    const kedo::NumArray* rate, double spot, double strike, const kedo::NumArray* vol, double expiry,
    double div_rate, int16_t option_class, int16_t model, const kedo::NumArray* exotic, int32_t steps,
    int32_t simulations, const kedo::NumArray* div_amounts, const kedo::NumArray* div_dates, int16_t div_type,
    int32_t interest_convention, double today, double spot_date, double value_date, double trading_hours) {
    // model, steps and simulations as received, the rest folded into one sum.
    result[0] = model * 1e6 + steps * 1e3 + simulations + (spot + strike + expiry + div_rate) * 1e-3 +
                rate->values[0] + vol->values[0] + option_class * 0.1 + kedo::element_count(exotic) * 0.01 +
                (div_amounts ? 1 : 0) + (div_dates ? 1 : 0) + div_type + interest_convention + today + spot_date +
                value_date + trading_hours;
    result[1] = 0.0;
    result[2] = 0.0;
    return result.get();
}
#endif

extern "C" __attribute__((visibility("default"))) int32_t QHR_GETVERSION() { return 800; }
