// Zero curves from money-market instruments quoted as (start date, end date,
// quote): deposits, futures, FRAs or bills, one instrument class per build.
// Each instrument's quote carries a discount factor from one of its dates to
// the other; the rows it needs are placed from the spot date, from a date
// already on the curve, or by log-linear interpolation between curve dates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "swap/currency_array.h"

namespace kedo::swap {

// What a quote is. Any other code turns every factor it carries into 0.
using RateType = int16_t;
namespace rate_type {
inline constexpr RateType money_market = 0;  // simple rate in percent
inline constexpr RateType futures_price = 1;  // 100 less the rate in percent
inline constexpr RateType discount_percent = 2;  // the factor itself in percent (a bill price)
inline constexpr RateType growth_percent = 3;    // the growth factor in percent
}  // namespace rate_type

// The discount factor `value` carried `days` forward (or backward when
// negative) at `quote`: money-market rates and futures divide by the growth
// 1 + r d / B, compounded annually with a simple stub beyond 370 days, and
// multiply by it backward; a zero span or a basis below 1 leaves the value.
// A bill price multiplies and a growth factor divides, whatever the span. A
// growth of 0 (a quote that makes it so, or a growth factor of 0) gives 0.
double roll_discount_factor(double value, double days, double quote, double day_basis, RateType type);

// The shift of curve-point row `row`: a 1 x 1 array shifts every row,
// otherwise value number `row` (row-major) applies, 0 beyond it or when the
// array is missing.
double input_shift(const NumArray* shifts, std::size_t row);

// Builds the curve of one instrument class into `curve`: rows from the spot
// date (truncated) through every instrument, ordered by date with equal
// dates moved 0.00001 apart, zero yields filled. False for points that are
// missing or not 3 columns wide, a basis below 1, a curve that would pass
// max_curve_rows, an interpolation between two rows of one date (or on a
// curve of one row), or a factor that is not a finite number.
bool build_cash_curve(WorkingCurve& curve, const NumArray* points, double spot_date, double day_basis, double stub,
                      RateType type, const NumArray* shifts);

// Builds the curve, keeps it under `key` (the empty array when the build
// fails; key 0 keeps nothing) and returns it in the result block: the 0-row
// result of 3 columns on failure, padded to 120 rows either way.
NumArray* create_cash_curve(const NumArray* points, double spot_date, double day_basis, double stub, RateType type,
                            const NumArray* shifts, int32_t key);

}  // namespace kedo::swap
