/*
 * Allocates a packed triangle and overwrites it with its factor column by column, each entry
 * reduced by a dot product of row prefixes that earlier columns have finished.
 */
#include "exotic/cholesky.h"

#include <cmath>
#include <cstdlib>

namespace kedo::exotic {

bool PackedLower::reset(std::size_t n) {
    cells_.reset();
    n_ = 0;
    if (n == 0) return true;
    void* p = std::calloc(cell_count(n), sizeof(double));
    if (!p) return false;
    cells_.reset(static_cast<double*>(p));
    n_ = n;
    return true;
}

namespace {

double dot(const double* a, const double* b, std::size_t count) {
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) sum += a[k] * b[k];
    return sum;
}

}  // namespace

void cholesky_in_place(PackedLower& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 0; i < n; ++i) {
        double* ri = a.row(i);
        const double c = ri[i] - dot(ri, ri, i);
        const double pivot = c > 0.0 ? std::sqrt(c) : 0.0;
        ri[i] = pivot;
        for (std::size_t j = i + 1; j < n; ++j) {
            double* rj = a.row(j);
            // A zero pivot clears the rest of its column, so later dot products take nothing from
            // it and nothing divides by zero.
            rj[i] = pivot != 0.0 ? (rj[i] - dot(rj, ri, i)) / pivot : 0.0;
        }
    }
}

}  // namespace kedo::exotic
