// The Cholesky factor of a symmetric matrix held as a packed lower triangle,
// with the factor's rule for pivots that are not positive.
#pragma once

#include <cstddef>
#include <memory>

#include "frame/num_array.h"

namespace kedo::exotic {

// An n x n lower triangle packed by rows: row i holds elements (i, 0..i),
// contiguous, so that the dot products of the factorisation run along rows.
class PackedLower {
public:
    // n x n of zeros; false when the memory cannot be had.
    bool reset(std::size_t n);
    std::size_t size() const { return n_; }
    double* row(std::size_t i) { return cells_.get() + i * (i + 1) / 2; }
    const double* row(std::size_t i) const { return cells_.get() + i * (i + 1) / 2; }
    static std::size_t cell_count(std::size_t n) { return n * (n + 1) / 2; }

private:
    std::unique_ptr<double[], FreeDeleter> cells_;
    std::size_t n_ = 0;
};

// Factors in place. On entry element (j, i), i <= j, holds A[i][j] of the
// upper triangle (with the diagonal); on exit it holds L[j][i], with
// A = L L^T when A is positive definite. Row by row of A's upper triangle:
// c = A[i][j] - sum_{k<i} L[j][k] L[i][k]; L[i][i] = sqrt(c) when c > 0, else
// 0; L[j][i] = c / L[i][i] when L[i][i] is not 0, else 0.
void cholesky_in_place(PackedLower& a);

}  // namespace kedo::exotic
