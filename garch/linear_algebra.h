// Value-type vectors and packed symmetric matrices for the GARCH models and
// their estimator, with the Cholesky inversion the estimator needs.
#pragma once

#include <cstddef>

namespace kedo::garch {

// Contiguous doubles: up to inline_capacity live inside the object (parameter
// vectors and their matrices never touch the heap), longer ones on the heap.
// A heap allocation that fails writes the owner's message to standard output
// and leaves the storage empty.
class Storage {
public:
    static constexpr std::size_t inline_capacity = 16;

    explicit Storage(const char* failure_message) : message_(failure_message) {}
    Storage(const Storage& other);
    Storage& operator=(const Storage& other);
    Storage(Storage&& other) noexcept;
    Storage& operator=(Storage&& other) noexcept;
    ~Storage();

    // n values set to `fill`; false (and empty) when the allocation fails.
    bool assign(std::size_t n, double fill);
    // Reports a request that cannot be met and leaves the storage empty.
    void fail();
    std::size_t size() const { return size_; }
    double* data() { return data_; }
    const double* data() const { return data_; }

private:
    bool reserve(std::size_t n);
    void release();

    const char* message_;
    double* data_ = local_;
    std::size_t size_ = 0;
    std::size_t capacity_ = inline_capacity;
    double local_[inline_capacity] = {};
};

// A vector of doubles with value semantics.
class Vector {
public:
    Vector() : storage_(message) {}
    explicit Vector(std::size_t n, double fill = 0.0) : storage_(message) { storage_.assign(n, fill); }
    Vector(const double* values, std::size_t n);

    // Resizes to n values set to `fill`; false (and empty) when that fails.
    bool assign(std::size_t n, double fill = 0.0) { return storage_.assign(n, fill); }
    void fill(double v);

    std::size_t size() const { return storage_.size(); }
    bool empty() const { return size() == 0; }
    double* data() { return storage_.data(); }
    const double* data() const { return storage_.data(); }
    double& operator[](std::size_t i) { return storage_.data()[i]; }
    double operator[](std::size_t i) const { return storage_.data()[i]; }
    double* begin() { return data(); }
    double* end() { return data() + size(); }
    const double* begin() const { return data(); }
    const double* end() const { return data() + size(); }

    static constexpr const char* message = "ERR: failure in allocating array";

private:
    Storage storage_;
};

// A symmetric dim x dim matrix stored as its lower triangle, row by row:
// element (i, j) with j <= i at i(i+1)/2 + j. Also holds lower-triangular
// factors.
class PackedMatrix {
public:
    PackedMatrix() : storage_(message) {}
    explicit PackedMatrix(std::size_t dim);

    // Resizes to dim x dim zeros; false (and empty) when that fails.
    bool assign(std::size_t dim);
    void fill(double v);

    std::size_t dim() const { return dim_; }
    // Element (i, j) of the symmetric matrix, either triangle.
    double at(std::size_t i, std::size_t j) const { return storage_.data()[index(i, j)]; }
    double& at(std::size_t i, std::size_t j) { return storage_.data()[index(i, j)]; }
    double* data() { return storage_.data(); }
    const double* data() const { return storage_.data(); }

    // M += s s^T over the first dim entries of s.
    void add_outer(const double* s);
    void scale(double f);
    // y = M x over the first dim entries of x.
    void multiply(const double* x, double* y) const;

    static constexpr const char* message = "ERR: failure allocating array";

private:
    static std::size_t index(std::size_t i, std::size_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

    Storage storage_;
    std::size_t dim_ = 0;
};

// The inverse of a symmetric matrix by its Cholesky factor L (M = L L^T):
// L^-1 by forward substitution, then M^-1 = (L^-1)^T L^-1. Returns false, with
// `inverse` unspecified, when a pivot is not positive (or not a number) or a
// diagonal element of the factor is zero: the matrix is not positive definite.
bool cholesky_inverse(const PackedMatrix& m, PackedMatrix& inverse);

}  // namespace kedo::garch
