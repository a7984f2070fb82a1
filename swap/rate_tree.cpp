#include "swap/rate_tree.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kedo::swap {

namespace {

double square(double x) { return x * x; }

// (1 - e^{-as}) / a, and s when a = 0.
double decay_duration(double a, double s) { return a == 0.0 ? s : -std::expm1(-a * s) / a; }

// Adds one level's values (highest node first) into their children on the
// next level. Consecutive nodes mostly branch one child lower each: along
// such a run the two children still open are summed in registers and each
// child is written once, rather than three nodes in a row adding into the
// same memory.
template <class Value>
void add_to_children(const RateTree::Level& level, int lo, int hi, int base, double* children, Value value) {
    constexpr int none = INT_MIN / 2;
    int open = none;  // the last node's middle child: upper sums into it, lower into the one below
    double upper = 0.0, lower = 0.0;
    for (int j = hi; j >= lo; --j) {
        const Branch b = level.branch(j);
        const int c = j + b.k - base;
        const double v = value(j);
        if (c == open - 1) {
            children[open] += upper + v * b.up;
        } else {
            if (open != none) {
                children[open] += upper;
                children[open - 1] += lower;
            }
            children[c + 1] += v * b.up;
        }
        upper = (c == open - 1 ? lower : 0.0) + v * b.mid;
        lower = v * b.down;
        open = c;
    }
    if (open != none) {
        children[open] += upper;
        children[open - 1] += lower;
    }
}

}  // namespace

bool FlatTreeCurve::discount_factors(const double* times, std::size_t count, double* out) const {
    for (std::size_t i = 0; i < count; ++i) out[i] = std::exp(-rate_ * times[i]);
    return true;
}

void RateTree::cover(int low, int high) {
    const int growth_high = growth_low_ + static_cast<int>(growth_.size()) - 1;
    if (!growth_.empty() && low >= growth_low_ && high <= growth_high) return;
    // Room for a few more levels on each side, so that the tables are
    // rebuilt only now and then as the levels widen.
    const int margin = 8 + (high - low) / 2;
    const int new_low = growth_.empty() ? low - margin : std::min(low, growth_low_ - margin);
    const int new_high = growth_.empty() ? high + margin : std::max(high, growth_high + margin);
    growth_.resize(static_cast<std::size_t>(new_high - new_low + 1));
    branches_.resize(growth_.size());
    // exp(-j dx dt) by multiplication, worked out afresh every 32 entries.
    const double step = std::exp(-dx_ * dt_);
    double g = 0.0;
    for (int j = new_low; j <= new_high; ++j) {
        g = (j - new_low) % 32 == 0 ? std::exp(-j * dx_ * dt_) : g * step;
        growth_[j - new_low] = g;
        branches_[j - new_low] = branches_of(j);
    }
    growth_low_ = new_low;
}

// The probabilities match the drift e = eta - k (in nodes, from the middle
// child) and a variance of a third of a node squared; they all lie in
// [0, 1] only while e^2 <= 2/3.
RateTree::Branches RateTree::branches_of(int j) const {
    Branches b{};
    const double eta = drift_ * j;
    for (int k = -1; k <= 1; ++k) {
        const double e = eta - k;
        b.by_k[k + 1] = Branch{k, 1.0 / 6.0 + (e * e + e) / 2.0, 2.0 / 3.0 - e * e, 1.0 / 6.0 + (e * e - e) / 2.0};
        b.valid[k + 1] = e * e <= 2.0 / 3.0;
    }
    b.natural = eta > 0.5 ? 1 : eta >= -0.5 ? 0 : -1;
    return b;
}

