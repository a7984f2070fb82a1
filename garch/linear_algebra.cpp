/*
 * Storage keeps up to 16 doubles in its own array and moves to a malloc block it owns beyond that;
 * the vector and the packed matrix are built on it, and the Cholesky inversion on the matrix. No
 * allocation failure is thrown: it prints the message, empties the storage and shows up as a false
 * return or a zero size, so code that constructs with a size has to check that size before
 * indexing.
 */
#include "garch/linear_algebra.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kedo::garch {

Storage::Storage(const Storage& other) : message_(other.message_) {
    if (reserve(other.size_)) {
        if (other.size_) std::memcpy(data_, other.data_, other.size_ * sizeof(double));
        size_ = other.size_;
    }
}

Storage& Storage::operator=(const Storage& other) {
    if (this == &other) return *this;
    message_ = other.message_;
    size_ = 0;
    // A block that is already large enough is reused, so capacity does not shrink on assignment.
    if (reserve(other.size_)) {
        if (other.size_) std::memcpy(data_, other.data_, other.size_ * sizeof(double));
        size_ = other.size_;
    }
    return *this;
}

// The member initialisers have already pointed data_ at local_, so the release inside the
// assignment finds nothing to free.
Storage::Storage(Storage&& other) noexcept : message_(other.message_) { *this = std::move(other); }

Storage& Storage::operator=(Storage&& other) noexcept {
    if (this == &other) return *this;
    release();
    message_ = other.message_;
    // Inline values cannot be taken over by pointer, because they live inside the other object and
    // would die with it; they are copied and data_ is aimed at this object's own array.
    if (other.data_ == other.local_) {
        std::memcpy(local_, other.local_, sizeof local_);
        data_ = local_;
        capacity_ = inline_capacity;
    } else {
        data_ = other.data_;
        capacity_ = other.capacity_;
        // The source returns to its inline array, so that its destructor does not free the block
        // that has just changed hands.
        other.data_ = other.local_;
        other.capacity_ = inline_capacity;
    }
    size_ = other.size_;
    other.size_ = 0;
    return *this;
}

Storage::~Storage() { release(); }

void Storage::release() {
    if (data_ != local_) std::free(data_);
    data_ = local_;
    capacity_ = inline_capacity;
    size_ = 0;
}

// Growing discards the old values: nothing is copied across, and size_ is 0 afterwards until the
// caller sets it.
bool Storage::reserve(std::size_t n) {
    if (n <= capacity_) return true;
    // A byte count that would wrap is treated as a failed allocation, not passed on as a small
    // request.
    void* p = n <= SIZE_MAX / sizeof(double) ? std::malloc(n * sizeof(double)) : nullptr;
    if (!p) {
        fail();
        return false;
    }
    release();
    data_ = static_cast<double*>(p);
    capacity_ = n;
    return true;
}

void Storage::fail() {
    std::printf("%s\n", message_);
    std::fflush(stdout);
    release();
}

bool Storage::assign(std::size_t n, double fill) {
    size_ = 0;
    if (!reserve(n)) return false;
    for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    size_ = n;
    return true;
}

Vector::Vector(const double* values, std::size_t n) : storage_(message) {
    if (storage_.assign(n, 0.0))
        for (std::size_t i = 0; i < n; ++i) storage_.data()[i] = values[i];
}

void Vector::fill(double v) {
    for (double& x : *this) x = v;
}

PackedMatrix::PackedMatrix(std::size_t dim) : storage_(message) { assign(dim); }

bool PackedMatrix::assign(std::size_t dim) {
    // Cleared first, so that a failure on either path below leaves a consistent 0 x 0 matrix.
    dim_ = 0;
    // dim(dim + 1)/2 must not wrap.
    if (dim > 0 && dim > (SIZE_MAX / 2) / dim) {
        storage_.fail();
        return false;
    }
    // Dimension 5 needs 15 values and stays inline; dimension 6 needs 21 and goes to the heap.
    if (!storage_.assign(dim * (dim + 1) / 2, 0.0)) return false;
    dim_ = dim;
    return true;
}

void PackedMatrix::fill(double v) {
    double* p = storage_.data();
    for (std::size_t i = 0, n = storage_.size(); i < n; ++i) p[i] = v;
}

void PackedMatrix::add_outer(const double* s) {
    double* p = storage_.data();
    for (std::size_t i = 0; i < dim_; ++i) {
        const double si = s[i];
        // p walks the triangle in the order that index() defines, (0,0), (1,0), (1,1), (2,0) and
        // so on, so no index is computed.
        for (std::size_t j = 0; j <= i; ++j) *p++ += si * s[j];
    }
}

void PackedMatrix::scale(double f) {
    double* p = storage_.data();
    for (std::size_t i = 0, n = storage_.size(); i < n; ++i) p[i] *= f;
}

// x and y must not overlap, since y[i] is written while later rows still read all of x.
void PackedMatrix::multiply(const double* x, double* y) const {
    for (std::size_t i = 0; i < dim_; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j < dim_; ++j) sum += at(i, j) * x[j];
        y[i] = sum;
    }
}

bool cholesky_inverse(const PackedMatrix& m, PackedMatrix& inverse) {
    const std::size_t k = m.dim();
    PackedMatrix factor(k), lower_inverse(k);
    // A failed allocation shows as dimension 0. The result must be a different object from m,
    // because assign zeroes it before m is read.
    if (factor.dim() != k || lower_inverse.dim() != k || !inverse.assign(k)) return false;
    // Column by column: the pivot of row i, then the column below it.
    for (std::size_t i = 0; i < k; ++i) {
        // For M = (4 2; 2 3): the first pivot gives L(0,0) = 2, then L(1,0) = 2 / 2 = 1, and the
        // second pivot is 3 - 1 = 2, so L(1,1) = 1.414.
        double q = m.at(i, i);
        for (std::size_t j = 0; j < i; ++j) q -= factor.at(i, j) * factor.at(i, j);
        if (!(q > 0.0)) return false;
        const double d = std::sqrt(q);
        factor.at(i, i) = d;
        for (std::size_t r = i + 1; r < k; ++r) {
            double v = m.at(r, i);
            for (std::size_t l = 0; l < i; ++l) v -= factor.at(r, l) * factor.at(i, l);
            factor.at(r, i) = v / d;
        }
    }
    // L^-1 is lower triangular: row by row from the diagonal outwards.
    for (std::size_t i = 0; i < k; ++i) {
        const double d = factor.at(i, i);
        if (d == 0.0) return false;
        lower_inverse.at(i, i) = 1.0 / d;
        for (std::size_t j = 0; j < i; ++j) {
            // Starts from 0, the off-diagonal element of the identity. In the same example,
            // element (1,0) is -(1 * 0.5) / 1.414 = -0.354.
            double v = 0.0;
            for (std::size_t l = j; l < i; ++l) v -= factor.at(i, l) * lower_inverse.at(l, j);
            lower_inverse.at(i, j) = v / d;
        }
    }
    // (L^-1)^T L^-1: element (i, j), i >= j, sums over rows l >= i.
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double v = 0.0;
            // Rows above i would add only zeros in theory, but at() mirrors its indices and would
            // return the element from the other triangle, so the sum must start at i.
            for (std::size_t l = i; l < k; ++l) v += lower_inverse.at(l, i) * lower_inverse.at(l, j);
            inverse.at(i, j) = v;
        }
    return true;
}

}  // namespace kedo::garch
