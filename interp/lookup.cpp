/*
 * Interpolates tables along one axis or across a grid with two keys. A curve lookup detaches
 * arguments that are the shared result buffer, resolves slot numbers to stored tables, fits the
 * technique to the node count, prepares one CurveReader and reads it point by point into that
 * buffer. The grid lookup computes two weights per axis and blends up to four cells into a plain
 * double. Working state lives in interp_state(), so an array result lasts only until the buffer is
 * next shaped.
 */
#include "interp/lookup.h"

#include <cmath>

#include "frame/error_value.h"
#include "interp/interp_state.h"

namespace kedo::interp {

namespace {

// Replaces a zero key difference. With both keys 5 and y = 7 the upper weight is 2e-30 and the
// lower rounds to 1, so the lower line is used.
constexpr double flat_denominator = 1e30;

// Weights of the two bracketing keys along one grid axis. Keys are read by
// key(k) for k = 1 .. count - 1 (index 0 is the grid corner).
struct Axis {
    std::size_t lo = 1, hi = 1;
    double w_lo = 1.0, w_hi = 0.0;
};

template <typename Key>
Axis grid_axis(double y, std::size_t count, Technique code, Key key) {
    Axis a;
    if (count == 2) return a;  // one data line: weight 1
    std::size_t r = 1;
    while (r < count - 1 && y > key(r)) ++r;
    bool inside = false;
    if (r == 1) {
        a.lo = 1;
        a.hi = 2;
        a.w_lo = 1.0;
        a.w_hi = 0.0;
    } else {
        a.lo = r - 1;
        a.hi = r;
        if (y > key(r)) {
            a.w_lo = 0.0;
            a.w_hi = 1.0;
        } else {
            inside = true;
        }
    }
    // Outside the keys this extrapolates: keys 10 and 20 with y = 25 give weights -0.5 and 1.5.
    if (code != technique::straight_line || inside) {
        double span = key(a.hi) - key(a.lo);
        if (span == 0.0) span = flat_denominator;
        a.w_hi = (y - key(a.lo)) / span;
        a.w_lo = 1.0 - a.w_hi;
        if (code == technique::exponential_interpolated) {
            const double s = key(1) > 100.0 ? key(1) : 0.0;
            const double d_lo = key(a.lo) - s;
            const double d_hi = key(a.hi) - s;
            // When s is the first key, d_lo is 0 in the first segment, so the unscaled weights are
            // kept there instead of dividing by zero.
            if (d_lo != 0.0 && d_hi != 0.0) {
                a.w_lo *= (y - s) / d_lo;
                a.w_hi *= (y - s) / d_hi;
            }
        }
    }
    return a;
}

}  // namespace

NumArray* lookup_column(const NumArray* points, const NumArray* times, const NumArray* values, Technique code,
                        double spot, std::size_t column) {
    InterpState& st = interp_state();
    if (!points || !times || !values) return st.empty_result();
    // Must precede result_shaped, which would overwrite an argument that is the result buffer.
    // Points are never resolved as a slot, so a single point of 5 means time 5.
    points = st.detached(points);
    times = st.detached(times);
    values = st.detached(values);
    if (!points || !times || !values) return st.empty_result();
    times = st.slots.resolve_slot(times);
    values = st.slots.resolve_slot(values);

    const std::size_t n = times->rows;
    code = adjust_technique(code, n);
    const std::size_t count = element_count(points);
    if (n == 0 || values->rows != n || values->columns == 0 || count < 1 || count > result_capacity)
        return st.empty_result();
    NodeTable table;
    if (!make_node_table(times, values, column, n, table)) return st.empty_result();
    CurveReader reader(st.spline, st.fit);
    if (!reader.prepare(table, code, spot)) return st.empty_result();

    NumArray* out = st.result_shaped(points->rows, points->columns);
    // A lookup time that is not a number lies nowhere on the curve.
    for (std::size_t k = 0; k < count; ++k)
        out->values[k] = std::isnan(points->values[k]) ? ERROR_VALUE : reader.at(points->values[k]);
    return out;
}

NumArray* lookup_cols(const NumArray* points, const NumArray* times, const NumArray* values, Technique code,
                      double spot, int16_t col) {
    if (!points || !times || !values || col < 1 || col > values->columns) return interp_state().empty_result();
    return lookup_column(points, times, values, code, spot, static_cast<std::size_t>(col - 1));
}

double two_way_lookup(double column_value, double row_value, const NumArray* grid, Technique code) {
    InterpState& st = interp_state();
    if (!grid || std::isnan(column_value) || std::isnan(row_value)) return ERROR_VALUE;
    grid = st.slots.resolve_slot(grid);
    const std::size_t rows = grid->rows;
    const std::size_t cols = grid->columns;
    if (rows < 2 || cols < 2) return ERROR_VALUE;
    // Both axes share one code, so the axis with fewer data lines can lower the technique for the
    // other.
    code = adjust_technique(code, rows - 1);
    code = adjust_technique(code, cols - 1);

    const double* g = grid->values;
    const Axis r = grid_axis(row_value, rows, code, [g, cols](std::size_t k) { return g[k * cols]; });
    const Axis c = grid_axis(column_value, cols, code, [g](std::size_t k) { return g[k]; });
    const std::size_t row_of[2] = {r.lo, r.hi};
    const std::size_t col_of[2] = {c.lo, c.hi};
    const double w_row[2] = {r.w_lo, r.w_hi};
    const double w_col[2] = {c.w_lo, c.w_hi};
    const bool exponential =
        code == technique::exponential_constant || code == technique::exponential_interpolated;
    // The exponential codes multiply powers, hence the start at 1: 0.9 and 0.8 at weights 0.5 give
    // about 0.8485. Any other code sums linearly.
    double result = exponential ? 1.0 : 0.0;
    // A grid with one data line on an axis uses that line once.
    const int row_lines = r.hi != r.lo ? 2 : 1;
    const int col_lines = c.hi != c.lo ? 2 : 1;
    for (int a = 0; a < row_lines; ++a) {
        for (int b = 0; b < col_lines; ++b) {
            const double v = g[row_of[a] * cols + col_of[b]];
            const double w = w_row[a] * w_col[b];
            if (exponential) {
                result *= std::pow(v, w);
            } else {
                result += w * v;
            }
        }
    }
    return result;
}

int16_t store_slot(int16_t slot, const NumArray* array) { return interp_state().slots.store(slot, array); }

}  // namespace kedo::interp
