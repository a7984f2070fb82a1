#include "convertible/convertible_tree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "convertible/share_option.h"
#include "convertible/share_samples.h"
#include "swap/exercise_schedule.h"
#include "swap/rate_tree.h"
#include "swap/tree_bond.h"
#include "swap/value_at_time.h"
#include "swap/zero_tree_curve.h"

namespace kedo::convertible {

namespace {

// Below this absolute rate volatility the share price takes nothing from the
// rate at the node.
constexpr double least_rate_sigma = 1e-7;
constexpr double least_option_years = 0.00001;
constexpr int16_t extra_floor_call = 2;

// What one level of the roll back needs to know before it starts.
struct LevelPlan {
    int row = -1;            // the active call/put row, or -1
    double price = 0.0;      // conversion price over the level's window, 0 without conversion
    double ratio = 0.0;      // redemption / price
    int sample_steps = 0;    // binomial steps of the share samples, 0 for the node's price alone
    bool evaluated = false;  // conversion possible, a row active, or the root
};

// The levels N ... 0 (index N - n) and what they cost; false when the run
// would cost more than a run may.
bool plan_levels(const ConvertibleTerms& terms, const swap::RateTree& tree, swap::TreeBondPricer& pricer,
                 bool with_shares, std::vector<LevelPlan>& plans) {
    const int steps = tree.steps();
    const double dt = tree.dt();
    plans.assign(static_cast<std::size_t>(steps) + 1, LevelPlan{});
    swap::ScheduleWalk walk(terms.rows.size(), dt);
    std::size_t samples = 0, coupons = 0;
    for (int n = steps; n >= 0; --n) {
        LevelPlan& p = plans[static_cast<std::size_t>(steps - n)];
        const double t = tree.time(n);
        p.row = walk.at(t, [&](int r) { return terms.rows[static_cast<std::size_t>(r)].time; });
        if (with_shares) {
            p.price = terms.conversion.price(t - dt / 2.0, t + dt / 2.0);
            p.ratio = p.price > 0.0 ? terms.bond.redemption / p.price : 0.0;
            if (!std::isfinite(p.ratio)) p.ratio = 0.0;
            if (p.ratio == 0.0) p.price = 0.0;
        }
        p.evaluated = p.ratio > 0.0 || p.row >= 0 || n == 0;
        if (!p.evaluated) continue;
        int count = 1;
        if (with_shares && p.row >= 0 && n > 0) {
            const CallPutRow& row = terms.rows[static_cast<std::size_t>(p.row)];
            p.sample_steps = sample_steps(steps, row.trigger > 0.0);
            count = sample_count(terms.share_volatility(t), row.time, p.sample_steps);
        }
        const std::size_t width = static_cast<std::size_t>(tree.width(n));
        samples += width * static_cast<std::size_t>(count);
        coupons += width * pricer.cost(n);
        if (samples > max_sample_work || coupons > max_coupon_work) return false;
    }
    return true;
}

// P(0, t) at one time off the tree's curve; 0 when it cannot be read.
double curve_factor_at(const swap::TreeCurve& curve, double t) {
    double p = 0.0;
    return curve.discount_factors(&t, 1, &p) ? p : 0.0;
}

}  // namespace

TreeFigures convertible_tree(const ConvertibleTerms& terms, int steps, bool with_shares) {
    TreeFigures out;
    const double maturity = terms.years;
    const swap::ZeroTreeCurve curve(terms.curve, terms.technique, terms.curve_kind);
    swap::RateTree tree;
    const swap::TreeSetup setup{swap::tree_volatility(terms.vol_today, curve.short_rate()),
                                terms.mean_reversion,
                                maturity / steps,
                                steps,
                                false,
                                false};
    if (tree.build(setup, curve) != swap::TreeStatus::ok) return out;
    swap::TreeBondPricer pricer(tree, terms.bond, curve);
    std::vector<LevelPlan> plans;
    if (!plan_levels(terms, tree, pricer, with_shares, plans)) return out;

    const double p_maturity = tree.curve_factor(steps);
    const double root_rate = tree.rate(0, 0);
    const double sigma = tree.sigma();
    const LevelPlan& last = plans.front();
    const double ratio_maturity = last.ratio, price_maturity = last.price;

    // The European conversion option to maturity, at today's share price
    // less every dividend before maturity.
    double conversion_option = 0.0;
    if (ratio_maturity > 0.0) {
        const double call =
            share_call(-std::log(p_maturity) / maturity, terms.share_price - terms.dividends_between(0.0, maturity),
                       price_maturity, terms.share_volatility(0.0), maturity, terms.div_yield);
        conversion_option = is_error(call) ? ERROR_VALUE : ratio_maturity * call;
    }

    std::vector<double> next, current, bond;
    std::vector<ShareSample> samples;
    std::vector<double> options;  // the conversion option of each sample
    double root_bond = 0.0;
    for (int n = steps; n >= 0; --n) {
        const LevelPlan& plan = plans[static_cast<std::size_t>(steps - n)];
        const int lo = tree.lowest(n), hi = tree.highest(n);
        const std::size_t width = static_cast<std::size_t>(hi - lo + 1);
        current.resize(width);
        const swap::RateTree::Level here = tree.level(n);
        const int next_lo = n < steps ? tree.lowest(n + 1) : 0;
        // The discounted expectation of the children (0 on the last level).
        auto continuation = [&](int j) {
            if (n == steps) return 0.0;
            const swap::Branch b = here.branch(j);
            const double* child = next.data() + (j + b.k - next_lo);
            return (b.up * child[1] + b.mid * child[0] + b.down * child[-1]) * here.discount(j);
        };
        if (!plan.evaluated) {
            for (int j = lo; j <= hi; ++j) current[static_cast<std::size_t>(j - lo)] = continuation(j);
            next.swap(current);
            continue;
        }

        bond.resize(width);
        double accrued = 0.0;
        if (!pricer.values(n, bond.data(), &accrued)) return out;
        if (n == 0) root_bond = bond[0];
        const double t = tree.time(n);
        const CallPutRow* row = plan.row >= 0 ? &terms.rows[static_cast<std::size_t>(plan.row)] : nullptr;
        // The share is looked at on the row's own date.
        const double tx = row ? row->time : t;
        const double p_tx = row ? curve_factor_at(curve, tx) : tree.curve_factor(n);
        const double forward =
            (terms.share_price - terms.dividends_between(0.0, tx)) / p_tx * std::exp(-terms.div_yield * tx);
        const double dividends_after = terms.dividends_between(tx, maturity) / p_tx;
        const double share_vol = terms.share_volatility(t);
        // The forward rate to maturity; on the last level there is no time
        // left to take it over, and the conversion call is worth its payoff.
        const double hold_rate = n == steps ? 0.0 : std::log(tree.curve_factor(n) / p_maturity) / (maturity - t);
        const double hold_years = std::max(maturity - tx, least_option_years);
        const double ratio = plan.ratio;
        if (plan.sample_steps > 0) {
            binomial_samples(share_vol, tx, plan.sample_steps, samples);
        } else {
            samples.assign(1, ShareSample{1.0, 1.0});
        }

        // The conversion option of each sample depends on the node only
        // through its share price: nodes of one price (all of a level's
        // without a correlation to the rate) share one set.
        options.resize(samples.size());
        double options_share = std::nan("");
        for (int j = lo; j <= hi; ++j) {
            const std::size_t x = static_cast<std::size_t>(j - lo);
            const double c = continuation(j);
            const double rate = tree.rate(n, j);
            const double b = bond[x];
            double node_share = 0.0;
            if (with_shares) {
                node_share = forward;
                if (sigma > least_rate_sigma)
                    node_share *=
                        std::exp((root_rate - rate) / sigma * swap::value_at_time(terms.bond_corr, rate) * share_vol);
            }
            if (!(node_share == options_share)) {
                options_share = node_share;
                for (std::size_t k = 0; k < samples.size(); ++k) {
                    const double s = node_share * samples[k].factor;
                    options[k] =
                        ratio_maturity > 0.0
                            ? ratio_maturity * share_call_or_zero(hold_rate, s - dividends_after, price_maturity,
                                                                  share_vol, hold_years, terms.div_yield)
                            : 0.0;
                }
            }
            double value = 0.0;
            for (std::size_t k = 0; k < samples.size(); ++k) {
                const ShareSample& sample = samples[k];
                const double s = node_share * sample.factor;
                // H: the straight bond and the European conversion option.
                const double hold = b + options[k];
                const double converted = s * ratio;
                double v = c;
                if (row) {
                    double paid = row->price;
                    // A call leaves the holder the notice period to convert in.
                    if (!row->put() && ratio > 0.0)
                        paid += ratio * share_call_or_zero(rate, s - dividends_after, row->price / ratio, share_vol,
                                                           terms.notice_years, terms.div_yield);
                    const double exercised = paid - hold;
                    if (row->put()) {
                        v = std::max(exercised, c);
                    } else {
                        // A soft call waits for the conversion value to reach
                        // its trigger; a row without one has none to wait for.
                        const bool below_trigger = row->trigger > 0.0 && converted < row->trigger;
                        v = c <= exercised || below_trigger ? c : exercised;
                        if (row->option_class == extra_floor_call && !below_trigger) v = std::max(v, exercised);
                    }
                }
                if (ratio > 0.0) v = std::max(v, converted - accrued - hold);
                value += sample.weight * v;
            }
            current[x] = value;
        }
        next.swap(current);
    }

    out.ok = true;
    out.root = finite_or_error(next[0]);
    out.straight_bond = finite_or_error(root_bond);
    out.conversion_option = finite_or_error(conversion_option);
    out.ratio_now = plans.back().ratio;
    out.ratio_at_maturity = ratio_maturity;
    const swap::CouponLayout layout = swap::coupon_layout(terms.bond, 0.0);
    const double first_time = terms.bond.cpa > 0 && layout.count > 0
                                  ? maturity - static_cast<double>(layout.count - 1) / terms.bond.cpa
                                  : maturity;
    out.first_coupon = swap::value_at_time(terms.bond.coupon, first_time);
    return out;
}

}  // namespace kedo::convertible
