#include "swap/swap_bootstrap.h"

#include <cmath>
#include <limits>
#include <vector>

#include "swap/schedule.h"

namespace kedo::swap {

namespace {

constexpr double value_tolerance = 1e-6;
constexpr int max_values = 100;
constexpr double lowest_rate = -10.0;  // percent; a swap rate at or below it is not bootstrapped

// A cell read as a code of type Int: truncated toward zero, saturated to the
// type's range, 0 for a value that is not a number.
template <typename Int>
Int code_of(double x) {
    if (std::isnan(x)) return 0;
    const double t = std::trunc(x);
    if (t <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (t >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(t);
}

// The swap laid out on its schedule: the dates as one lookup takes them and
// the fixed coupon of each period per 1 of nominal.
struct SwapLegs {
    DateArray dates;
    std::vector<double> coupons;  // coupons[k] for the period ending at date k; coupons[0] = 0
};

bool lay_out(const SwapQuote& swap, const CurveReading& reading, SwapLegs& legs) {
    const CalendarDate start = serial_to_date(swap.start);
    const int16_t cpa = code_of<int16_t>(swap.frequency);
    CashFlowSchedule schedule;
    if (!build_schedule(schedule, start, start, serial_to_date(swap.maturity), start, swap.cycle, cpa, swap.rule,
                        reading.hol_rule, reading.hols, nullptr, nullptr, 0))
        return false;
    const std::size_t n = schedule.size();
    if (n < 2 || n > max_lookup_dates) return false;
    legs.dates.shape(n, 1);
    legs.coupons.assign(n, 0.0);
    CalendarDate previous = date_from_day_number(schedule[0].date);
    legs.dates[0] = serial_of_day_number(schedule[0].date);
    for (std::size_t k = 1; k < n; ++k) {
        const CalendarDate d = date_from_day_number(schedule[k].date);
        legs.dates[k] = serial_of_day_number(schedule[k].date);
        legs.coupons[k] =
            accrual(previous, d, swap.accrued_type, swap.rate / 100.0, 1.0, 0, 0.0, swap.equal_coupon, cpa);
        previous = d;
    }
    return true;
}

// The swap's value on the curve as it stands: DF(t_n) - DF(t_0) plus the
// coupons' present values. A curve of two rows is read log-linearly in its
// discount factors; a longer one as the request says. False when the lookup
// does not give a value per date.
bool swap_value(WorkingCurve& curve, const SwapLegs& legs, double spot, const CurveReading& reading, double& value) {
    Technique technique = log_linear_discount;
    CurveKind kind = curve_kind::discount_factors;
    if (curve.rows() != 2) {
        technique = reading.technique;
        kind = reading.kind;
        if (kind == curve_kind::zero_yields) fill_zero_yields(curve.array());
    }
    const NumArray* factors = lookup_discount_factors(legs.dates.get(), curve.array(), technique, kind, spot);
    if (!factors) return false;
    const std::size_t n = legs.dates.size();
    auto df = [&](std::size_t k) {
        return legs.dates.get()->values[k] - spot < days_before_spot_read ? 0.0 : factors->values[k];
    };
    double v = df(n - 1) - df(0);
    for (std::size_t k = 1; k < n; ++k) v += legs.coupons[k] * df(k);
    value = v;
    return true;
}

}  // namespace

SwapQuote swap_quote(const CurveView& list, std::size_t row, double shift) {
    SwapQuote q;
    q.maturity = list.at(row, 0);
    q.rate = list.at(row, 1) + shift;
    q.frequency = list.at(row, 2);
    q.start = list.at(row, 3);
    q.target = list.at(row, 4);
    q.equal_coupon = code_of<int32_t>(list.at(row, 5));
    q.rule = code_of<int16_t>(list.at(row, 6));
    q.accrued_type = code_of<int16_t>(list.at(row, 7));
    q.cycle = code_of<int16_t>(list.at(row, 8));
    return q;
}

BootstrapOutcome bootstrap_swap(WorkingCurve& curve, const SwapQuote& swap, double& spot,
                                const CurveReading& reading) {
    BootstrapOutcome out;
    if (curve.rows() == 0) {
        if (spot == no_spot_date) spot = swap.start;
        curve.push(spot, 1.0);
    }
    if (!(swap.rate > lowest_rate)) return out;
    SwapLegs legs;
    if (!lay_out(swap, reading, legs)) return out;
    if (!curve.room_for(1)) return out;

    const double m = swap.frequency < 1.0 ? 1.0 : swap.frequency;
    const double first_slope = 1.0 + swap.rate / (100.0 * m);
    double df = std::pow(first_slope, -m * (swap.maturity - spot) / 365.0);
    curve.push(swap.maturity, df);
    out.appended = true;
    const std::size_t row = curve.rows() - 1;

    double previous_error = 0.0;
    double previous_step = 0.0;
    while (out.values < max_values) {
        curve.set_df(row, df);
        double value = 0.0;
        if (!swap_value(curve, legs, spot, reading, value)) return out;
        ++out.values;
        const double error = value - swap.target;
        if (std::fabs(error) <= value_tolerance) {
            out.solved = true;
            return out;
        }
        if (!std::isfinite(error)) return out;
        double slope = first_slope;
        if (out.values > 1) {
            const double secant = (error - previous_error) / previous_step;
            if (secant != 0.0) slope = secant;
        }
        previous_error = error;
        previous_step = -error / slope;
        df += previous_step;
    }
    return out;
}

}  // namespace kedo::swap
