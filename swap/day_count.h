// Day counts and accrued interest: the accrual bases, the accrual amount with
// withholding tax, equal coupons and the packed rounding rule.
#pragma once

#include <cstdint>

#include "swap/calendar.h"

namespace kedo::swap {

// Accrual basis codes. Any other code counts actual days and accrues 0.
using AccruedType = int16_t;
namespace accrued {
inline constexpr AccruedType thirty_e_360 = 0;  // 31st -> 30th on both ends
inline constexpr AccruedType thirty_360 = 1;    // end 31st -> 30th only when the start is a 30th
inline constexpr AccruedType actual_360 = 2;
inline constexpr AccruedType actual_365 = 3;
inline constexpr AccruedType actual_actual = 4;           // by coupon periods or calendar years
inline constexpr AccruedType actual_actual_rounded = 5;   // as 4, factor to 5 decimals
inline constexpr AccruedType thirty_e_360_plus_one = 6;   // end moved a day later, then 30E/360
inline constexpr AccruedType actual_365_no_leap = 7;      // actual days less the 29 Februaries
inline constexpr AccruedType actual_actual_calendar = 8;  // by calendar years only
}  // namespace accrued

// Day-count numerator of the basis between two dates (negative when `to` is
// earlier).
int32_t day_count(const CalendarDate& from, const CalendarDate& to, AccruedType type);

// rate x year fraction x nominal. `equal_coupon` 1 pays rate / cpa whatever
// the dates; for types 4 and 5 a value of 100 or more is the serial of a
// reference coupon date, and the year fraction is taken coupon period by
// coupon period on the grid that date and `cpa` define. `rounding_rule` packs
// truncation (|R| >= 10000), the decimals of the accrual factor (R mod 100)
// and of the amount (R div 100).
double accrual(const CalendarDate& from, const CalendarDate& to, AccruedType type, double rate, double nominal,
               int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa);

// x rounded to `decimals` places (negative: tens, hundreds, ...), halves away
// from zero, or truncated toward zero when `truncate` is set.
double round_decimals(double x, int decimals, bool truncate);

}  // namespace kedo::swap
