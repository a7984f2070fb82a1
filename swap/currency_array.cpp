/*
 * Builds the three-column curve table and hands it on. Rows are appended as date and factor,
 * ordered by date, given their yields, then copied to the shared result block. Sorting has to come
 * before the yields, since it leaves column 2 where it was and the spot row's yield depends on its
 * neighbours.
 */
#include "swap/currency_array.h"

#include <algorithm>
#include <cmath>

#include "swap/curve_store.h"
#include "swap/swap_state.h"

namespace kedo::swap {

// The key is resolved first, so the comparison with the result block is made on the array that
// will be read.
CurveView::CurveView(const NumArray* argument, std::size_t checked)
    : CurveRows(swap_state().curves.resolve(argument), checked, swap_state().result_block.get()) {}

void fill_zero_yields(NumArray* curve) {
    if (!curve || curve->columns < curve_columns) return;
    const std::size_t n = curve->rows;
    const std::size_t c = curve->columns;
    double* v = curve->values;
    const double spot = curve_spot_date(curve);
    auto date = [&](std::size_t r) { return v[r * c]; };
    auto yield = [&](std::size_t r) -> double& { return v[r * c + 2]; };
    for (std::size_t r = n; r-- > 0;) {
        if (date(r) == spot) continue;
        const double df = v[r * c + 1];
        // Before spot the logarithm and the span both turn negative for a factor above 1, so the
        // yield stays positive. A factor of 0.95 at 365 days gives about 0.0513.
        yield(r) = df > smallest_yield_factor ? -std::log(df) / ((date(r) - spot) / 365.0) : 0.0;
    }
    // The spot row has no span of its own: its yield comes from its
    // neighbours, whose yields are known by now.
    for (std::size_t r = 0; r < n; ++r) {
        if (date(r) != spot) continue;
        if (r == 0) {
            yield(r) = n > 1 ? yield(1) : 0.0;
        } else if (r + 1 < n) {
            const double span = date(r + 1) - date(r - 1);
            // Neighbours 10 days before and 30 days after spot give u = 0.25, three quarters of
            // the weight on the earlier yield.
            const double u = span != 0.0 ? (spot - date(r - 1)) / span : 0.0;
            yield(r) = yield(r - 1) + u * (yield(r + 1) - yield(r - 1));
        } else {
            yield(r) = yield(r - 1);
        }
    }
}

void sort_curve_rows(NumArray* curve) {
    if (!curve || curve->columns < 2) return;
    const std::size_t c = curve->columns;
    double* v = curve->values;
    // Insertion: stable, and quick on the nearly ordered rows of a build.
    for (std::size_t r = 1; r < curve->rows; ++r) {
        const double date = v[r * c];
        const double df = v[r * c + 1];
        std::size_t k = r;
        while (k > 0 && v[(k - 1) * c] > date) {
            v[k * c] = v[(k - 1) * c];
            v[k * c + 1] = v[(k - 1) * c + 1];
            --k;
        }
        v[k * c] = date;
        v[k * c + 1] = df;
    }
}

WorkingCurve::WorkingCurve() {
    // The full capacity is allocated here and the row count then set to 0, so push never has to
    // grow the table.
    if (table_.reset(max_curve_rows, curve_columns)) table_.get()->rows = 0;
}

void WorkingCurve::push(double date, double df) {
    NumArray* t = table_.get();
    double* row = t->values + static_cast<std::size_t>(t->rows) * curve_columns;
    row[0] = date;
    row[1] = df;
    row[2] = 0.0;
    ++t->rows;
}

NumArray* curve_result(const NumArray* curve) {
    if (!curve) return finish_result(0, curve_columns);
    auto& block = swap_state().result_block;
    const std::size_t n = std::min(element_count(curve), result_capacity);
    std::copy(curve->values, curve->values + n, &block[0]);
    return finish_result(curve->rows, curve->columns);
}

}  // namespace kedo::swap
