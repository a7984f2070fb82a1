#include "swap/bond_option.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/error_value.h"
#include "swap/exercise_schedule.h"
#include "swap/rate_tree.h"
#include "swap/swap_state.h"
#include "swap/tree_curve.h"

namespace kedo::swap {

namespace {

constexpr std::size_t table_columns = 8;
constexpr std::size_t table_rows = result_capacity / table_columns;
constexpr int most_leading_rows = 100;
constexpr int trailing_rows = 5;

double failure_value(TreeStatus status) { return status == TreeStatus::bad_input ? tree_input_failure : ERROR_VALUE; }

// The tree of a request; `show_prices` (for the table) tells the models
// that show Arrow-Debreu prices. A valuation needs no reach probabilities.
TreeStatus build_request(const TreeRequest& r, const SwapTreeCurve& curve, RateTree& tree, bool* show_prices) {
    const bool prices = r.model == 2 || r.model == 3;
    if (show_prices) *show_prices = prices;
    if (!(r.vol_today >= 0.0)) return TreeStatus::bad_input;
    const TreeSetup setup{tree_volatility(r.vol_today, curve.short_rate()),
                          r.mean_reversion,
                          r.dt,
                          r.steps,
                          r.model == 1 || r.model == 3,
                          show_prices != nullptr};
    return tree.build(setup, curve);
}

// One exercise: the payoff w (K - B) for class 0, w (B - K) for any other
// class; class 1551 adds the node value instead.
struct ExerciseTerms {
    double strike;
    int16_t option_class;
    double multiplier;
};

// Which levels are exercise levels, walked from the last level back.
class ExerciseLevels {
public:
    // Every level n >= first with (n - first) a multiple of `interval`.
    ExerciseLevels(ExerciseTerms terms, int first, int interval) : terms_(terms), first_(first), interval_(interval) {}
    // The rows (strike, time, class, multiplier) of a call/put schedule,
    // the last row current.
    ExerciseLevels(const NumArray* rows, double dt) : rows_(rows), walk_(rows->rows, dt) {}

    // The terms on level n at time t, or none (false). Call for n = N, N-1, ...
    bool at(int n, double t, ExerciseTerms& terms) {
        if (!rows_) {
            terms = terms_;
            return n >= first_ && (n - first_) % interval_ == 0;
        }
        const int row = walk_.at(t, [&](int r) { return value(r, 1); });
        if (row < 0) return false;
        terms = ExerciseTerms{value(row, 0), schedule_class(value(row, 2)), value(row, 3)};
        return true;
    }

private:
    double value(int row, std::size_t column) const {
        return rows_->values[static_cast<std::size_t>(row) * rows_->columns + column];
    }

