// The process-wide covariance matrix that worksheets fill cell by cell and
// the correlated draws read when they are given no table. Only the upper
// triangle (with the diagonal) is kept: it is all that is ever read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame/num_array.h"

namespace kedo::exotic {

class CovarianceStore {
public:
    static constexpr int32_t max_rows = 65535;

    // Releases the store; then, for rows > 0, creates an n x n store of
    // zeros. Returns n, 0 (negative or no rows: no store) or -1 (more than
    // 65,535 rows, or no memory for them: no store).
    int32_t initialise(int32_t rows);
    // Stores value at (row, col), the indices swapped when row > col. Returns
    // 1, or 0 without a store or with an index outside it.
    int32_t store(int32_t row, int32_t col, double value);

    bool present() const { return static_cast<bool>(cells_); }
    std::size_t size() const { return n_; }
    // Column j of the upper triangle: elements (0..j, j), contiguous.
    const double* column(std::size_t j) const { return cells_.get() + j * (j + 1) / 2; }

private:
    std::unique_ptr<double[], FreeDeleter> cells_;
    std::size_t n_ = 0;
};

}  // namespace kedo::exotic
