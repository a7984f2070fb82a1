// The bootstrap of one par swap onto a curve being built: the discount
// factor at the swap's maturity is searched by secant steps until the swap,
// laid out on its real coupon schedule and read off the curve, is worth its
// target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "swap/calendar.h"
#include "swap/currency_array.h"
#include "swap/day_count.h"

namespace kedo::swap {

// One row of a swap list, at least 9 columns wide: maturity, rate in
// percent, coupons per annum, start date, target value, equal-coupon flag,
// business-day rule, accrual basis and coupon cycle.
struct SwapQuote {
    double maturity;
    double rate;       // percent, shift included
    double frequency;  // coupons per annum as given
    double start;
    double target;
    int32_t equal_coupon;
    BusinessDayRule rule;
    AccruedType accrued_type;
    int16_t cycle;
};
inline constexpr std::size_t swap_list_columns = 9;

// Row `row` of a swap list of at least swap_list_columns columns, its rate
// moved by `shift`. Codes are read as whole numbers, saturated to their width.
SwapQuote swap_quote(const CurveView& list, std::size_t row, double shift);

// How the curve under construction is read.
struct CurveReading {
    Technique technique;
    CurveKind kind;
    HolidayRule hol_rule;
    const NumArray* hols;
};

// What one bootstrap did.
struct BootstrapOutcome {
    bool appended = false;  // the maturity's row was added to the curve (it is the last row)
    bool solved = false;    // that row's factor prices the swap to its target
    int values = 0;         // swap values computed
};

// Appends the row of the swap's maturity to `curve` and searches its
// discount factor: a first guess from the swap rate, then secant steps on
// the swap's value (final exchange less initial exchange plus the fixed
// coupons, every factor read off the curve) until it is within 1e-6 of the
// target, at most 100 values. An empty curve first gets the row (spot, 1),
// spot becoming the swap's start when there is none. Fails for a rate of -10
// percent or less, a schedule of fewer than two dates or more than one lookup
// takes, a full curve, a lookup that fails and a search that does not settle.
BootstrapOutcome bootstrap_swap(WorkingCurve& curve, const SwapQuote& swap, double& spot,
                                const CurveReading& reading);

}  // namespace kedo::swap
