// A one-factor mean-reverting short-rate model of Hull-White form on a
// recombining trinomial tree, fitted level by level to a zero curve, and the
// analytic zero-coupon prices at its nodes.
//
// The tree is kept level by level: each level is the contiguous run of node
// indices j from lowest() to highest() with its fitted shift alpha, so a
// node's rate, branch and one-step discount come from its level's shift and
// from tables by j rather than being stored per node, and only the last
// level keeps its Arrow-Debreu prices and reach probabilities. Memory grows
// with the number of levels and the width of a level, not with the number
// of nodes. Everything here depends only on the standard library and the
// curve interface below, so that another add-in can compile these files in
// with a curve reader of its own.
#pragma once

#include <cstddef>
#include <vector>

namespace kedo::swap {

// The zero curve a tree is fitted to: P(0, t) for times in years from today.
class TreeCurve {
public:
    virtual ~TreeCurve() = default;
    // Discount factors at `count` times into `out`; false when the curve
    // cannot be read.
    virtual bool discount_factors(const double* times, std::size_t count, double* out) const = 0;
};

// A constant continuously compounded rate: P(0, t) = exp(-rate t).
class FlatTreeCurve final : public TreeCurve {
public:
    explicit FlatTreeCurve(double rate) : rate_(rate) {}
    bool discount_factors(const double* times, std::size_t count, double* out) const override;

private:
    double rate_;
};

// The tree's absolute short-rate volatility from a proportional one and
// today's short rate; the proportional figure itself when the rate is 0.
inline double tree_volatility(double vol_today, double short_rate) {
    return short_rate == 0.0 ? vol_today : vol_today * short_rate;
}

enum class TreeStatus {
    ok,
    bad_input,  // a time step, step count or volatility that no tree has
    too_large,  // more levels or nodes than a tree is allowed
    failed,     // the curve cannot be read, or the fit gives no finite shift
};

// The most levels and nodes one tree may have: a request beyond them is
// refused before it exhausts the machine.
inline constexpr int max_tree_steps = 1 << 20;
inline constexpr std::size_t max_tree_nodes = std::size_t{1} << 24;

// What a tree is built from.
struct TreeSetup {
    double sigma;           // absolute short-rate volatility
    double mean_reversion;  // a; 0 is allowed
    double dt;              // time step in years
    int steps;              // N: levels 0 to N
    bool first_order;       // first-order discretisation in place of the exact one
    bool reach = true;      // also carry the reach probabilities (of the last level)
};

// How a node branches: its children are j + k + 1, j + k and j + k - 1 on
// the next level, reached with the probabilities up, mid and down.
struct Branch {
    int k;
    double up, mid, down;
};

class RateTree {
    // The three branches a node j may take, and which of them have
    // probabilities in [0, 1].
    struct Branches {
        Branch by_k[3];  // k = -1, 0, 1
        bool valid[3];
        int natural;  // k by the drift alone
    };

public:
    // Builds levels 0 to N: the shift of each level is fitted so that the
    // level's Arrow-Debreu prices discount to P(0, (m + 1) dt), and each
    // node branches by the mean reversion, shifted up where a child's rate
    // would be negative.
    TreeStatus build(const TreeSetup& setup, const TreeCurve& curve);

    int steps() const { return steps_; }
    double dt() const { return dt_; }
    double dx() const { return dx_; }
    double sigma() const { return sigma_; }
    double mean_reversion() const { return a_; }
    double time(int level) const { return level * dt_; }

    int lowest(int level) const { return low_[level]; }
    int highest(int level) const { return high_[level]; }
    int width(int level) const { return high_[level] - low_[level] + 1; }
    std::size_t node_count() const { return nodes_; }

