#include "swap/tree_bond.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "swap/value_at_time.h"

namespace kedo::swap {

namespace {

// Coupon counts within this much of a whole number are taken as whole: a
// node time of n dt that lands a rounding error before or after a coupon
// date would otherwise gain or lose that coupon.
constexpr double whole_period_tolerance = 1e-9;
// A node's prices are carried from one node to the next by a fixed ratio and
// worked out afresh every this many nodes, which bounds the rounding error.
constexpr int anchor_every = 512;

bool known_type(int16_t type) { return type >= bond_type::fixed_dirty && type <= bond_type::rolling_swap_coupon; }
bool swap_rate_type(int16_t type) { return type >= bond_type::fixed_swap_rate; }
// Two doubles in one vector register, with the compilers' portable vector
// extension; loads and stores need no alignment.
typedef double Pair __attribute__((vector_size(16)));
Pair splat(double x) { return Pair{x, x}; }
Pair load(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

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
    const double a = tree_.mean_reversion();
    times_.resize(n);
    p0_.resize(n);
    decay_.resize(n);
    for (std::size_t i = 0; i < n; ++i) times_[i] = layout.maturity - static_cast<double>(n - 1 - i) * step;
    times_[n - 1] = layout.maturity;
    if (!fixed_maturity()) {
        for (std::size_t i = 0; i < n; ++i) decay_[i] = std::exp(-a * times_[i]);
        return curve_.discount_factors(times_.data(), n, p0_.data());
    }
    // A fixed maturity has the same coupon dates at every level: read them
    // once, as far as the first level's coupons reach.
    if (!grid_read_ || grid_factors_.size() < n) {
        const std::size_t reach = std::max(n, coupon_layout(bond_, 0.0).count);
        std::vector<double> grid(reach);
        for (std::size_t k = 0; k < reach; ++k) grid[k] = layout.maturity - static_cast<double>(k) * step;
        grid_factors_.resize(reach);
        if (!curve_.discount_factors(grid.data(), reach, grid_factors_.data())) return false;
        grid_decay_.resize(reach);
        for (std::size_t k = 0; k < reach; ++k) grid_decay_[k] = std::exp(-a * grid[k]);
        grid_read_ = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        p0_[i] = grid_factors_[n - 1 - i];
        decay_[i] = grid_decay_[n - 1 - i];
    }
    return true;
}

bool TreeBondPricer::values(int level, double* out, double* accrued) {
    const int lo = tree_.lowest(level), hi = tree_.highest(level);
    const std::size_t width = static_cast<std::size_t>(hi - lo + 1);
    std::fill(out, out + width, 0.0);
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

    // P(t, T_i) at node j is P(0, T_i) / P(0, t) exp(c_i + (f - r_j) B_i),
    // and f - r_j falls by the same step from one node to the next: each
    // price is carried up the level by the ratio exp(-step B_i). B_i comes
    // from e^{-a T_i}, kept with the coupon dates.
    const NodeZeroPrices zero(tree_, level);
    const double a = tree_.mean_reversion();
    const double decay_t = std::exp(-a * t);
    const double slope = zero.exponent_slope();
    const double inverse_pt = zero.inverse_pt();
    weight_.resize(n);
    convexity_.resize(n);
    duration_.resize(n);
    ratio_.resize(n);
    periods_.resize(n);
    // A single coupon rate (the usual case) is the same at every date.
    const bool one_rate = is_empty(bond_.coupon) || bond_.coupon->rows < 2 || bond_.coupon->columns < 2;
    for (std::size_t i = 0; i < n; ++i) {
        const double rate = i == 0 || one_rate ? first_rate : value_at_time(bond_.coupon, times_[i]);
        weight_[i] = swap_rate_type(type) ? per_coupon : per_coupon * rate;
        p0_[i] *= inverse_pt;
        convexity_[i] = zero.convexity(decay_[i]);
        periods_[i] = times_[i] - t;
        duration_[i] = a == 0.0 ? periods_[i] : (decay_t - decay_[i]) / (a * decay_t);
        ratio_[i] = std::exp(-slope * duration_[i]);
    }
    // The bond types take the redemption with the last price.
    if (!swap_rate_type(type)) weight_[n - 1] += bond_.redemption;

    // The weighted sum of the prices at every node, and the first and the
    // last price alone.
    first_.assign(width, 0.0);
    last_.assign(width, 0.0);
    double* __restrict sum = out;
    double* __restrict first = first_.data();
    double* __restrict last = last_.data();
    auto anchor = [&](std::size_t i, int j) {
        return p0_[i] * std::exp(convexity_[i] + zero.exponent(j) * duration_[i]);
    };
    if (spread != 0.0) {
        std::vector<double>& current = current_;
        current.resize(n);
        for (int j = lo; j <= hi; ++j) {
            const std::size_t x = static_cast<std::size_t>(j - lo);
            for (std::size_t i = 0; i < n; ++i) {
                if (x % anchor_every == 0) current[i] = anchor(i, j);
                const double p = credit_spread_price(current[i], spread, spread_per_year, periods_[i]);
                sum[x] += weight_[i] * p;
                if (i == 0) first[x] = p;
                if (i == n - 1) last[x] = p;
                current[i] *= ratio_[i];
            }
        }
    } else {
        // Four coupons at a time across the level, two nodes at a time: the
        // running prices of a coupon at nodes j and j + 1 stay in a vector
        // register and step up by the ratio squared while the sums stream
        // by. A short last block has coupons of weight 0.
        for (std::size_t i0 = 0; i0 < n; i0 += 4) {
            const std::size_t m = std::min<std::size_t>(4, n - i0);
            const bool has_first = i0 == 0, has_last = i0 + m == n;
            double w[4], r[4];
            for (std::size_t q = 0; q < 4; ++q) {
                w[q] = q < m ? weight_[i0 + q] : 0.0;
                r[q] = q < m ? ratio_[i0 + q] : 1.0;
            }
            const Pair w0 = splat(w[0]), w1 = splat(w[1]), w2 = splat(w[2]), w3 = splat(w[3]);
            const Pair s0 = splat(r[0] * r[0]), s1 = splat(r[1] * r[1]), s2 = splat(r[2] * r[2]),
                       s3 = splat(r[3] * r[3]);
            Pair e0{}, e1{}, e2{}, e3{};
            std::size_t x = 0;
            for (; x + 2 <= width; x += 2) {
                if (x % anchor_every == 0) {
                    const int j = lo + static_cast<int>(x);
                    auto start = [&](std::size_t q) {
                        const double p = q < m ? anchor(i0 + q, j) : 0.0;
                        return Pair{p, p * r[q]};
                    };
                    e0 = start(0);
                    e1 = start(1);
                    e2 = start(2);
                    e3 = start(3);
                }
                store(sum + x, load(sum + x) + ((w0 * e0 + w1 * e1) + (w2 * e2 + w3 * e3)));
                if (has_first) store(first + x, e0);
                if (has_last) store(last + x, m == 1 ? e0 : m == 2 ? e1 : m == 3 ? e2 : e3);
                e0 *= s0;
                e1 *= s1;
                e2 *= s2;
                e3 *= s3;
            }
            if (x < width) {  // an odd node at the top
                const int j = lo + static_cast<int>(x);
                double p[4];
                for (std::size_t q = 0; q < 4; ++q)
                    p[q] = q < m ? (x % anchor_every == 0 ? anchor(i0 + q, j)
                                                          : (q == 0   ? e0
                                                             : q == 1 ? e1
                                                             : q == 2 ? e2
                                                                      : e3)[0])
                                 : 0.0;
                sum[x] += (w[0] * p[0] + w[1] * p[1]) + (w[2] * p[2] + w[3] * p[3]);
                if (has_first) first[x] = p[0];
                if (has_last) last[x] = p[m - 1];
            }
        }
    }

    for (std::size_t x = 0; x < width; ++x) {
        double value;
        if (!swap_rate_type(type)) {
            value = sum[x] - (clean_type(type) ? accrued_coupon : 0.0);
        } else {
            double annuity = sum[x];
            value = 0.0;
            if (annuity != 0.0) {
                if (cpa > 0) annuity -= (1.0 - layout.phi) / cpa;
                if (annuity != 0.0) value = (1.0 - last[x]) / annuity;
                if (discounted_coupon_type(type)) value *= first[x] * per_coupon * 100.0;
            }
        }
        out[x] = value;
    }
    return true;
}

}  // namespace kedo::swap
