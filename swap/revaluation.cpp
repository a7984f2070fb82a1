/*
 * Values one swap leg or one FRA off a zero curve, and turns a target value into a margin. A leg
 * is built in two independent stages that add to one sum: coupons from a generated schedule with a
 * discount factor per date, then premium and principal exchanges discounted at their own dates.
 * The margin calculation instead divides by an annuity obtained elsewhere. Unusable input gives 0
 * rather than an error.
 */
#include "swap/revaluation.h"

#include <cmath>
#include <vector>

#include "swap/schedule.h"

namespace kedo::swap {

namespace {

constexpr double margin_annuity_request = -999.0;  // fwd_reval asking for the annuity itself

// The day basis of a floating leg's forward rates.
double floating_basis(AccruedType type) {
    // Used only to annualise the forward rate. The coupon's own day count comes from accrual(),
    // which receives the accrued type itself.
    switch (type) {
        case accrued::actual_365:
        case accrued::actual_actual:
        case accrued::actual_actual_rounded:
        case accrued::actual_365_no_leap:
        case accrued::actual_actual_calendar: return 365.0;
        default: return 360.0;
    }
}

}  // namespace

double reval_swap_leg(const SwapLegTerms& t, const NumArray* curve, Technique technique, CurveKind kind) {
    const CurveView view(curve);
    if (!view.readable(kind)) return 0.0;
    const double spot = curve_spot_date(view.array());
    // Only the compounding of the spread falls back to once a year; the schedule and accrual()
    // still get the cpa as entered.
    const double m = t.cpa > 0 ? t.cpa : 1.0;
    const double value_day = std::trunc(t.value_date);
    // Compares whole days, so a time of day in either serial does not matter.
    auto after_value = [&](double date) {
        const double d = std::trunc(date);
        return d > value_day || (t.add_on_vd != 0 && d == value_day);
    };
    // Discounting with the spread: coupons only for a spread above -1,
    // principal and premium always (a spread of 0 leaves the factor).
    auto discounted = [&](double df, double date, bool coupon) {
        if (coupon && !(t.spread > -1.0)) return df;
        return spread_discount_factor(df, t.spread, m, (spot - date) / 365.0);
    };

    double pv = 0.0;
    CashFlowSchedule schedule;
    std::vector<double> dates;
    std::vector<double> dfs;
    if (build_schedule(schedule, serial_to_date(t.value_date), serial_to_date(t.effective),
                       serial_to_date(t.maturity), serial_to_date(t.first_coupon), t.cycle, t.cpa, t.rule,
                       t.hol_rule, t.hols[0], t.hols[1], t.hols[2], t.add_on_vd) &&
        schedule_discount_factors(schedule, view, technique, kind, spot, dates, dfs)) {
        const bool floating = t.equal_coupon < 0;
        const double basis = floating_basis(t.accrued_type);
        // Entry 0 only opens the first period, so coupons start at 1.
        for (std::size_t k = 1; k < dates.size(); ++k) {
            if (before_reading(dates[k], spot)) continue;
            double rate = t.coupon;
            // A known first fixing is used as entered, without multiplier or margin.
            if (floating && !(k == 1 && t.coupon != 0.0)) {
                const double period = dates[k] - dates[k - 1];
                // Simple forward rate over the period: factors 1.00 and 0.98 over 180 days on a
                // 360 basis give 0.020408 / 0.5 = 0.0408. Without a usable period or factor it is
                // 0, leaving just the margin.
                const double forward =
                    period > 0.0 && dfs[k] > 0.0 ? (dfs[k - 1] / dfs[k] - 1.0) / (period / basis) : 0.0;
                rate = t.multiplier * forward + t.margin;
            }
            const double c = accrual(date_from_day_number(schedule[k - 1].date), date_from_day_number(schedule[k].date),
                                     t.accrued_type, rate, t.nominal, t.rounding, t.tax, t.equal_coupon, t.cpa);
            pv += c * discounted(dfs[k], dates[k], true);
        }
    }
    auto flow = [&](double date, double amount) {
        pv += amount * discounted(discount_factor_at(date, view, technique, kind), date, false);
    };
    if (t.premium != 0.0 && after_value(t.premium_date)) flow(t.premium_date, t.premium);
    // Signs are those of the leg's receiver: the nominal goes out at the start and comes back at
    // maturity.
    if ((t.exchange & initial_exchange) && after_value(t.effective)) flow(t.effective, -t.nominal);
    if ((t.exchange & final_exchange) && after_value(t.maturity)) flow(t.maturity, t.nominal);
    return pv;
}

double reval_fra(double from, double to, double day_basis, const NumArray* curve, Technique technique,
                 CurveKind kind, double traded_rate, double nominal, int16_t type) {
    const CurveView view(curve);
    if (day_basis == 0.0 || !view.readable(kind)) return 0.0;
    double discount;
    switch (type) {
        case fra_type::undiscounted: discount = 1.0; break;
        case fra_type::discount_from_end: discount = discount_factor_at(to, view, technique, kind); break;
        case fra_type::discount_from_start: discount = discount_factor_at(from, view, technique, kind); break;
        default: return 0.0;
    }
    const double forward = curve_rate(from, to, day_basis, query::fra, curve, technique, kind);
    // Positive when the forward exceeds the traded rate: 0.05 against 0.04 over 90 days on
    // 1,000,000 and a 360 basis gives 2,500 before discounting.
    return discount * (forward - traded_rate) * (to - from) * nominal / day_basis;
}

double calc_margin(const ExactSwapTerms& terms, const NumArray* curve, Technique technique, CurveKind kind,
                   double spread, double fwd_reval) {
    const double annuity = exact_annuity(terms, curve, technique, kind, spread, 100.0);
    // Tested before the zero check, so a request for the annuity returns it even when it is 0. A
    // real target of -999 cannot be expressed.
    if (fwd_reval == margin_annuity_request) return annuity;
    return annuity == 0.0 ? 0.0 : fwd_reval / annuity;
}

}  // namespace kedo::swap
