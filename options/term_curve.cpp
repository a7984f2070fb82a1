/*
 * Reads a rate from a table by straight-line interpolation, turns rates into growth factors and an
 * effective continuous rate, and makes shifted copies of a curve.
 */
#include "options/term_curve.h"

#include <cmath>

#include "frame/interest_basis.h"
#include "options/option_types.h"

namespace kedo::options {

namespace {
constexpr double date_threshold = 300.0;  // first time above this: a date curve
}

double curve_table_value(const NumArray* curve, double t) {
    const std::size_t n = element_count(curve);
    if (n == 0) return 0.0;
    const std::size_t columns = curve->columns;
    const std::size_t rows = curve->rows;
    const double* v = curve->values;
    if (columns < 2) return v[0];
    // Two columns hold time and value; wider tables are read from their third column.
    const std::size_t vc = columns == 2 ? 1 : 2;
    if (rows == 1) return v[vc];

    const double first_time = v[0];
    // On a date curve the first row's date stands for t = 0: 45000 with t = 0.5 looks up 45182.5.
    const double query = first_time > date_threshold ? first_time + 365.0 * t : t;
    // The scan stops at the last row, so times outside the table extend the end segment: rows (1,
    // 4) and (2, 5) give 6 at time 3.
    std::size_t i = 1;
    while (i < rows - 1 && !(v[i * columns] >= query)) ++i;
    const double ta = v[(i - 1) * columns];
    const double ya = v[(i - 1) * columns + vc];
    const double tb = v[i * columns];
    const double yb = v[i * columns + vc];
    const double w = tb == ta ? 0.5 : (query - ta) / (tb - ta);
    return yb * w + ya * (1.0 - w);
}

bool rates_readable(const OptionInputs& in) { return curve_finite(in.rate) && curve_finite(in.div_rate); }

bool curve_finite(const NumArray* curve) {
    const std::size_t n = element_count(curve);
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(curve->values[i])) return false;
    return true;
}

double growth_factor(const NumArray* curve, int32_t basis, double t) {
    return frame::basis_growth(curve_value(curve, t), basis, t);
}

double compounded_rate(const NumArray* curve, int32_t basis, double ts, double tv, double expiry) {
    if (expiry == 0.0) return 0.0;
    double gs = ts != 0.0 ? growth_factor(curve, basis, ts) : 1.0;
    // A zero, negative or NaN spot factor counts as 1, which keeps the division below defined.
    if (!(gs > 0.0)) gs = 1.0;
    const double ratio = growth_factor(curve, basis, tv) / gs;
    return ratio > 0.0 ? std::log(ratio) / expiry : 0.0;
}

bool shifted_curve(const NumArray* curve, double shift, OwnedArray& storage, const NumArray** result) {
    *result = curve;
    const std::size_t n = element_count(curve);
    if (n == 0) return true;
    const bool single = curve->rows == 1 && curve->columns == 1;
    if (!single && curve->columns < 2) return true;
    // The copy belongs to `storage`, which must outlive the use of *result; on failure *result
    // still points at the original.
    if (!storage.copy_of(curve)) return false;
    NumArray* copy = storage.get();
    if (single) {
        copy->values[0] += shift;
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (i % copy->columns != 0) copy->values[i] += shift;
    }
    *result = copy;
    return true;
}

}  // namespace kedo::options
