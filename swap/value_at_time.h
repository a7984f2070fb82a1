// A figure looked up by time in a worksheet array: a single value (a coupon
// rate, a credit spread, a volatility), or rows of (value, time in years)
// of which the row nearest the time is taken. The rate tree and its bond
// values read their coupon and spread arguments this way; the header needs
// nothing beyond the number-array type, so that another add-in can compile
// it in.
#pragma once

#include "frame/num_array.h"

namespace kedo::swap {

// The value of `table` at time x: 0 for a missing or empty array; the first
// value of a single cell or of an array with fewer than 2 rows or fewer than
// 2 columns; otherwise column 0 of the row whose column 1 is nearest to x.
// Rows whose first two values are both 0 are skipped, the first of equally
// near rows wins, and a row more than 999999.9 away never matches (0 when
// none does).
double value_at_time(const NumArray* table, double x);

}  // namespace kedo::swap
