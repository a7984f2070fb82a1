/*
 * Thin wrappers that pass zero interest and dividend rates to the options add-in: one returns the
 * bare price, one the add-in's own block, and the last copies that block into the caller's array
 * and then hands it back.
 */
#include "swap/option_calls.h"

#include <algorithm>

#include "frame/error_value.h"

namespace kedo::swap {

namespace {
constexpr int16_t black_on_forward = 2;
}

double forward_option_price(double forward, double strike, double vol, double time, int16_t option_class) {
    return QPR_PRICE(0.0, forward, strike, vol, time, 0.0, option_class, black_on_forward);
}

NumArray* forward_option_array(double forward, double strike, double vol, double time, int16_t option_class) {
    return QPR_DARRAY(0.0, forward, strike, vol, time, 0.0, option_class, black_on_forward, nullptr, nullptr);
}

void forward_option_figures(double forward, double strike, double vol, double time, int16_t option_class,
                            double (&out)[option_result::count]) {
    // Filling first covers both a null block and a short one: with 7 elements, slots 0 to 6 are
    // overwritten and 7 to 12 keep ERROR_VALUE.
    std::fill(std::begin(out), std::end(out), ERROR_VALUE);
    NumArray* r = forward_option_array(forward, strike, vol, time, option_class);
    if (!r) return;
    const std::size_t n = std::min(element_count(r), option_result::count);
    std::copy(r->values, r->values + n, out);
    QPR_FREE(r);  // nothing for the static block
}

}  // namespace kedo::swap
