/*
 * Reads the first column of an estimation result into a vector and offers small helpers to slice
 * it and check its codes.
 */
#include "garch/estimator_column.h"

#include <cmath>

namespace kedo::garch {

Vector estimator_column(const NumArray* estimator) {
    if (is_empty(estimator)) return Vector();
    const std::size_t rows = estimator->rows, columns = estimator->columns;
    Vector v(rows);
    // Values are stored row by row, so the first column is one full row width apart.
    for (std::size_t r = 0; r < v.size(); ++r) v[r] = estimator->values[r * columns];
    remove_inserted_zero_row(v);
    return v;
}

void remove_inserted_zero_row(Vector& v) {
    if (v.size() > 7 && v[0] == 1.0) {
        v[4] = v[5];
        v[5] = v[6];
        v[6] = v[7];
        v[7] = 0.0;
    }
}

Vector tail_of(const Vector& v, std::size_t from) {
    if (v.size() <= from) return Vector();
    return Vector(v.data() + from, v.size() - from);
}

// NaN fails both comparisons, and finite bounds keep infinities out.
bool is_whole_in(double x, double lo, double hi) { return x >= lo && x <= hi && std::trunc(x) == x; }

}  // namespace kedo::garch
