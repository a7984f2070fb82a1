/*
 * Values a swap on its real schedule. One shared step builds the schedule, reads a discount factor
 * for each of its dates in a single lookup and works out the coupon of each period; the par rate
 * and the annuity then differ only in how they sum these. The dates, factors and coupons share one
 * index, and a failure in any step makes the result 0.
 */
#include "swap/curve_query.h"

#include <cmath>

namespace kedo::swap {

namespace {

struct ExactReading {
    double spot = no_spot_date;
    std::vector<double> dates;
    std::vector<double> dfs;
    std::vector<double> coupons;  // coupons[k] for the period ending at date k
};

// The schedule of the terms read off the curve, with the coupon of rate 1
// on `nominal` for each period; false where the exact queries give 0.
bool read_exact(const ExactSwapTerms& t, const CurveView& curve, Technique technique, CurveKind kind, double nominal,
                ExactReading& out) {
    if (!curve.readable(kind)) return false;
    const CalendarDate from = serial_to_date(t.from);
    CashFlowSchedule schedule;
    if (!build_schedule(schedule, from, from, serial_to_date(t.to), from, t.cycle, t.frequency, t.rule, t.hol_rule,
                        t.hols, nullptr, nullptr, 0))
        return false;
    // Two dates make one period; the callers rely on this when they take size() - 1 as the last
    // index.
    if (schedule.size() < 2) return false;
    out.spot = curve_spot_date(curve.array());
    if (!schedule_discount_factors(schedule, curve, technique, kind, out.spot, out.dates, out.dfs)) return false;
    // Entry 0 stays 0 because no period ends at the first date.
    out.coupons.assign(schedule.size(), 0.0);
    for (std::size_t k = 1; k < schedule.size(); ++k)
        out.coupons[k] = accrual(date_from_day_number(schedule[k - 1].date), date_from_day_number(schedule[k].date),
                                 t.accrued_type, 1.0, nominal, 0, 0.0, t.equal_coupon, t.frequency);
    return true;
}

}  // namespace

double curve_rate(double from, double to, double basis_or_frequency, int query_code, const NumArray* curve,
                  Technique technique, CurveKind kind) {
    // Passing a CurveView selects the overload that takes rows, so this does not call itself; the
    // temporary lives until that call returns.
    return curve_rate(from, to, basis_or_frequency, query_code, CurveView(curve), technique, kind);
}

bool schedule_discount_factors(const CashFlowSchedule& schedule, const CurveView& curve, Technique technique,
                               CurveKind kind, double spot, std::vector<double>& dates, std::vector<double>& dfs) {
    const std::size_t n = schedule.size();
    if (n > max_lookup_dates) return false;
    DateArray lookup;
    lookup.shape(n, 1);
    dates.resize(n);
    for (std::size_t k = 0; k < n; ++k) dates[k] = lookup[k] = serial_of_day_number(schedule[k].date);
    const NumArray* values = lookup_discount_factors(lookup.get(), curve.array(), technique, kind, spot);
    if (!values) return false;
    // The values sit in the interpolation add-in's block, which its next call may overwrite, so
    // they are copied out here.
    dfs.assign(values->values, values->values + n);
    return true;
}

double exact_swap_rate(const ExactSwapTerms& terms, const NumArray* curve, Technique technique, CurveKind kind) {
    const CurveView view(curve);
    ExactReading r;
    if (!read_exact(terms, view, technique, kind, 1.0, r)) return 0.0;
    const std::size_t n = r.dates.size() - 1;
    double annuity = 0.0;
    // The lookup used here does not zero factors far before spot, so such dates are skipped in the
    // sum. With factors 1, 0.97 and 0.94 and coupons of 1, the annuity is 1.91 and the rate 0.06 /
    // 1.91, about 0.0314.
    for (std::size_t k = 1; k <= n; ++k)
        if (!before_reading(r.dates[k], r.spot)) annuity += r.coupons[k] * r.dfs[k];
    return annuity == 0.0 ? 0.0 : (r.dfs[0] - r.dfs[n]) / annuity;
}

double exact_annuity(const ExactSwapTerms& terms, const NumArray* curve, Technique technique, CurveKind kind,
                     double spread, double nominal) {
    const CurveView view(curve);
    ExactReading r;
    if (!read_exact(terms, view, technique, kind, nominal, r)) return 0.0;
    // A frequency of 0 or less has the spread compounded once a year, which also avoids a division
    // by zero.
    const double m = terms.frequency > 0 ? terms.frequency : 1.0;
    const bool spread_on = spread > -1.0 && spread != 0.0;
    double annuity = 0.0;
    for (std::size_t k = r.dates.size() - 1; k >= 1; --k) {
        if (before_reading(r.dates[k], r.spot)) continue;
        double df = r.dfs[k];
        if (spread_on) df = spread_discount_factor(df, spread, m, (r.spot - r.dates[k]) / 365.0);
        annuity += r.coupons[k] * df;
    }
    return annuity;
}

}  // namespace kedo::swap
