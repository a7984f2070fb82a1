#include "swap/cash_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "swap/swap_state.h"

namespace kedo::swap {

namespace {

constexpr double strict_step = 0.00001;  // equal dates are moved this far apart
constexpr double simple_days = 370.0;    // spans up to this accrue simple interest only

struct Instrument {
    double start;
    double end;
    double quote;  // shift included
};

// The instruments of the curve points in row order: rows with a 0 date are
// blank and rows that start where they end are ignored.
std::vector<Instrument> instruments_of(const NumArray* points, const NumArray* shifts) {
    std::vector<Instrument> list;
    for (std::size_t r = 0; r < points->rows; ++r) {
        const double* row = points->values + r * 3;
        const double a = std::trunc(row[0]);
        const double b = std::trunc(row[1]);
        if (a == 0.0 || b == 0.0 || a == b) continue;
        list.push_back(Instrument{a, b, row[2] + input_shift(shifts, r)});
    }
    return list;
}

class CashBuild {
public:
    CashBuild(WorkingCurve& curve, double spot, double basis, RateType type)
        : curve_(curve), s_(spot), basis_(basis), type_(type) {}

    double roll(double value, double days, double quote) const {
        return roll_discount_factor(value, days, quote, basis_, type_);
    }

    // The rows that start the curve from the first instruments; returns how
    // many instruments they consumed.
    std::size_t start_rows(const std::vector<Instrument>& list, double stub) {
        const Instrument& f = list[0];
        const double a = f.start, b = f.end, q = f.quote;
        if (a >= s_ || b == s_ || stub != 0.0) {
            curve_.push(s_, 1.0);
            if (a != s_ && stub != 0.0) curve_.push(a, stub);
            return 0;
        }
        if (s_ < b) {  // began before spot, ends after it: its rate carried back to its start
            curve_.push(s_, 1.0);
            curve_.push(a, roll(1.0, a - s_, q));
            return 0;
        }
        // Wholly before spot.
        if (list.size() == 1 || list[1].start >= s_) {
            const double df_b = roll(1.0, b - s_, q);
            curve_.push(a, roll(df_b, a - b, q));
            curve_.push(b, df_b);
            curve_.push(s_, 1.0);
            return 1;
        }
        // The next instrument also starts before spot: it links this one to spot.
        const Instrument& g = list[1];
        const double a2 = g.start, b2 = g.end, q2 = g.quote;
        double df_a2;
        double df_b;
        if (b == a2) {
            df_b = roll(1.0, b - s_, q2);
            df_a2 = df_b;
        } else {
            df_a2 = roll(1.0, a2 - s_, q2);
            df_b = roll(df_a2, b - a2, q);
        }
        curve_.push(a, roll(df_b, a - b, q));
        curve_.push(b, df_b);
        if (b != a2) curve_.push(a2, df_a2);
        if (b2 < s_) {
            curve_.push(b2, roll(df_a2, b2 - a2, q2));
            curve_.push(s_, 1.0);
        } else {
            curve_.push(s_, 1.0);
            if (b2 > s_) curve_.push(b2, roll(df_a2, b2 - a2, q2));
        }
        return 2;
    }

    // One instrument after the start rows; false when the build must fail.
    bool place(const Instrument& x) {
        const double a = x.start, b = x.end, q = x.quote;
        if (a == s_) return add(b, roll(1.0, b - a, q));
        sort_curve_rows(curve_.array());
        for (std::size_t r = curve_.rows(); r-- > 0;) {
            if (curve_.date(r) == a) return add(b, roll(curve_.df(r), b - a, q));
            if (curve_.date(r) == b) return add(a, roll(curve_.df(r), a - b, q));
        }
        // Neither date on the curve: the one nearer to a curve date is
        // interpolated, the other rolled from it.
        if (!curve_.room_for(2)) return false;
        const bool take_a = nearest_distance(a) < nearest_distance(b);
        const double x0 = take_a ? a : b;
        const double x1 = take_a ? b : a;
        double df0 = 0.0;
        if (!interpolate(x0, df0)) return false;
        curve_.push(x0, df0);
        curve_.push(x1, roll(df0, x1 - x0, q));
        return true;
    }

