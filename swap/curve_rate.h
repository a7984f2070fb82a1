// Rates read off a zero curve's rows between two dates with coupons laid out
// in equal steps of 365/u days: forward money-market rates and futures
// prices, zero rates, par swap rates and annuities. Nothing here needs the
// swap add-in's state, so that another add-in can compile it in.
#pragma once

#include "swap/curve_reading.h"

namespace kedo::swap {

// Query codes of curve_rate.
namespace query {
inline constexpr int fra = 0;                 // forward money-market rate (also a deposit)
inline constexpr int futures = 1;             // 100 - 100 rate
inline constexpr int zero = 4;                // zero rate compounded u times a year
inline constexpr int swap = 5;                // par swap rate, short first period
inline constexpr int swap_short_last = 6;     // par swap rate, short last period
inline constexpr int annuity = 7;             // annuity of 1 a year, short first period
inline constexpr int annuity_short_last = 8;  // the same, short last period
}  // namespace query

// The query between two dates (swapped when `from` is later) on the curve's
// rows. `basis_or_frequency` is the money-market day basis B for queries 0
// and 1 (a negative B compounds annually beyond 370 days with a simple stub)
// and the coupon or compounding frequency u for the others. 0 for an empty
// period, a zero date or argument, an unreadable curve, a zero factor at the
// end, a non-positive forward ratio where a root is taken, or an unknown
// code.
double curve_rate(double from, double to, double basis_or_frequency, int query_code, const CurveRows& curve,
                  Technique technique, CurveKind kind);

}  // namespace kedo::swap