TreeStatus RateTree::build(const TreeSetup& setup, const TreeCurve& curve) {
    low_.clear();
    high_.clear();
    alpha_.clear();
    level_discount_.clear();
    last_price_.clear();
    last_reach_.clear();
    growth_.clear();
    branches_.clear();
    nodes_ = 0;
    if (!(setup.dt > 0.0) || !std::isfinite(setup.dt) || setup.steps < 0 || !(setup.sigma >= 0.0) ||
        !std::isfinite(setup.sigma))
        return TreeStatus::bad_input;
    if (setup.steps > max_tree_steps) return TreeStatus::too_large;
    const double a = setup.mean_reversion;
    if (!std::isfinite(a)) return TreeStatus::failed;
    steps_ = setup.steps;
    dt_ = setup.dt;
    sigma_ = setup.sigma;
    a_ = a;

    double variance;
    if (setup.first_order) {
        drift_ = -a * dt_;
        variance = dt_;
    } else {
        drift_ = std::expm1(-a * dt_);
        variance = a == 0.0 ? dt_ : -std::expm1(-2.0 * a * dt_) / (2.0 * a);
        if (variance < 0.0) variance = dt_;
    }
    dx_ = std::sqrt(3.0) * std::sqrt(variance) * sigma_;
    if (!std::isfinite(drift_) || !std::isfinite(dx_)) return TreeStatus::failed;

    const std::size_t levels = static_cast<std::size_t>(steps_) + 1;
    std::vector<double> times(levels + 1);
    for (std::size_t m = 0; m <= levels; ++m) times[m] = static_cast<double>(m) * dt_;
    curve_.assign(levels + 1, 0.0);
    if (!curve.discount_factors(times.data(), times.size(), curve_.data())) return TreeStatus::failed;

    low_.reserve(levels);
    high_.reserve(levels);
    alpha_.reserve(levels);
    level_discount_.reserve(levels);
    std::vector<double> price{1.0}, reach{1.0}, next_price, next_reach;
    int lo = 0, hi = 0;
    nodes_ = 1;
    // Levels widen by a node a side at most while the drift stays within
    // half a node: room for that many at once, as far as a few thousand.
    const int reach_guess = std::min(steps_, 4096) + 2;
    cover(-reach_guess, reach_guess);
    for (int m = 0; m <= steps_; ++m) {
        low_.push_back(lo);
        high_.push_back(hi);
        // The shift that makes this level's prices discount to P(0, (m+1) dt).
        // Four sums, so that the additions need not wait on each other.
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        const double* q = price.data();
        const double* g = growth_.data() + (lo - growth_low_);
        const std::size_t width = static_cast<std::size_t>(hi - lo + 1);
        std::size_t i = 0;
        for (; i + 4 <= width; i += 4) {
            s0 += q[i] * g[i];
            s1 += q[i + 1] * g[i + 1];
            s2 += q[i + 2] * g[i + 2];
            s3 += q[i + 3] * g[i + 3];
        }
        for (; i < width; ++i) s0 += q[i] * g[i];
        const double sum = (s0 + s1) + (s2 + s3);
        const double target = curve_[m + 1];
        if (!(sum > 0.0) || !(target > 0.0)) return TreeStatus::failed;
        const double alpha = (std::log(sum) - std::log(target)) / dt_;
        if (!std::isfinite(alpha)) return TreeStatus::failed;
        alpha_.push_back(alpha);
        level_discount_.push_back(std::exp(-alpha * dt_));
        if (m == steps_) break;

        // Children lie within two nodes of the level's ends.
        cover(lo - 2, hi + 2);
        const int base = lo - 2;
        next_price.assign(static_cast<std::size_t>(hi - lo + 5), 0.0);
        next_reach.assign(setup.reach ? next_price.size() : 0, 0.0);
        const Level here = level(m);
        // A node's children lie within two of it, so the next level's ends
        // come from the two highest and the two lowest nodes.
        int next_lo = INT_MAX, next_hi = INT_MIN;
        for (int j : {hi, hi - 1 >= lo ? hi - 1 : hi, lo + 1 <= hi ? lo + 1 : lo, lo}) {
            const int c = j + here.branch(j).k;
            next_lo = std::min(next_lo, c - 1);
            next_hi = std::max(next_hi, c + 1);
        }
        add_to_children(here, lo, hi, base, next_price.data(), [&](int j) { return price[j - lo] * here.discount(j); });
        if (setup.reach) add_to_children(here, lo, hi, base, next_reach.data(), [&](int j) { return reach[j - lo]; });
        nodes_ += static_cast<std::size_t>(next_hi - next_lo + 1);
        if (nodes_ > max_tree_nodes) return TreeStatus::too_large;
        price.assign(next_price.begin() + (next_lo - base), next_price.begin() + (next_hi - base + 1));
        if (setup.reach) reach.assign(next_reach.begin() + (next_lo - base), next_reach.begin() + (next_hi - base + 1));
        lo = next_lo;
        hi = next_hi;
    }
    last_price_ = std::move(price);
    if (!setup.reach) reach.assign(last_price_.size(), 0.0);
    last_reach_ = std::move(reach);
    return TreeStatus::ok;
}

NodeZeroPrices::NodeZeroPrices(const RateTree& tree, int level) {
    a_ = tree.mean_reversion();
    const double dt = tree.dt();
    const double sigma = tree.sigma();
    t_ = tree.time(level);
    decay_t_ = std::exp(-a_ * t_);
    g_ = a_ == 0.0 ? 0.0 : -std::expm1(2.0 * a_ * t_) * sigma * sigma / (4.0 * a_ * a_ * a_);
    const double pt = tree.curve_factor(level);
    const double pnext = tree.curve_factor(level + 1);
    double f = 0.0, l = 0.0;
    inverse_pt_ = 0.0;
    if (pt > 0.0 && pnext > 0.0) {
        f = std::log(pt / pnext) / dt;
        inverse_pt_ = 1.0 / pt;
        l = square(std::exp(-a_ * (t_ + dt)) - decay_t_) * g_ + std::log(pnext / pt);
    }
    // The node's instantaneous rate from its one-step rate R = j dx + alpha:
    // r = (dt R + B(dt) f + L) / B(dt), linear in j.
    const double b_step = decay_duration(a_, dt);
    const double alpha = tree.alpha(level);
    if (pnext / pt < 0.0 || b_step == 0.0) {
        base_ = f - alpha;
        slope_ = tree.dx();
    } else {
        base_ = f - (dt * alpha + b_step * f + l) / b_step;
        slope_ = dt * tree.dx() / b_step;
    }
}

double NodeZeroPrices::duration(double maturity) const { return decay_duration(a_, maturity - t_); }

double NodeZeroPrices::level_factor(double maturity, double p0) const {
    return p0 * inverse_pt_ * std::exp(square(std::exp(-a_ * maturity) - decay_t_) * g_);
}

double NodeZeroPrices::price(int j, double maturity, double p0) const {
    return level_factor(maturity, p0) * std::exp(exponent(j) * duration(maturity));
}

double credit_spread_price(double price, double spread, double per_year, double years) {
    if (spread == 0.0 || years == 0.0) return price;
    const double periods = per_year * years;
    return std::pow(std::pow(price, -1.0 / periods) + spread / per_year, -periods);
}

}  // namespace kedo::swap