    double alpha(int level) const { return alpha_[level]; }
    // The node's short rate over one step.
    double rate(int level, int j) const { return j * dx_ + alpha_[level]; }
    // The branches and one-step discounts of one level's nodes, with the
    // level's figures held apart from the tree, for loops over its nodes.
    class Level {
    public:
        // A branch is moved off the drift's own choice, to keep its lowest
        // child's rate from going negative, only where the moved branch
        // still has probabilities in [0, 1]: a negative weight grows without
        // bound as values roll back.
        Branch branch(int j) const {
            const Branches& b = branches_[j - low_];
            const double r = j * dx_ + alpha_;
            int k = b.natural;
            if (r - 2.0 * dx_ < 0.0) {
                if (k == -1 && b.valid[1]) k = 0;
                if (k < 1 && r + (k - 1) * dx_ < 0.0 && b.valid[k + 2]) ++k;
            }
            return b.by_k[k + 1];
        }
        // exp(-R dt) of node j.
        double discount(int j) const { return discount_ * growth_[j - low_]; }

    private:
        friend class RateTree;
        const Branches* branches_;
        const double* growth_;
        int low_;
        double alpha_, dx_, discount_;
    };
    Level level(int n) const {
        Level l;
        l.branches_ = branches_.data();
        l.growth_ = growth_.data();
        l.low_ = growth_low_;
        l.alpha_ = alpha_[n];
        l.dx_ = dx_;
        l.discount_ = level_discount_[n];
        return l;
    }
    Branch branch(int n, int j) const { return level(n).branch(j); }
    // exp(-R dt) of the node.
    double discount(int level, int j) const { return level_discount_[level] * step_growth(j); }
    // P(0, level dt) for levels 0 to N + 1.
    double curve_factor(int level) const { return curve_[level]; }

    // Arrow-Debreu price and reach probability of node j on level N (the
    // probability 0 when the tree was built without them).
    double last_price(int j) const { return last_price_[j - low_[steps_]]; }
    double last_reach(int j) const { return last_reach_[j - low_[steps_]]; }

private:
    // exp(-j dx dt), from a table grown as the levels widen.
    double step_growth(int j) const { return growth_[j - growth_low_]; }
    void cover(int low, int high);
    Branches branches_of(int j) const;

    int steps_ = 0;
    double dt_ = 0.0, dx_ = 0.0, sigma_ = 0.0, a_ = 0.0;
    double drift_ = 0.0;  // M: the expected move of x over a step, per unit of x
    std::size_t nodes_ = 0;
    std::vector<int> low_, high_;
    std::vector<double> alpha_, level_discount_, curve_;
    std::vector<double> growth_;
    // The branches of each j, kept beside growth_.
    std::vector<Branches> branches_;
    int growth_low_ = 0;
    std::vector<double> last_price_, last_reach_;
};

// The analytic zero-coupon prices at the nodes of one level (time t):
// P(t, T) = exp((f - r) B(T - t)) exp((e^{-aT} - e^{-at})^2 G) P(0, T) / P(0, t)
// with f the forward rate over the level's step, r the node's instantaneous
// rate implied by its one-step rate, B(s) = (1 - e^{-as}) / a and
// G = (1 - e^{2at}) sigma^2 / (4 a^3). The exponent f - r is linear in j.
class NodeZeroPrices {
public:
    NodeZeroPrices(const RateTree& tree, int level);

    double time() const { return t_; }
    // B(T - t).
    double duration(double maturity) const;
    // The node-independent factor of P(t, T) for a payment whose P(0, T) is
    // `p0`: 0 when P(0, t) or P(0, t + dt) is not positive.
    double level_factor(double maturity, double p0) const;
    // f - r at node j.
    double exponent(int j) const { return base_ - j * slope_; }
    // Its change from one node to the next one up.
    double exponent_slope() const { return slope_; }
    // P(t, T) at node j, before any credit spread.
    double price(int j, double maturity, double p0) const;

    // The parts of the level factor, for callers that keep e^{-aT}:
    // level_factor = p0 inverse_pt() exp(convexity(e^{-aT})).
    double inverse_pt() const { return inverse_pt_; }
    double convexity(double decay_maturity) const {
        const double d = decay_maturity - decay_t_;
        return d * d * g_;
    }

private:
    double a_, t_, decay_t_, g_, inverse_pt_;
    double base_, slope_;
};

// A zero-coupon price with a credit spread s added to its zero rate
// compounded m times a year over the y = T - t years to its payment:
// (P^(-1/(m y)) + s/m)^(-m y). A payment due now (y = 0) is left as it is.
double credit_spread_price(double price, double spread, double per_year, double years);

}  // namespace kedo::swap
