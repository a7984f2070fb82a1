#include "convertible/yield_figures.h"

#include "frame/error_value.h"

namespace kedo::convertible {

namespace {

constexpr int16_t price_of_yield = 1;
constexpr int16_t yield_of_price = 7;
constexpr double accrued_only_figure = 10.0;
// Element positions of the yield add-in's result, row-major.
constexpr std::size_t yield_element = 1;
constexpr std::size_t clean_element = 7;
constexpr std::size_t dirty_element = 8;
constexpr std::size_t status_element = 27;

// The yield and accrued interest of one call, read at once (the block is
// the yield add-in's and its next call overwrites it); ERROR_VALUE for a
// missing, short or failed result.
YieldFigures read(int16_t mode, double figure, const YieldTerms& t) {
    const NumArray* r =
        QDR_YC_STR_RANGE(mode, figure, t.value_date, t.cpa, t.first_coupon, t.maturity, t.redemption, t.accrued_type);
    if (element_count(r) <= status_element || r->values[status_element] != 0.0) return {ERROR_VALUE, ERROR_VALUE};
    return {finite_or_error(r->values[yield_element]),
            finite_or_error(r->values[dirty_element] - r->values[clean_element])};
}

}  // namespace

YieldFigures yield_figures(double price, const YieldTerms& terms) {
    YieldFigures f{ERROR_VALUE, ERROR_VALUE};
    if (!is_error(price)) f = read(yield_of_price, price, terms);
    if (is_error(f.accrued)) f.accrued = read(price_of_yield, accrued_only_figure, terms).accrued;
    return f;
}

}  // namespace kedo::convertible
