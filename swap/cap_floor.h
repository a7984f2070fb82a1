// Caps, floors and collars: strips of Black options on the forward rates of
// a coupon schedule read off a zero curve, valued period by period with
// their sensitivities and totalled.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "swap/calendar.h"
#include "swap/currency_array.h"

namespace kedo::swap {

// 0 a cap at the upper bound, 1 a floor at the lower bound, 2 a collar (the
// cap bought, the floor sold); 3 to 5 the same on a schedule generated
// forward from the start rather than backward from the end.
namespace cap_type {
inline constexpr int16_t cap = 0;
inline constexpr int16_t floor = 1;
inline constexpr int16_t collar = 2;
inline constexpr int16_t forward_schedule = 3;  // added to the three above
}  // namespace cap_type

struct CapFloorTerms {
    double from;
    double to;
    int16_t frequency;
    BusinessDayRule rule;
    double volatility;
    int16_t type;
    double lower;
    double upper;
    double day_basis;
    const NumArray* curve;
    Technique technique;
    CurveKind kind;
    double mean_reversion;  // not 0: each period's volatility from the short-rate volatility
};

// The most schedule dates a strip may have: with its totals row they fill
// the 5000-value result block.
inline constexpr std::size_t max_cap_dates = 624;

// Eight columns, a row per schedule date and a totals row: date, forward
// rate of the period starting there, then value, rate sensitivity, gamma,
// time decay and vega of its option, each times tau DF(end), and the date's
// discount factor. A period whose fixing is not after spot, and the last
// date, have zeros in columns 1 to 6; the totals row sums columns 2 to 6 (an
// options-add-in error in a period makes that column's total the error
// value). The result block, padded to 120 rows; 0 rows for unusable terms.
NumArray* cap_floor_table(const CapFloorTerms& terms);

}  // namespace kedo::swap