    // Orders the rows, moves equal dates apart and fills the yields; false
    // when a date or factor is not a finite number.
    bool finish() {
        NumArray* t = curve_.array();
        sort_curve_rows(t);
        for (std::size_t r = 1; r < curve_.rows(); ++r)
            if (curve_.date(r) <= curve_.date(r - 1) + strict_step) curve_.set_date(r, curve_.date(r - 1) + strict_step);
        for (std::size_t r = 0; r < curve_.rows(); ++r)
            if (!std::isfinite(curve_.date(r)) || !std::isfinite(curve_.df(r))) return false;
        fill_zero_yields(t);
        return true;
    }

private:
    bool add(double date, double df) {
        if (!curve_.room_for(1)) return false;
        curve_.push(date, df);
        return true;
    }

    // Days from x to the nearest curve date on either side (the rows are
    // sorted); infinity for a side without dates.
    double nearest_distance(double x) const {
        const std::size_t n = curve_.rows();
        std::size_t lo = 0, hi = n;  // first row with a date at or above x
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (curve_.date(mid) < x) lo = mid + 1;
            else hi = mid;
        }
        double d = std::numeric_limits<double>::infinity();
        if (lo < n) d = curve_.date(lo) - x;
        if (lo > 0) d = std::min(d, x - curve_.date(lo - 1));
        return d;
    }

    // Log-linear in the discount factor between the rows around x, or along
    // the first or last two rows outside the curve. False for a bracket of
    // zero length (which a curve of one row has).
    bool interpolate(double x, double& df) const {
        const std::size_t n = curve_.rows();
        if (n < 2) return false;
        std::size_t hi;
        if (x < curve_.date(0)) {
            hi = 1;
        } else if (x > curve_.date(n - 1)) {
            hi = n - 1;
        } else {
            hi = 1;
            while (hi < n - 1 && curve_.date(hi) <= x) ++hi;
        }
        const std::size_t lo = hi - 1;
        const double span = curve_.date(hi) - curve_.date(lo);
        if (span == 0.0) return false;
        const double w = (curve_.date(hi) - x) / span;
        df = std::pow(curve_.df(hi), 1.0 - w) * std::pow(curve_.df(lo), w);
        return true;
    }

    WorkingCurve& curve_;
    double s_;
    double basis_;
    RateType type_;
};

}  // namespace

double roll_discount_factor(double value, double days, double quote, double day_basis, RateType type) {
    switch (type) {
        case rate_type::money_market:
        case rate_type::futures_price: {
            if (days == 0.0 || day_basis < 1.0) return value;
            const double r = (type == rate_type::futures_price ? 100.0 - quote : quote) / 100.0;
            const double span = std::fabs(days);
            double growth;
            if (span <= simple_days) {
                growth = 1.0 + r * span / day_basis;
            } else {
                const double y = span / 365.0;
                const double n = std::trunc(y);
                growth = std::pow(1.0 + r * 365.0 / day_basis, n) * (1.0 + r * (y - n) * 365.0 / day_basis);
            }
            if (days < 0.0) return value * growth;
            return growth == 0.0 ? 0.0 : value / growth;
        }
        case rate_type::discount_percent: return value * quote / 100.0;
        case rate_type::growth_percent: return quote == 0.0 ? 0.0 : value / (quote / 100.0);
        default: return 0.0;
    }
}

double input_shift(const NumArray* shifts, std::size_t row) {
    if (!shifts) return 0.0;
    if (shifts->rows == 1 && shifts->columns == 1) return shifts->values[0];
    return element(shifts, row);
}

bool build_cash_curve(WorkingCurve& curve, const NumArray* points, double spot_date, double day_basis, double stub,
                      RateType type, const NumArray* shifts) {
    if (!curve.ready()) return false;
    curve.clear();
    if (!points || !(day_basis >= 1.0) || points->columns != 3) return false;
    const double s = std::trunc(spot_date);
    const std::vector<Instrument> list = instruments_of(points, shifts);
    CashBuild build(curve, s, day_basis, type);
    if (list.empty()) {
        curve.push(s, 1.0);
        return build.finish();
    }
    for (std::size_t i = build.start_rows(list, stub); i < list.size(); ++i)
        if (!build.place(list[i])) return false;
    return build.finish();
}

NumArray* create_cash_curve(const NumArray* points, double spot_date, double day_basis, double stub, RateType type,
                            const NumArray* shifts, int32_t key) {
    WorkingCurve curve;
    CurveStore& store = swap_state().curves;
    if (!build_cash_curve(curve, points, spot_date, day_basis, stub, type, shifts)) {
        store.store(key, nullptr);
        return curve_result(nullptr);
    }
    store.store(key, curve.array());
    return curve_result(curve.array());
}

}  // namespace kedo::swap
