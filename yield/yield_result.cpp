/*
 * Turns a bond and a mode into a column of figures in one static block, so a caller must read them
 * before the next call.
 */
#include "yield/yield_result.h"

#include <cmath>

#include "yield/yield_state.h"

namespace kedo::yield {

NumArray* yield_result(int16_t mode, YieldStatus status, const BondFigures& f, int16_t cpa) {
    auto& block = yield_state().result;
    block.shape(element::count, 1);
    // The block is reused, so clearing it keeps an earlier call's figures out of a failed result.
    for (std::size_t i = 0; i < element::count; ++i) block[i] = 0.0;
    block[element::mode] = mode;
    block[element::status] = static_cast<int>(status);
    if (status != YieldStatus::ok) return block.get();
    block[element::yield] = f.yield;
    // A yield of 0.1025 at cpa 2 gives 2 * (1.05 - 1) = 0.10; cpa 0 skips the division.
    block[element::periodic_yield] = cpa > 0 ? cpa * std::expm1(std::log1p(f.yield) / cpa) : f.yield;
    block[element::years] = f.years;
    block[element::coupons] = f.coupons;
    block[element::previous_coupon] = f.previous_coupon;
    block[element::next_coupon] = f.next_coupon;
    block[element::clean] = f.clean;
    block[element::dirty] = f.dirty;
    block[element::accrued_days] = f.accrued_days;
    return block.get();
}

NumArray* yield_curve_figures(int16_t mode, double figure, const YieldBond& bond) {
    BondFigures f;
    YieldStatus status = YieldStatus::unknown_mode;
    if (mode == mode::price_of_yield)
        status = price_at_yield(bond, figure, f);
    else if (mode == mode::yield_of_price)
        status = yield_of_price(bond, figure, f);
    return yield_result(mode, status, f, bond.cpa);
}

}  // namespace kedo::yield
