// Element positions of the yield stand-in's result (its declaration comes from
// the public header).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

#include "kedo/kedoyld.h"

namespace qdr {

inline constexpr std::size_t mode = 0, yield = 1, periodic_yield = 2, years = 3, coupons = 4, previous_coupon = 5,
                             next_coupon = 6, clean = 7, dirty = 8, accrued_days = 9, status = 27, count = 28;

}  // namespace qdr
