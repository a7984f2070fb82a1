// What a bond, or a swap rate, is worth at the nodes of a rate tree: its
// coupons from the node on, each discounted by the analytic zero-coupon
// price at the node, with a credit spread by time. Like the tree, it needs
// only the number-array type and the tree's curve interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/num_array.h"
#include "swap/rate_tree.h"

namespace kedo::swap {

// What a node's value is, for the bond from the node's time t to its
// maturity T: fixed types mature at years_to_mat, rolling ones at
// t + years_to_mat.
namespace bond_type {
inline constexpr int16_t fixed_dirty = 1;  // coupons and redemption
inline constexpr int16_t rolling_dirty = 2;
inline constexpr int16_t fixed_clean = 3;  // the dirty price less the accrued coupon
inline constexpr int16_t rolling_clean = 4;
inline constexpr int16_t fixed_swap_rate = 5;  // par swap rate (1 - P(T)) / annuity
inline constexpr int16_t rolling_swap_rate = 6;
inline constexpr int16_t fixed_swap_coupon = 7;  // the next swap coupon per 100, discounted
inline constexpr int16_t rolling_swap_coupon = 8;
}  // namespace bond_type

struct TreeBond {
    int16_t cpa;             // coupons per annum; 0 (or less) a single payment at maturity
    const NumArray* coupon;  // a coupon rate, or rows of (rate, time in years)
    double years;            // years to maturity
    double redemption;
    int16_t type;                   // bond_type; other codes are worth 0
    const NumArray* credit_spread;  // a decimal spread, or rows of (spread, time in years)
};

// The most coupons one bond value may have.
inline constexpr std::size_t max_bond_coupons = std::size_t{1} << 16;

// The bond's coupon dates seen from time t: the first at t + phi / CPA,
// then one every 1 / CPA, the last at the maturity, each of weight 1 / CPA;
// a single payment of weight 1 at the maturity when CPA <= 0.
struct CouponLayout {
    double maturity = 0.0;
    std::size_t count = 0;  // 0 once the bond has matured
    double phi = 1.0;       // fraction of the first period still to run
};
CouponLayout coupon_layout(const TreeBond& bond, double t);

// The bond's values at every node of a tree's levels. It reads P(0, T) at
// the coupon dates through the tree's curve: once for all levels when the
// maturity is fixed, level by level when it rolls.
class TreeBondPricer {
public:
    TreeBondPricer(const RateTree& tree, const TreeBond& bond, const TreeCurve& curve);

    // Coupons the bond has from the level's time on.
    std::size_t coupons(int level) const;
    // The work of valuing one node of the level, in coupon prices: a credit
    // spread makes each price some eight times dearer.
    std::size_t cost(int level) const;

    // The value at node j of the level into out[j - lowest(level)], and the
    // accrued coupon (1 - phi) c1 / CPA that the clean types subtract.
    // False when the curve cannot be read or there are more coupons than a
    // bond value may have.
    bool values(int level, double* out, double* accrued = nullptr);

private:
    bool fixed_maturity() const;
    bool coupon_factors(const CouponLayout& layout);

    const RateTree& tree_;
    TreeBond bond_;
    const TreeCurve& curve_;
    // For a fixed maturity: P(0, T - k / CPA) and e^{-a (T - k / CPA)} for
    // k = 0, 1, ... as far as the coupons at level 0 reach.
    std::vector<double> grid_factors_, grid_decay_;
    bool grid_read_ = false;
    // Per coupon of the level being valued.
    std::vector<double> times_, p0_, decay_, weight_, convexity_, duration_, ratio_, current_, periods_;
    // Per node of the level being valued: the first and the last coupon's price.
    std::vector<double> first_, last_;
};

}  // namespace kedo::swap
