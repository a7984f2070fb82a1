/*
 * Interpolates zero rates and converts them to discount factors, and builds the curve from a
 * worksheet argument. Points enter through add, which keeps them sorted; the binary search in rate
 * depends on that order. An empty curve acts as a rate of 0 throughout, giving a discount factor
 * of 1.
 */
#include "garch/rate_curve.h"

#include <algorithm>
#include <cmath>

#include "frame/interest_basis.h"
#include "garch/garch_request.h"

namespace kedo::garch {

RateCurve RateCurve::flat(double rate) {
    RateCurve c;
    if (rate != 0.0) c.add(0.0, rate);
    return c;
}

void RateCurve::add(double time, double rate) {
    const auto at = std::upper_bound(points_.begin(), points_.end(), time,
                                     [](double t, const Point& p) { return t < p.time; });
    points_.insert(at, Point{time, rate});
}

double RateCurve::rate(double t) const {
    if (points_.empty()) return 0.0;
    if (t <= points_.front().time) return points_.front().rate;
    if (t >= points_.back().time) return points_.back().rate;
    // The end checks above leave t strictly inside the curve, so hi has a valid predecessor. With
    // 4% at year 1 and 5% at year 2, t = 1.5 gives 4.5%.
    const auto hi = std::upper_bound(points_.begin(), points_.end(), t,
                                     [](double x, const Point& p) { return x < p.time; });
    const Point& b = *hi;
    const Point& a = *(hi - 1);
    if (b.time == a.time) return b.rate;
    return a.rate + (b.rate - a.rate) * (t - a.time) / (b.time - a.time);
}

double RateCurve::discount(double t) const { return std::exp(-log_growth(t)); }

namespace {

// NaN fails these comparisons, so both tests reject it.
bool usable_rate(double r) { return std::fabs(r) <= 1e50; }
bool usable_time(double t) { return t >= 0.0 && t <= 1e50; }

}  // namespace

int read_rate_curve(const NumArray* argument, int32_t convention, double spot_time, double end_time, double expiry,
                    RateCurve& curve) {
    // Clears earlier contents first. An error part way through a table leaves the rows already
    // read in the curve, so the return code must be checked before use.
    curve = RateCurve();
    const std::size_t n = element_count(argument);
    if (n == 0) return 0;
    if (n == 1) {
        const double quoted = argument->values[0];
        if (!usable_rate(quoted)) return code_rate;
        if (quoted == 0.0) return 0;
        double r = frame::rate_to_continuous(quoted, expiry, convention, spot_time, end_time);
        if (!usable_rate(r)) return code_rate;
        // flat adds no point for a rate of 0, so the tiny value keeps the curve non-empty.
        if (r == 0.0) r = 1e-40;
        curve = RateCurve::flat(r);
        return 0;
    }
    const std::size_t columns = argument->columns;
    if (columns == 1) return code_rate;
    // Two columns give index 1, and three or more give index 2.
    const std::size_t rate_column = std::min<std::size_t>(columns, 3) - 1;
    for (std::size_t row = 0; row < argument->rows; ++row) {
        const double t = argument->values[row * columns];
        const double r = argument->values[row * columns + rate_column];
        // A blank row would otherwise pin the curve to a zero rate at time 0.
        if (t == 0.0 && r == 0.0) continue;
        if (!usable_time(t)) return code_rate_time;
        if (!usable_rate(r)) return code_rate;
        curve.add(t, r);
    }
    return 0;
}

}  // namespace kedo::garch
