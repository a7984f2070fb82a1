// The yield stand-in's export as a caller declares it, and the element
// positions of its result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

using kedo::NumArray;

extern "C" {
NumArray* QDR_YC_STR_RANGE(int16_t mode, double figure, double value_date, int16_t cpa, double coupon, double maturity,
                           double redemption, int16_t accrued_type);
}

namespace qdr {

inline constexpr std::size_t mode = 0, yield = 1, periodic_yield = 2, years = 3, coupons = 4, previous_coupon = 5,
                             next_coupon = 6, clean = 7, dirty = 8, accrued_days = 9, status = 27, count = 28;

}  // namespace qdr
