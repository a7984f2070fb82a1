/*
 * Turns independent draws into jointly distributed prices: the inputs are checked and copied, the
 * covariance is packed and factored in place, and each price is its forward times the exponential
 * of one factor row applied to the draws. The inputs are copied before the result block is
 * reshaped, because that block is reused from call to call. A failed check leaves Factored::ok
 * false, and the caller then returns a block of error values.
 */
#include "exotic/multi_asset.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exotic/cholesky.h"
#include "frame/error_value.h"

namespace kedo::exotic {

NumArray* DrawsResult::shaped(std::size_t rows, std::size_t columns) {
    const std::size_t count = rows * columns;
    // The block only grows: after 10 x 10, a 5 x 5 request reuses the memory and capacity_ stays
    // 100. When it must grow, the old block is freed first, so pointers from earlier calls end
    // here.
    if (!block_ || count > capacity_) {
        block_.reset();
        capacity_ = 0;
        void* p = std::malloc(array_bytes(rows, columns));
        if (!p) return nullptr;
        block_.reset(static_cast<NumArray*>(p));
        capacity_ = count;
    }
    block_->rows = static_cast<uint16_t>(rows);
    block_->columns = static_cast<uint16_t>(columns);
    block_->reserved = 0;
    return block_.get();
}

NumArray* DrawsResult::error_block() {
    error_.shape(1, 1);
    error_[0] = ERROR_VALUE;
    return error_.get();
}

namespace {

// The factor of the assets' covariance, and copies of the forwards and the
// draws, all taken before the result block is touched: an argument may be a
// previous result.
struct Factored {
    PackedLower factor;
    std::vector<double> forwards, draws;
    bool ok = false;
};

void factor_inputs(const NumArray* forwards, const NumArray* table, const NumArray* draws, const CovarianceStore& store,
                   Factored& f) {
    const bool from_store = is_empty(table);
    if (from_store && !store.present()) return;
    const std::size_t n = from_store ? store.size() : table->rows;
    if (!from_store && table->columns != n) return;
    if (n < 1 || n > max_assets || element_count(draws) < n || element_count(forwards) < n) return;
    if (!f.factor.reset(n)) return;
    // Row j of the packed lower triangle takes column j of the upper one.
    for (std::size_t j = 0; j < n; ++j) {
        double* row = f.factor.row(j);
        if (from_store) {
            std::memcpy(row, store.column(j), (j + 1) * sizeof(double));
        } else {
            // For n = 3, row 2 takes values 2, 5 and 8; entries below the diagonal are not read.
            for (std::size_t i = 0; i <= j; ++i) row[i] = table->values[i * n + j];
        }
    }
    f.forwards.assign(forwards->values, forwards->values + n);
    f.draws.assign(draws->values, draws->values + n);
    cholesky_in_place(f.factor);
    f.ok = true;
}

}  // namespace

NumArray* correlated_draws(const NumArray* forwards, const NumArray* table, const NumArray* draws,
                           const CovarianceStore& store, DrawsResult& result) {
    if (is_empty(forwards)) return result.error_block();
    const std::size_t rows = forwards->rows, columns = forwards->columns;
    Factored f;
    factor_inputs(forwards, table, draws, store, f);
    NumArray* out = result.shaped(rows, columns);
    if (!out) return result.error_block();
    for (std::size_t i = 0; i < rows * columns; ++i) out->values[i] = ERROR_VALUE;
    if (!f.ok) return out;
    const std::size_t n = f.factor.size();
    // Row {0.3, 0.4} with draws {1, 0.5} gives the exponent 0.5, so a forward of 100 becomes about
    // 164.87.
    for (std::size_t c = n; c-- > 0;) {
        const double* l = f.factor.row(c);
        double exponent = 0.0;
        for (std::size_t i = 0; i <= c; ++i) exponent += l[i] * f.draws[i];
        out->values[c] = f.forwards[c] * std::exp(exponent);
    }
    return out;
}

}  // namespace kedo::exotic
