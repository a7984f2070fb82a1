#include "swap/rate_guarantee.h"

#include <algorithm>

#include "frame/error_value.h"
#include "swap/curve_query.h"
#include "swap/option_calls.h"
#include "swap/revaluation.h"
#include "swap/swap_state.h"

namespace kedo::swap {

namespace {

constexpr std::size_t scaled_results = 7;  // price to kappa

// The FRA settlement discount of the type; false for an unknown type.
bool settlement_discount(const GuaranteeTerms& t, const CurveView& view, double& d) {
    switch (t.fra_type) {
        case fra_type::undiscounted:
            d = 1.0;
            return true;
        case fra_type::discount_from_end:
            d = discount_factor_at(t.to, view, t.technique, t.kind);
            return true;
        case fra_type::discount_from_start:
            d = discount_factor_at(t.from, view, t.technique, t.kind);
            return true;
        default:
            return false;
    }
}

double forward_rate(const GuaranteeTerms& t) {
    return curve_rate(t.from, t.to, t.day_basis, query::fra, t.curve, t.technique, t.kind);
}

// The block belongs to the swap state, so each failure reshapes and refills the same storage.
NumArray* error_result() {
    auto& error = swap_state().option_error_block;
    error.shape(1, option_result::count);
    error.fill(ERROR_VALUE);
    return error.get();
}

}  // namespace

double reval_guarantee(const GuaranteeTerms& t, double nominal) {
    const CurveView view(t.curve);
    double d = 0.0;
    if (t.day_basis == 0.0 || !view.readable(t.kind) || !settlement_discount(t, view, d)) return 0.0;
    const double p = forward_option_price(forward_rate(t), t.strike, t.volatility, t.years_to_expiry, t.option_class);
    // Tested before the multiplication, which would turn the error value into an ordinary-looking
    // amount.
    if (is_error(p)) return ERROR_VALUE;
    // A price of 0.002, discount 0.99, 90 days, nominal 1,000,000 and basis 360 give 495.
    return p * d * (t.to - t.from) * nominal / t.day_basis;
}

NumArray* guarantee_figures(const GuaranteeTerms& t) {
    const CurveView view(t.curve);
    double d = 0.0;
    if (!settlement_discount(t, view, d)) return error_result();
    NumArray* r = forward_option_array(forward_rate(t), t.strike, t.volatility, t.years_to_expiry, t.option_class);
    if (!r) return error_result();
    // In its multithread mode the options add-in hands out a heap block,
    // which no caller of this add-in would release: its figures are copied
    // into this add-in's own block and the heap block released. The static
    // block is returned as it is.
    auto& copy = swap_state().option_block;
    const std::size_t n = std::min(element_count(r), copy.capacity());
    copy.shape(r->rows, n / (r->rows ? r->rows : 1));
    for (std::size_t i = 0; i < n; ++i) copy[i] = r->values[i];
    if (QPR_FREE(r) == 1) r = copy.get();
    if (is_error(r->values[0]) || r->columns <= scaled_results) return r;
    for (std::size_t i = 0; i < scaled_results; ++i) r->values[i] *= d;
    return r;
}

}  // namespace kedo::swap
