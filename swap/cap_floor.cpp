/*
 * Prices a cap, floor or collar as a strip of options on forward rates and totals the figures.
 * cap_floor_table checks the terms, builds the coupon schedule, reads a discount factor for its
 * dates and turns neighbouring factors into one forward rate per period, which period_figures
 * prices. Rows go straight into the result block shared through swap_state, so nothing called
 * inside the loop may write to that block.
 */
#include "swap/cap_floor.h"

#include <cmath>
#include <vector>

#include "frame/error_value.h"
#include "swap/curve_query.h"
#include "swap/option_calls.h"
#include "swap/rate_vol.h"
#include "swap/schedule.h"
#include "swap/swap_state.h"

namespace kedo::swap {

namespace {

constexpr std::size_t columns = 8;
constexpr double days_per_year = 365.0;
constexpr double trading_days = 252.0;

// The figures of one period's option as the row shows them, before the
// scaling by tau DF(end): value, rate sensitivity, gamma, time decay, vega.
struct PeriodFigures {
    double v[5];
};

// Slot by slot, the error value wins.
double difference(double x, double y) { return is_error(x) || is_error(y) ? ERROR_VALUE : x - y; }

PeriodFigures period_figures(const CapFloorTerms& t, int16_t type, double forward, double vol, double fixing,
                             double end_df) {
    // The leg that a type does not use is never priced and stays at zero; a collar prices both.
    double cap[option_result::count] = {}, floor[option_result::count] = {}, f[option_result::count];
    if (type != cap_type::floor) forward_option_figures(forward, t.upper, vol, fixing, call_class, cap);
    if (type != cap_type::cap) forward_option_figures(forward, t.lower, vol, fixing, put_class, floor);
    for (std::size_t i = 0; i < option_result::count; ++i)
        f[i] = type == cap_type::cap ? cap[i] : type == cap_type::floor ? floor[i] : difference(cap[i], floor[i]);
    // Annual periods carry one more year of discounting in the rate
    // sensitivity; the time decay loses the carry of the period's discount.
    const double whole_years = t.frequency == 1 ? 1.0 : 0.0;
    const double price = f[option_result::price];
    // An error value must not enter arithmetic, so an error in the figure or in the price that
    // corrects it becomes the result.
    auto derived = [&](double figure, double minus) {
        return is_error(figure) || is_error(price) ? ERROR_VALUE : figure - minus;
    };
    // Example: an annual strip fixing in 0.5 years takes 1.5 times the price off delta. With an
    // end factor of 0.98, ln(1 / 0.98) = 0.0202 times the price, over 0.5 x 252 = 126, comes off
    // theta2.
    return PeriodFigures{{price, derived(f[option_result::delta], (whole_years + fixing) * price),
                          f[option_result::gamma],
                          derived(f[option_result::theta2], std::log(1.0 / end_df) * price / (fixing * trading_days)),
                          f[option_result::kappa]}};
}

}  // namespace

NumArray* cap_floor_table(const CapFloorTerms& t) {
    int16_t type = t.type;
    int16_t cycle = cycle::backward_from_maturity;
    // Type 5 becomes 2, a collar, on the forward cycle.
    if (type >= cap_type::forward_schedule && type <= cap_type::forward_schedule + cap_type::collar) {
        type -= cap_type::forward_schedule;
        cycle = cycle::forward_from_effective;
    }
    const CurveView view(t.curve);
    // Tested after the decoding, so types below 0 or above 5 end here. The negated comparison also
    // refuses a NaN basis.
    if (!(t.day_basis > 0.0) || !view.readable(t.kind) || type < cap_type::cap || type > cap_type::collar ||
        t.frequency <= 0)
        return finish_result(0, columns);
    const double spot = curve_spot_date(view.array());
    const CalendarDate from = serial_to_date(t.from);
    CashFlowSchedule schedule;
    if (!build_schedule(schedule, serial_to_date(spot), from, serial_to_date(t.to), from, cycle, t.frequency, t.rule,
                        weekend_sat_sun, nullptr, nullptr, nullptr, 0) ||
        schedule.size() < 2 || schedule.size() > max_cap_dates)
        return finish_result(0, columns);
    std::vector<double> dates, dfs;
    if (!schedule_discount_factors(schedule, view, t.technique, t.kind, spot, dates, dfs))
        return finish_result(0, columns);
    const std::size_t n = dates.size();
    // A zero factor makes the end_df test below skip the period that ends on such a date.
    for (std::size_t i = 0; i < n; ++i)
        if (before_reading(dates[i], spot)) dfs[i] = 0.0;

    auto& block = swap_state().result_block;
    double totals[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        double* row = &block[i * columns];
        for (std::size_t c = 0; c < columns; ++c) row[c] = 0.0;
        row[0] = dates[i];
        row[7] = dfs[i];
        if (i + 1 == n) continue;
        const double tau = (dates[i + 1] - dates[i]) / t.day_basis;
        const double end_df = dfs[i + 1];
        const double fixing = (dates[i] - spot) / days_per_year;
        // These three are divisors below, and end_df also goes into a logarithm. A skipped period
        // keeps the zeros set above.
        if (!(tau > 0.0) || !(end_df > 0.0) || !(fixing > 0.0)) continue;
        // Factors 0.99 and 0.98 over tau 0.25 give (1.010204 - 1) / 0.25, about 4.08%.
        const double forward = (dfs[i] / end_df - 1.0) / tau;
        const double vol = t.mean_reversion != 0.0 ? rate_volatility(t.volatility, t.mean_reversion, fixing, tau, 0,
                                                                     0.0, t.curve, t.technique, t.kind)
                                                   : t.volatility;
        const PeriodFigures f = period_figures(t, type, forward, vol, fixing, end_df);
        row[1] = forward;
        for (std::size_t k = 0; k < 5; ++k) {
            const double v = is_error(f.v[k]) ? ERROR_VALUE : f.v[k] * tau * end_df;
            row[2 + k] = v;
            // Once a column's total is the error value it stays so, while the other columns go on
            // summing.
            totals[k] = is_error(v) || is_error(totals[k]) ? ERROR_VALUE : totals[k] + v;
        }
    }
    double* last = &block[n * columns];
    for (std::size_t c = 0; c < columns; ++c) last[c] = 0.0;
    for (std::size_t k = 0; k < 5; ++k) last[2 + k] = totals[k];
    return finish_result(n + 1, columns);
}

}  // namespace kedo::swap
