#include "swap/tree_bond.h"

#include <algorithm>
#include <cmath>

#include "swap/value_at_time.h"

namespace kedo::swap {

namespace {

// Coupon counts within this much of a whole number are taken as whole: a
// node time of n dt that lands a rounding error before or after a coupon
// date would otherwise gain or lose that coupon.
constexpr double whole_period_tolerance = 1e-9;
// A node's prices are carried from one node to the next by a fixed ratio and
// worked out afresh every this many nodes, which bounds the rounding error.
constexpr int anchor_every = 128;

bool known_type(int16_t type) { return type >= bond_type::fixed_dirty && type <= bond_type::rolling_swap_coupon; }
bool swap_rate_type(int16_t type) { return type >= bond_type::fixed_swap_rate; }
bool clean_type(int16_t type) { return type == bond_type::fixed_clean || type == bond_type::rolling_clean; }
bool discounted_coupon_type(int16_t type) {
    return type == bond_type::fixed_swap_coupon || type == bond_type::rolling_swap_coupon;
}

}  // namespace

CouponLayout coupon_layout(const TreeBond& bond, double t) {
    CouponLayout layout;
    const bool fixed = bond.type % 2 == 1;
    layout.maturity = fixed ? bond.years : t + bond.years;
    if (!(layout.maturity >= t)) return layout;
    if (bond.cpa <= 0) {
        layout.count = 1;
        return layout;
    }
    double x = (layout.maturity - t) * bond.cpa;
    const double whole = std::round(x);
    if (std::fabs(x - whole) <= whole_period_tolerance * std::max(1.0, whole)) x = whole;
    if (!(x < static_cast<double>(max_bond_coupons))) {
        layout.count = max_bond_coupons + 1;  // more than any bond value takes
        return layout;
    }
    const double n = std::trunc(x);
    layout.phi = x - n;
    layout.count = static_cast<std::size_t>(n);
    if (layout.phi > 0.0 || n == 0.0) {
        ++layout.count;
    } else {
        layout.phi = 1.0;
    }
    return layout;
}

TreeBondPricer::TreeBondPricer(const RateTree& tree, const TreeBond& bond, const TreeCurve& curve)
    : tree_(tree), bond_(bond), curve_(curve) {}

bool TreeBondPricer::fixed_maturity() const { return bond_.type % 2 == 1; }

std::size_t TreeBondPricer::coupons(int level) const {
    if (!known_type(bond_.type)) return 0;
    return coupon_layout(bond_, tree_.time(level)).count;
}

std::size_t TreeBondPricer::cost(int level) const {
    const std::size_t n = std::max<std::size_t>(coupons(level), 1);
    return value_at_time(bond_.credit_spread, tree_.time(level)) != 0.0 ? 8 * n : n;
}

// P(0, T_i) at the coupon dates T_i = T - (n - 1 - i) / CPA.
bool TreeBondPricer::coupon_factors(const CouponLayout& layout) {
    const std::size_t n = layout.count;
    const double step = bond_.cpa > 0 ? 1.0 / bond_.cpa : 0.0;
    times_.resize(n);
    p0_.resize(n);
    for (std::size_t i = 0; i < n; ++i) times_[i] = layout.maturity - static_cast<double>(n - 1 - i) * step;
    times_[n - 1] = layout.maturity;
    if (!fixed_maturity()) return curve_.discount_factors(times_.data(), n, p0_.data());
    // A fixed maturity has the same coupon dates at every level: read them
    // once, as far as the first level's coupons reach.
    if (!grid_read_ || grid_factors_.size() < n) {
        const std::size_t reach = std::max(n, coupon_layout(bond_, 0.0).count);
        std::vector<double> grid(reach);
        for (std::size_t k = 0; k < reach; ++k) grid[k] = layout.maturity - static_cast<double>(k) * step;
        grid_factors_.resize(reach);
        if (!curve_.discount_factors(grid.data(), reach, grid_factors_.data())) return false;
        grid_read_ = true;
    }
    for (std::size_t i = 0; i < n; ++i) p0_[i] = grid_factors_[n - 1 - i];
    return true;
}

bool TreeBondPricer::values(int level, double* out, double* accrued) {
    const int lo = tree_.lowest(level), hi = tree_.highest(level);
    std::fill(out, out + (hi - lo + 1), 0.0);
    if (accrued) *accrued = 0.0;
    if (!known_type(bond_.type)) return true;
    const double t = tree_.time(level);
    const CouponLayout layout = coupon_layout(bond_, t);
    const std::size_t n = layout.count;
    if (n == 0) return true;
    if (n > max_bond_coupons) return false;
    if (!coupon_factors(layout)) return false;

    const int16_t type = bond_.type;
    const int16_t cpa = bond_.cpa;
    const double per_coupon = cpa > 0 ? 1.0 / cpa : 1.0;
    const double first_rate = value_at_time(bond_.coupon, times_[0]);
    const double accrued_coupon = cpa > 0 && !swap_rate_type(type) ? (1.0 - layout.phi) * first_rate / cpa : 0.0;
    if (accrued) *accrued = accrued_coupon;
    const double spread = value_at_time(bond_.credit_spread, t);
    const double spread_per_year = cpa > 0 ? cpa : 1.0;

    const NodeZeroPrices zero(tree_, level);
    weight_.resize(n);
    scale_.resize(n);
    ratio_.resize(n);
    current_.resize(n);
    periods_.resize(n);
    duration_.resize(n);
    // P(t, T_i) at node j is scale_i exp((f - r_j) B_i), and f - r_j falls
    // by the same step from one node to the next: each price is carried up
    // the level by the ratio exp(-step B_i).
    const double slope = zero.exponent_slope();
    for (std::size_t i = 0; i < n; ++i) {
        const double rate = i == 0 ? first_rate : value_at_time(bond_.coupon, times_[i]);
        weight_[i] = swap_rate_type(type) ? per_coupon : per_coupon * rate;
        scale_[i] = zero.level_factor(times_[i], p0_[i]);
        periods_[i] = times_[i] - t;
        duration_[i] = zero.duration(times_[i]);
        ratio_[i] = std::exp(-slope * duration_[i]);
    }

    const double* __restrict weight = weight_.data();
    const double* __restrict ratio = ratio_.data();
    double* __restrict current = current_.data();
    for (int j = lo; j <= hi; ++j) {
        if ((j - lo) % anchor_every == 0) {
            const double e = zero.exponent(j);
            for (std::size_t i = 0; i < n; ++i) current[i] = scale_[i] * std::exp(e * duration_[i]);
        }
        double sum = 0.0, first, last;
        if (spread != 0.0) {
            first = last = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                last = credit_spread_price(current[i], spread, spread_per_year, periods_[i]);
                if (i == 0) first = last;
                sum += weight[i] * last;
                current[i] *= ratio[i];
            }
        } else {
            first = current[0];
            last = current[n - 1];
            // Four sums, so that the additions need not wait on each other.
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            std::size_t i = 0;
            for (; i + 4 <= n; i += 4) {
                s0 += weight[i] * current[i];
                s1 += weight[i + 1] * current[i + 1];
                s2 += weight[i + 2] * current[i + 2];
                s3 += weight[i + 3] * current[i + 3];
                current[i] *= ratio[i];
                current[i + 1] *= ratio[i + 1];
                current[i + 2] *= ratio[i + 2];
                current[i + 3] *= ratio[i + 3];
            }
            for (; i < n; ++i) {
                s0 += weight[i] * current[i];
                current[i] *= ratio[i];
            }
            sum = (s0 + s1) + (s2 + s3);
        }

        double value;
        if (!swap_rate_type(type)) {
            value = sum + bond_.redemption * last;
            if (clean_type(type)) value -= accrued_coupon;
        } else {
            double annuity = sum;
            value = 0.0;
            if (annuity != 0.0) {
                if (cpa > 0) annuity -= (1.0 - layout.phi) / cpa;
                if (annuity != 0.0) value = (1.0 - last) / annuity;
                if (discounted_coupon_type(type)) value *= first * per_coupon * 100.0;
            }
        }
        out[j - lo] = value;
    }
    return true;
}

}  // namespace kedo::swap
