// The run-time binding to the GARCH add-in: KEDGARCH is loaded by file name on
// the first request with a model code of 1000 or more (from this add-in's own
// folder first), its QHR_CALC_PRICE is looked up, and the binding is kept for
// the life of the process.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::exotic {

struct ExoticInputs;

using GarchPriceFunction = NumArray* (*)(const NumArray* rate, double spot, double strike, const NumArray* vol,
                                         double expiry, double div_rate, int16_t option_class, int16_t model,
                                         const NumArray* exotic, int32_t steps, int32_t simulations,
                                         const NumArray* div_amounts, const NumArray* div_dates, int16_t div_type,
                                         int32_t interest_convention, double today, double spot_date,
                                         double value_date, double trading_hours);

inline constexpr const char* garch_library = "KEDGARCH.so";
inline constexpr const char* garch_export = "QHR_CALC_PRICE";

class GarchBinding {
public:
    // The bound pricing function; tries to bind while the binding is not
    // made, so null until KEDGARCH with its export can be loaded.
    GarchPriceFunction function();

private:
    void* handle_ = nullptr;
    GarchPriceFunction function_ = nullptr;
};

// Price of a GARCH request (model >= 1000) from the GARCH add-in: the first
// value of its result, or ERROR_VALUE when the result carries an error code
// or there is no binding. The exotic array, steps and simulations are passed
// as received.
double garch_price(const ExoticInputs& in, int garch_model);

}  // namespace kedo::exotic
