/*
 * Keeps a symmetric matrix as one packed triangle; initialise must succeed before store has a cell
 * to write.
 */
#include "exotic/covariance_store.h"

#include <cstdlib>
#include <utility>

namespace kedo::exotic {

int32_t CovarianceStore::initialise(int32_t rows) {
    cells_.reset();
    n_ = 0;
    if (rows <= 0) return 0;
    if (rows > max_rows) return -1;
    const std::size_t n = static_cast<std::size_t>(rows);
    void* p = std::calloc(n * (n + 1) / 2, sizeof(double));
    if (!p) return -1;
    cells_.reset(static_cast<double*>(p));
    n_ = n;
    return rows;
}

int32_t CovarianceStore::store(int32_t row, int32_t col, double value) {
    if (row > col) std::swap(row, col);
    // After the swap row is the smaller index, so these two tests bound both.
    if (!present() || row < 0 || static_cast<std::size_t>(col) >= n_) return 0;
    // Element (2, 1) becomes (1, 2) and lands in cell 2 * 3 / 2 + 1 = 4.
    cells_[static_cast<std::size_t>(col) * (static_cast<std::size_t>(col) + 1) / 2 + static_cast<std::size_t>(row)] =
        value;
    return 1;
}

}  // namespace kedo::exotic
