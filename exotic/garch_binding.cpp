#include "exotic/garch_binding.h"

#include "exotic/exotic_request.h"
#include "exotic/exotic_state.h"
#include "frame/error_value.h"
#include "frame/library_loader.h"

namespace kedo::exotic {

GarchPriceFunction GarchBinding::function() {
    if (function_) return function_;
    if (!handle_) {
        // The add-in's own folder first, then the system's search.
        handle_ = frame::load_library_beside(reinterpret_cast<const void*>(&garch_price), garch_library);
        if (!handle_) handle_ = frame::load_library(garch_library);
    }
    if (handle_) function_ = reinterpret_cast<GarchPriceFunction>(frame::library_symbol(handle_, garch_export));
    return function_;
}

double garch_price(const ExoticInputs& in, int garch_model) {
    const GarchPriceFunction f = exotic_state().garch.function();
    if (!f) return ERROR_VALUE;
    const ScalarArray rate(in.rate), vol(in.vol);
    const auto clamp32 = [](int64_t x) {
        return static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : x);
    };
    const NumArray* out = f(rate.get(), in.spot, in.strike, vol.get(), in.expiry, in.div_rate, in.option_class,
                            static_cast<int16_t>(garch_model), in.exotic, clamp32(in.steps),
                            clamp32(in.simulations), in.div_amounts, in.div_times,
                            static_cast<int16_t>(in.div_type), 0, 0.0, 0.0, 0.0, 0.0);
    // Price, standard error, code: a non-zero code (its price row then holds
    // 0) or any other shape is a failure, not a price.
    if (element_count(out) < 3 || out->values[2] != 0.0) return ERROR_VALUE;
    return out->values[0];
}

}  // namespace kedo::exotic
