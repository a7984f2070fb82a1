/*
 * The constructor settles whether the curve is a constant or dated, and discount_factors follows
 * that choice on each call. A dated curve turns times into dates and looks them up; otherwise the
 * stored short rate is used flat.
 */
#include "swap/zero_tree_curve.h"

#include <algorithm>
#include <cmath>

#include "swap/curve_rate.h"

namespace kedo::swap {

namespace {
constexpr double days_per_year = 365.0;
constexpr double short_rate_compounding = 10000000.0;
}  // namespace

ZeroTreeCurve::ZeroTreeCurve(const NumArray* curve, Technique technique, CurveKind kind, const NumArray* unstable)
    : rows_(curve, curve_columns, unstable), technique_(technique), kind_(kind) {
    const NumArray* c = rows_.array();
    if (c->rows == 1 && c->columns == 1) {
        short_rate_ = c->values[0];
        return;
    }
    const double spot = curve_spot_date(c);
    // The negated test also catches a NaN spot date, leaving the short rate at 0.
    if (!(spot > 0.0)) return;
    dated_ = true;
    spot_ = spot;
    short_rate_ = curve_rate(spot, spot + 1.0, short_rate_compounding, query::zero, rows_, technique, kind);
}

bool ZeroTreeCurve::discount_factors(const double* times, std::size_t count, double* out) const {
    if (!dated_) {
        FlatTreeCurve flat(short_rate_);
        return flat.discount_factors(times, count, out);
    }
    DateArray dates;
    // Blocks hold at most max_lookup_dates dates. If a later block fails, out already holds the
    // earlier blocks' factors.
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, max_lookup_dates);
        dates.shape(n, 1);
        for (std::size_t i = 0; i < n; ++i) dates[i] = spot_ + days_per_year * times[done + i];
        if (!read_discount_factors(dates.get(), rows_, technique_, kind_, 0.0, out + done)) return false;
        done += n;
    }
    return true;
}

}  // namespace kedo::swap
