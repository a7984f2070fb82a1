/*
 * Turns a curve argument into discount factors. The argument is first cut to its live rows, then
 * its spot date is found, the column for the kind is interpolated at the dates, and yields and
 * spread are applied in place in the interpolation add-in's block. The readers that take an output
 * pointer copy the values out of that block before another lookup can replace them.
 */
#include "swap/curve_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kedo::swap {

namespace {

// What a missing argument, or rows that could not be copied, read as.
const NumArray* empty_curve() {
    // One shared array of no rows, so that array() can be dereferenced even without an argument.
    static const FixedArray<1> empty(0, 0);
    return empty.get();
}

}  // namespace

std::size_t live_rows(const NumArray* array, std::size_t checked) {
    if (!array) return 0;
    const std::size_t columns = array->columns;
    const std::size_t k = std::min(checked, columns);
    std::size_t n = array->rows;
    if (k == 0) return n;
    // Only the tail is cut: a zero row with a live row after it stays. The scan stops at the first
    // nonzero value from the end.
    while (n > 0) {
        const double* row = array->values + (n - 1) * columns;
        bool zero = true;
        for (std::size_t c = 0; c < k && zero; ++c) zero = row[c] == 0.0;
        if (!zero) break;
        --n;
    }
    return n;
}

CurveRows::CurveRows(const NumArray* argument, std::size_t checked, const NumArray* unstable) {
    if (!argument) {
        array_ = empty_curve();
        return;
    }
    const std::size_t live = live_rows(argument, checked);
    // Here the caller's array is used directly and not owned, so it must outlive this object.
    if (live == argument->rows && argument != unstable) {
        array_ = argument;
        return;
    }
    if (!copy_.reset(live, argument->columns)) {
        array_ = empty_curve();
        return;
    }
    std::memcpy(copy_.get()->values, argument->values, live * argument->columns * sizeof(double));
    array_ = copy_.get();
}

double curve_spot_date(const NumArray* curve) {
    if (!curve || curve->rows == 0 || curve->columns < curve_columns) return no_spot_date;
    const std::size_t c = curve->columns;
    const std::size_t probe = std::min<std::size_t>(curve->rows, 4);
    // The test is for exactly 1, so a factor of 0.9999999 does not mark the spot row.
    for (std::size_t r = 0; r < probe; ++r)
        if (curve->values[r * c + 1] == 1.0) return curve->values[r * c];
    return curve->values[0];
}

bool DateArray::assign(const double* dates, std::size_t count) {
    if (count > max_lookup_dates) {
        shape(0, 1);
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) (*this)[i] = dates[i];
    shape(count, 1);
    return true;
}

bool DateArray::copy_of(const NumArray* dates) {
    const std::size_t n = element_count(dates);
    if (!dates || n > max_lookup_dates) {
        shape(0, 1);
        // A missing argument counts as success with no dates; too many dates is the failure.
        return !dates;
    }
    for (std::size_t i = 0; i < n; ++i) (*this)[i] = dates->values[i];
    shape(dates->rows, dates->columns);
    return true;
}

const NumArray* lookup_curve_column(const NumArray* dates, const NumArray* curve, Technique technique, double spot,
                                    int16_t col) {
    return QLR_LOOKUP_COLS(dates, curve, curve, technique, spot, col);
}

double spread_discount_factor(double df, double spread, double per_year, double tau) {
    if (spread == 0.0 || tau == 0.0) return df;
    const double periods = per_year * tau;
    // After spot tau is negative, so the inner power is a growth factor above 1 for a df below 1.
    // For df 0.95 one year out, compounded yearly with a spread of 0.01, it is 1.0526; adding the
    // spread gives 1.0626 and a factor of about 0.9411.
    return std::pow(std::pow(df, 1.0 / periods) + spread / per_year, periods);
}

NumArray* lookup_discount_factors(const NumArray* dates, const NumArray* curve, Technique technique, CurveKind kind,
                                  double spot) {
    // The add-in counts columns from 1, so kind 1 reads column 2, the discount factors.
    NumArray* values = QLR_LOOKUP_COLS(dates, curve, curve, technique, spot, static_cast<int16_t>(kind + 1));
    const std::size_t n = element_count(dates);
    // One value per date is required, since the loops here and in the callers index values and
    // dates together.
    if (!values || element_count(values) != n) return nullptr;
    if (kind == curve_kind::zero_yields)
        for (std::size_t k = 0; k < n; ++k)
            values->values[k] = std::exp(-values->values[k] * (dates->values[k] - spot) / 365.0);
    return values;
}

NumArray* curve_discount_factors(const NumArray* dates, const CurveRows& curve, Technique technique, CurveKind kind,
                                 double spread) {
    if (!curve.readable(kind)) return nullptr;
    const double spot = curve_spot_date(curve.array());
    NumArray* values = lookup_discount_factors(dates, curve.array(), technique, kind, spot);
    if (!values) return nullptr;
    const bool spread_on = spread > -1.0 && spread != 0.0;
    for (std::size_t k = 0; k < element_count(values); ++k) {
        const double t = dates->values[k];
        double& df = values->values[k];
        if (t - spot < days_before_spot_read)
            df = 0.0;
        else if (spread_on && df > 0.0)
            df = spread_discount_factor(df, spread, 1.0, (spot - t) / 365.0);
    }
    return values;
}

bool read_discount_factors(const NumArray* dates, const CurveRows& curve, Technique technique, CurveKind kind,
                           double spread, double* out) {
    const NumArray* values = curve_discount_factors(dates, curve, technique, kind, spread);
    if (!values) return false;
    // `out` needs room for one value per date; the lookup has already been checked to return
    // exactly that many.
    std::copy(values->values, values->values + element_count(values), out);
    return true;
}

double discount_factor_at(double date, const CurveRows& curve, Technique technique, CurveKind kind, double spread,
                          bool* ok) {
    const ScalarArray at(date);
    double df = 0.0;
    const bool read = read_discount_factors(at.get(), curve, technique, kind, spread, &df);
    if (ok) *ok = read;
    return read ? df : 0.0;
}

}  // namespace kedo::swap