    ExerciseTerms terms_{0.0, 0, 0.0};
    int first_ = 0, interval_ = 1;
    const NumArray* rows_ = nullptr;
    ScheduleWalk walk_{0, 0.0};
};

// Level n's node values into `current` from the next level's: the
// discounted expectation (0 on the last level) passed through `exercise`
// with the node's bond value.
template <class Exercise>
void level_values(const RateTree& tree, int n, const std::vector<double>& next, const double* bond,
                  std::vector<double>& current, Exercise exercise) {
    const int lo = tree.lowest(n), hi = tree.highest(n);
    if (n == tree.steps()) {
        for (int j = lo; j <= hi; ++j) current[j - lo] = exercise(0.0, bond ? bond[j - lo] : 0.0);
        return;
    }
    const int next_lo = tree.lowest(n + 1);
    const RateTree::Level here = tree.level(n);
    const double* children = next.data();
    for (int j = lo; j <= hi; ++j) {
        const Branch b = here.branch(j);
        const double* child = children + (j + b.k - next_lo);
        const double c = (b.up * child[1] + b.mid * child[0] + b.down * child[-1]) * here.discount(j);
        current[j - lo] = exercise(c, bond ? bond[j - lo] : 0.0);
    }
}

// The root value of the option: levels N down to 0, each node worth its
// discounted expected value (0 on level N), and on an exercise level the
// exercise rule against its bond value: class 1551 adds the bond value;
// otherwise the payoff X = w (K - B) for class 0, w (B - K) for any other,
// and the larger of X and continuation for w > 0, the smaller for w < 0.
double roll_back(const RateTree& tree, TreeBondPricer& pricer, ExerciseLevels levels) {
    const int steps = tree.steps();
    // The coupon prices of every exercise level, counted on a copy of the
    // schedule before any is worked out: a valuation beyond the budget is
    // refused, not started.
    ExerciseLevels counting = levels;
    std::size_t work = 0;
    for (int n = steps; n >= 0; --n) {
        ExerciseTerms x;
        if (!counting.at(n, tree.time(n), x)) continue;
        work += static_cast<std::size_t>(tree.width(n)) * pricer.cost(n);
        if (work > max_tree_work) return ERROR_VALUE;
    }
    std::vector<double> next, current, bond;
    for (int n = steps; n >= 0; --n) {
        const std::size_t width = static_cast<std::size_t>(tree.width(n));
        current.resize(width);
        ExerciseTerms x;
        const bool exercise = levels.at(n, tree.time(n), x);
        if (exercise) {
            bond.resize(width);
            if (!pricer.values(n, bond.data())) return ERROR_VALUE;
        }
        const double* b = exercise ? bond.data() : nullptr;
        const double w = x.multiplier;
        const double signed_strike = x.option_class == 0 ? w * x.strike : -w * x.strike;
        const double bond_weight = x.option_class == 0 ? -w : w;  // X = signed_strike + bond_weight B
        if (!exercise || (x.option_class != cms_class && !(w > 0.0) && !(w < 0.0))) {
            level_values(tree, n, next, nullptr, current, [](double c, double) { return c; });
        } else if (x.option_class == cms_class) {
            level_values(tree, n, next, b, current, [](double c, double value) { return c + value; });
        } else if (w > 0.0) {
            level_values(tree, n, next, b, current,
                         [&](double c, double value) { return std::max(signed_strike + bond_weight * value, c); });
        } else {
            level_values(tree, n, next, b, current,
                         [&](double c, double value) { return std::min(signed_strike + bond_weight * value, c); });
        }
        next.swap(current);
    }
    return finite_or_error(next[0]);
}

double option_value(const TreeRequest& request, ExerciseLevels& levels) {
    const SwapTreeCurve curve(request.curve, request.technique, request.kind);
    RateTree tree;
    const TreeStatus status = build_request(request, curve, tree, nullptr);
    if (status != TreeStatus::ok) return failure_value(status);
    TreeBondPricer pricer(tree, request.bond, curve);
    return roll_back(tree, pricer, levels);
}

NumArray* single_value(double v) {
    auto& block = swap_state().result_block;
    block[0] = v;
    block.shape(1, 1);
    return block.get();
}

}  // namespace

NumArray* term_tree_table(const TreeRequest& request, int16_t centre_row) {
    const SwapTreeCurve curve(request.curve, request.technique, request.kind);
    RateTree tree;
    bool show_prices = false;
    const TreeStatus status = build_request(request, curve, tree, &show_prices);
    if (status != TreeStatus::ok) return single_value(failure_value(status));
    const int last = tree.steps();
    const int lo = tree.lowest(last), hi = tree.highest(last);
    const int width = hi - lo + 1;
    // The j = 0 node lands on row `centre_row` (1-based) below hi + 1 nodes.
    int leading = centre_row - (hi + 1);
    if (leading < 0 || leading > most_leading_rows) leading = 0;
    if (static_cast<std::size_t>(leading + width) > table_rows) return single_value(ERROR_VALUE);
    std::vector<double> bond(static_cast<std::size_t>(width));
    TreeBondPricer pricer(tree, request.bond, curve);
    if (!pricer.values(last, bond.data())) return single_value(ERROR_VALUE);

    auto& block = swap_state().result_block;
    const std::size_t rows = std::min(table_rows, static_cast<std::size_t>(2 * leading + width + trailing_rows));
    std::fill(&block[0], &block[0] + rows * table_columns, 0.0);
    std::size_t r = static_cast<std::size_t>(leading);
    for (int j = hi; j >= lo; --j, ++r) {
        double* row = &block[r * table_columns];
        const Branch b = tree.branch(last, j);
        row[0] = tree.rate(last, j);
        row[1] = show_prices ? tree.last_price(j) : tree.last_reach(j);
        // Columns 2 to 6 are the moves to j + 2 ... j - 2.
        row[2 + (1 - b.k)] = b.up;
        row[3 + (1 - b.k)] = b.mid;
        row[4 + (1 - b.k)] = b.down;
        row[7] = bond[j - lo];
    }
    block.shape(rows, table_columns);
    return block.get();
}

double bond_option(double vol_today, double mean_reversion, int16_t steps, double strike, double time_to_exercise,
                   int16_t option_class, double exercise_intervals, const NumArray* curve, Technique technique,
                   CurveKind kind, const TreeBond& bond) {
    if (!(time_to_exercise > 0.0)) return 0.0;
    const int n = std::max<int>(steps, 1);
    const TreeRequest request{vol_today, mean_reversion, time_to_exercise / n, n, 0, curve, technique, kind, bond};
    int first = 0, interval = 1;  // American (and the swap-rate class): every level
    if (option_class != cms_class && !(exercise_intervals <= 0.0)) {
        if (exercise_intervals < time_to_exercise) {
            // Bermudan: every h levels back from expiry.
            interval = std::max(1, static_cast<int>(std::round(exercise_intervals / time_to_exercise * n)));
            first = n % interval;
        } else {
            first = interval = n;  // European
        }
    }
    ExerciseLevels levels(ExerciseTerms{strike, option_class, 1.0}, first, interval);
    return option_value(request, levels);
}

double variable_option(double vol_today, double mean_reversion, int16_t steps, const NumArray* call_put,
                       const NumArray* curve, Technique technique, CurveKind kind, const TreeBond& bond) {
    if (!bond.coupon || !call_put || call_put->columns < 4 || call_put->rows == 0) return 0.0;
    const std::size_t c = call_put->columns;
    for (std::size_t r = 1; r < call_put->rows; ++r)
        if (call_put->values[(r - 1) * c + 1] > call_put->values[r * c + 1]) return ERROR_VALUE;
    const double last_time = call_put->values[(call_put->rows - 1) * c + 1];
    if (!(last_time > 0.0)) return 0.0;
    const int n = std::max<int>(steps, 1);
    const TreeRequest request{vol_today, mean_reversion, last_time / n, n, 0, curve, technique, kind, bond};
    ExerciseLevels levels(call_put, request.dt);
    return option_value(request, levels);
}

double constant_maturity_swap(double vol_today, double mean_reversion, double swap_years, const NumArray* curve,
                              Technique technique, CurveKind kind, int16_t cpa, double years_to_mat,
                              const NumArray* credit_spread) {
    if (cpa == 0) return tree_input_failure;
    const double dt = 1.0 / cpa;
    if (swap_years < dt) return 0.0;
    const double resets = std::trunc(cpa * (swap_years - dt) + 0.0001);
    if (!(resets >= 0.0)) return tree_input_failure;
    if (resets > max_tree_steps) return ERROR_VALUE;
    const TreeBond swap{cpa, nullptr, years_to_mat, 0.0, bond_type::rolling_swap_coupon, credit_spread};
    const TreeRequest request{vol_today, mean_reversion, dt, static_cast<int>(resets), 0, curve, technique, kind, swap};
    ExerciseLevels levels(ExerciseTerms{0.0, cms_class, 1.0}, 0, 1);
    return option_value(request, levels);
}

}  // namespace kedo::swap
