// The rate tree with a convertible's state on it: the clean straight bond at
// every evaluated node, the share price there from its correlation with the
// rate, and the holder's conversion and the call and put rows decided
// against the straight bond plus the European conversion option.
#pragma once

#include <cstddef>

#include "convertible/convertible_arguments.h"
#include "frame/error_value.h"

namespace kedo::convertible {

// What one run of the tree gives.
struct TreeFigures {
    bool ok = false;  // the tree was built and rolled back
    // V: the root's value above the straight bond and the European conversion
    // option.
    double root = ERROR_VALUE;
    double straight_bond = ERROR_VALUE;      // S: the clean straight bond at the root
    double conversion_option = ERROR_VALUE;  // E: the European conversion option, ERROR_VALUE when it cannot be had
    double ratio_now = 0.0;                  // conversion ratio on level 0
    double ratio_at_maturity = 0.0;          // on level N
    double first_coupon = 0.0;               // c1, the coupon rate at the first coupon date
};

// The most sample values (nodes times share samples) and the most coupon
// prices of bond values one run may work out: a run beyond either is refused
// before it starts.
inline constexpr std::size_t max_sample_work = std::size_t{1} << 25;
inline constexpr std::size_t max_coupon_work = std::size_t{1} << 28;

// The tree of `steps` steps to maturity. Without shares it values the bond
// with its call/put rows but no conversion: no conversion ratio, no share
// price, no conversion option.
TreeFigures convertible_tree(const ConvertibleTerms& terms, int steps, bool with_shares);

}  // namespace kedo::convertible
