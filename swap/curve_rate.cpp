#include "swap/curve_rate.h"

#include <cmath>
#include <utility>

namespace kedo::swap {

namespace {

constexpr double simple_days = 370.0;  // money-market periods up to this accrue simply
constexpr double days_per_year = 365.0;
constexpr double max_quick_periods = 1e6;  // one period a day for over 2700 years
constexpr int compounding_corrections = 3;

// Forward money-market rate over `days` for the forward ratio c = DF(from) /
// DF(to). A negative basis beyond 370 days compounds annually on |B| with a
// simple stub, solved by three correction steps from the compounded guess.
// False when a step has no usable growth or slope.
bool money_market_rate(double c, double days, double basis, double& rate) {
    const double b = std::fabs(basis);
    if (days <= simple_days || basis >= 0.0) {
        if (!(b / days > 0.0)) return false;
        rate = (c - 1.0) * b / days;
        return true;
    }
    const double y = days / days_per_year;
    const double n = std::trunc(y);
    const double phi = y - n;
    double r = (std::pow(c, 1.0 / y) - 1.0) * b / days_per_year;
    for (int i = 0; i < compounding_corrections; ++i) {
        const double growth = std::pow(1.0 + r * days_per_year / b, n) * (1.0 + r * phi * days_per_year / b);
        if (growth <= 0.0) return false;
        const double slope = (1.0 / growth) * y / (1.0 + r);
        if (slope == 0.0) return false;
        r -= (1.0 / c - 1.0 / growth) / slope;
    }
    rate = r;
    return true;
}

// Sums weight x DF(date) over dates read in batches as large as a lookup
// takes; a date whose read fails counts 0.
class AnnuitySum {
public:
    AnnuitySum(const CurveRows& curve, Technique technique, CurveKind kind)
        : curve_(curve), technique_(technique), kind_(kind) {}

    void add(double date, double weight) {
        dates_[count_] = date;
        weights_[count_] = weight;
        if (++count_ == max_lookup_dates) flush();
    }

    double total() {
        flush();
        return sum_;
    }

private:
    void flush() {
        if (count_ == 0) return;
        batch_.shape(count_, 1);
        for (std::size_t i = 0; i < count_; ++i) batch_[i] = dates_[i];
        if (read_discount_factors(batch_.get(), curve_, technique_, kind_, 0.0, dfs_))
            for (std::size_t i = 0; i < count_; ++i) sum_ += weights_[i] * dfs_[i];
        count_ = 0;
    }

    const CurveRows& curve_;
    Technique technique_;
    CurveKind kind_;
    DateArray batch_;
    double dates_[max_lookup_dates];
    double weights_[max_lookup_dates];
    double dfs_[max_lookup_dates];
    std::size_t count_ = 0;
    double sum_ = 0.0;
};

// The annuity of 1 a year over N = u E / 365 periods of 365/u days: the
// broken period phi first (counted from `from`) or last (ending at `to`).
double quick_annuity(double from, double to, double u, double periods, bool short_last, const CurveRows& curve,
                     Technique technique, CurveKind kind) {
    const double n = std::trunc(periods);
    const double phi = periods - n;
    const double step = days_per_year / u;
    AnnuitySum sum(curve, technique, kind);
    if (!short_last) {
        double g = from + days_per_year * phi / u;
        sum.add(g, phi / u);
        for (double i = 0; i < n; ++i) {
            g += step;
            sum.add(g, 1.0 / u);
        }
    } else {
        sum.add(to, phi / u);
        if (n >= 1.0) {
            double g = to - days_per_year * phi / u;
            sum.add(g, 1.0 / u);
            for (double i = 1; i < n; ++i) {
                g -= step;
                sum.add(g, 1.0 / u);
            }
        }
    }
    return sum.total();
}

}  // namespace

double curve_rate(double from, double to, double basis_or_frequency, int query_code, const CurveRows& view,
                  Technique technique, CurveKind kind) {
    if (from > to) std::swap(from, to);
    if (!(to - from > 0.0) || from == 0.0 || to == 0.0 || basis_or_frequency == 0.0) return 0.0;
    FixedArray<2> ends(2, 1);
    ends[0] = from;
    ends[1] = to;
    double pq[2];
    if (!read_discount_factors(ends.get(), view, technique, kind, 0.0, pq)) return 0.0;
    const double p = pq[0];
    const double q = pq[1];
    if (q == 0.0) return 0.0;
    const double c = p / q;
    const double days = to - from;
    const double u = basis_or_frequency;
    switch (query_code) {
        case query::fra:
        case query::futures: {
            double rate = 0.0;
            if (!money_market_rate(c, days, basis_or_frequency, rate)) return 0.0;
            return query_code == query::fra ? rate : 100.0 - 100.0 * rate;
        }
        case query::zero: {
            const double periods = u * days / days_per_year;
            if (periods == 0.0 || !(c > 0.0)) return 0.0;
            return u * (std::pow(c, 1.0 / periods) - 1.0);
        }
        case query::swap:
        case query::swap_short_last:
        case query::annuity:
        case query::annuity_short_last: {
            const double periods = u * days / days_per_year;
            // Each period is one curve read: a frequency that makes more
            // periods than any real schedule has is refused, not walked.
            if (!(periods > 0.0) || periods > max_quick_periods || !(c > 0.0)) return 0.0;
            const bool short_last = query_code == query::swap_short_last || query_code == query::annuity_short_last;
            const double a = quick_annuity(from, to, u, periods, short_last, view, technique, kind);
            if (query_code == query::annuity || query_code == query::annuity_short_last) return a;
            return a == 0.0 ? 0.0 : (p - q) / a;
        }
        default:
            return 0.0;
    }
}

}  // namespace kedo::swap
