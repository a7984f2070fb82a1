// Options on bonds and swap rates rolled back through the rate tree:
// European, Bermudan and American options, options with a schedule of
// strikes and dates, constant-maturity-swap values, and the table of the
// tree's last level.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "swap/currency_array.h"
#include "swap/tree_bond.h"

namespace kedo::swap {

// Returned (or held in the 1 x 1 table) for a time step, step count or
// volatility that no tree has. ERROR_VALUE stands for a tree that could not
// be built or valued: its curve unreadable, too many nodes, an unordered
// call/put schedule.
inline constexpr double tree_input_failure = 99999999.9;

// The option class that marks a constant-maturity-swap valuation: every
// level adds its node values to the rolled-back value.
inline constexpr int16_t cms_class = 1551;

// The most coupon prices one valuation may work out over its nodes.
inline constexpr std::size_t max_tree_work = std::size_t{1} << 28;

// Tree models: 0 exact and 1 first-order discretisation; 2 and 3 the same,
// with Arrow-Debreu prices in the table in place of reach probabilities.
struct TreeRequest {
    double vol_today;  // proportional short-rate volatility
    double mean_reversion;
    double dt;
    int steps;
    int16_t model;
    const NumArray* curve;  // a CurrencyArray, its storage key, or a 1 x 1 constant rate
    Technique technique;
    CurveKind kind;
    TreeBond bond;
};

// The 8-column table of the last level, one row per node from the highest
// j down: rate, reach probability (Arrow-Debreu price for models 2 and 3),
// the probabilities of moving to j + 2 ... j - 2, the bond value. Zero rows
// before it put the j = 0 node on row `centre_row` (none when that needs more
// than 100), and as many zero rows plus 5 follow, within 5000 values. The
// result block, not padded to 120 rows; a 1 x 1 failure value in its place.
NumArray* term_tree_table(const TreeRequest& request, int16_t centre_row);

// An option on the bond with strike K expiring in `time_to_exercise` years
// on `steps` steps: American when exercise_intervals <= 0, Bermudan every
// exercise_intervals years (counted back from expiry) when that is shorter
// than the expiry, else European. Class 0 is a put (K - B), any other class
// a call (B - K). 0 when the expiry is not positive.
double bond_option(double vol_today, double mean_reversion, int16_t steps, double strike, double time_to_exercise,
                   int16_t option_class, double exercise_intervals, const NumArray* curve, Technique technique,
                   CurveKind kind, const TreeBond& bond);

// An option exercisable on the rows of `call_put`: (strike, time in years,
// class, multiplier w), ascending in time; each row is exercisable at the
// level within half a step of its time, a positive w taking the larger and
// a negative w the smaller of exercise and continuation. 0 without a coupon
// array, with fewer than 4 columns or no rows, or a last time not positive;
// ERROR_VALUE for times out of order.
double variable_option(double vol_today, double mean_reversion, int16_t steps, const NumArray* call_put,
                       const NumArray* curve, Technique technique, CurveKind kind, const TreeBond& bond);

// The present value per 100 of paying, at every reset 1 / CPA apart from
// today until swap_years, the rate of a swap of years_to_mat then starting,
// one period after the reset. 0 when swap_years is less than one period.
double constant_maturity_swap(double vol_today, double mean_reversion, double swap_years, const NumArray* curve,
                              Technique technique, CurveKind kind, int16_t cpa, double years_to_mat,
                              const NumArray* credit_spread);

}  // namespace kedo::swap
