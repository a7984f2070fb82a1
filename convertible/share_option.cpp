/*
 * Prices European share calls by passing fixed class and model codes to QPR_PRICE, with a second
 * form that turns unusable prices into zero.
 */
#include "convertible/share_option.h"

#include "frame/error_value.h"

namespace kedo::convertible {

namespace {
constexpr int16_t call_class = 1;
constexpr int16_t lognormal_closed_form = 0;
}  // namespace

double share_call(double rate, double price, double strike, double vol, double years, double div_yield) {
    return QPR_PRICE(rate, price, strike, vol, years, div_yield, call_class, lognormal_closed_form);
}

double share_call_or_zero(double rate, double price, double strike, double vol, double years, double div_yield) {
    const double v = share_call(rate, price, strike, vol, years, div_yield);
    // Written as !(v >= 0.0) so that a NaN, which fails every ordered comparison, also becomes 0.
    return is_error(v) || !(v >= 0.0) ? 0.0 : v;
}

}  // namespace kedo::convertible
