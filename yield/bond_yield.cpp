#include "yield/bond_yield.h"

#include <cmath>
#include <vector>

#include "swap/calendar.h"
#include "swap/day_count.h"

namespace kedo::yield {

namespace {

using swap::CalendarDate;

constexpr double days_per_year = 365.0;
constexpr int max_coupons = 12 * 200;  // two hundred years of monthly coupons
constexpr int max_iterations = 200;

// The cash flows still to come: amount and time in years.
struct CashFlows {
    std::vector<double> amount, time;
};

// Coupon date k periods before the maturity, on the maturity's day of the
// month (clamped to the month's length).
double coupon_date(const CalendarDate& maturity, int k, int16_t cpa) {
    CalendarDate d;
    if (!swap::jump_coupons(maturity, -k, cpa, swap::bdr::unadjusted, 0, nullptr, nullptr, nullptr, d)) return 0.0;
    return swap::date_to_serial(d);
}

// The schedule seen from the value date, the accrued interest and the cash
// flows; false for terms that no bond has.
bool lay_out(const YieldBond& b, BondFigures& out, CashFlows& flows) {
    if (!std::isfinite(b.value_date) || !std::isfinite(b.maturity) || !std::isfinite(b.coupon) ||
        !std::isfinite(b.redemption))
        return false;
    const CalendarDate value = swap::serial_to_date(b.value_date);
    const CalendarDate maturity = swap::serial_to_date(b.maturity);
    if (value.is_null() || maturity.is_null()) return false;
    const double v = std::trunc(b.value_date), m = std::trunc(b.maturity);
    if (!(m > v) || !(b.redemption > 0.0) || !(b.coupon >= 0.0) || b.cpa < 0 || b.cpa > 12 ||
        (b.cpa > 0 && 12 % b.cpa != 0))
        return false;
    out.years = (m - v) / days_per_year;
    if (b.cpa == 0) {
        out.next_coupon = m;
        out.coupons = 1;
        flows.amount = {b.redemption};
        flows.time = {out.years};
        return true;
    }
    // Count back from the maturity to the first coupon date on or before
    // the value date.
    int k = 0;
    double next = m, previous = m;
    for (;;) {
        previous = coupon_date(maturity, k + 1, b.cpa);
        if (previous == 0.0) return false;
        if (previous <= v) break;
        next = previous;
        if (++k >= max_coupons) return false;
    }
    const int n = k + 1;  // payments at next, ..., maturity
    out.previous_coupon = previous;
    out.next_coupon = next;
    out.coupons = n;
    // The part of the current period still to run, by actual days.
    const double w = (next - v) / (next - previous);
    const double per_coupon = b.coupon / b.cpa;
    flows.amount.assign(static_cast<std::size_t>(n), per_coupon);
    flows.amount.back() += b.redemption;
    flows.time.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) flows.time[static_cast<std::size_t>(i)] = (w + i) / b.cpa;
    // Actual/actual accrues by coupon periods on the schedule's own grid.
    const bool by_periods =
        b.accrued_type == swap::accrued::actual_actual || b.accrued_type == swap::accrued::actual_actual_rounded;
    const CalendarDate from = swap::serial_to_date(previous);
    out.accrued = swap::accrual(from, value, b.accrued_type, b.coupon, 1.0, 0, 0.0,
                                by_periods ? static_cast<int32_t>(next) : 0, b.cpa);
    out.accrued_days = swap::day_count(from, value, b.accrued_type);
    return true;
}

// Present value of the flows at the yield, and its derivative by the yield.
double present_value(const CashFlows& f, double yield, double* slope = nullptr) {
    const double log_growth = std::log1p(yield);
    double pv = 0.0, d = 0.0;
    for (std::size_t i = 0; i < f.amount.size(); ++i) {
        const double x = f.amount[i] * std::exp(-f.time[i] * log_growth);
        pv += x;
        d -= f.time[i] * x;
    }
    if (slope) *slope = d / (1.0 + yield);
    return pv;
}

// The yield at which the flows are worth `target`: the value falls as the
// yield rises, so a bracket is widened upward and then narrowed by Newton
// steps that fall back to halving when they leave it.
bool solve_yield(const CashFlows& f, double target, double& yield) {
    double lo = -0.999, hi = 1.0;
    if (!(present_value(f, lo) >= target)) return false;
    while (present_value(f, hi) > target) {
        lo = hi;
        hi *= 4.0;
        if (hi > 1e9) return false;
    }
    double y = 0.5 * (lo + hi);
    for (int i = 0; i < max_iterations; ++i) {
        double slope = 0.0;
        const double pv = present_value(f, y, &slope) - target;
        if (pv == 0.0) break;
        if (pv > 0.0)
            lo = y;
        else
            hi = y;
        double next = slope < 0.0 ? y - pv / slope : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        if (std::fabs(next - y) <= 1e-15 * (1.0 + std::fabs(y))) {
            y = next;
            break;
        }
        y = next;
    }
    yield = y;
    return std::isfinite(y);
}

}  // namespace

YieldStatus price_at_yield(const YieldBond& bond, double yield, BondFigures& out) {
    out = BondFigures{};
    CashFlows flows;
    if (!lay_out(bond, out, flows)) return YieldStatus::bad_bond;
    if (!(yield > -1.0) || !std::isfinite(yield)) return YieldStatus::no_yield;
    out.yield = yield;
    out.dirty = present_value(flows, yield);
    out.clean = out.dirty - out.accrued;
    return std::isfinite(out.dirty) ? YieldStatus::ok : YieldStatus::no_yield;
}

YieldStatus yield_of_price(const YieldBond& bond, double clean_price, BondFigures& out) {
    out = BondFigures{};
    CashFlows flows;
    if (!lay_out(bond, out, flows)) return YieldStatus::bad_bond;
    out.clean = clean_price;
    out.dirty = clean_price + out.accrued;
    if (!(out.dirty > 0.0) || !std::isfinite(out.dirty)) return YieldStatus::no_yield;
    return solve_yield(flows, out.dirty, out.yield) ? YieldStatus::ok : YieldStatus::no_yield;
}

}  // namespace kedo::yield
