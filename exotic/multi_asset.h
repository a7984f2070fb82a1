// Correlated draws of terminal prices for many assets: a vector of
// independent standard normal draws turned into one joint draw through the
// Cholesky factor of the assets' covariance table (or of the covariance
// store when no table is given).
#pragma once

#include <cstddef>
#include <memory>

#include "exotic/covariance_store.h"
#include "frame/num_array.h"

namespace kedo::exotic {

// The most assets one draw takes.
inline constexpr std::size_t max_assets = 5000;

// The result block of the draws: the shape of the forward prices, grown when
// a larger shape is asked for, and a 1 x 1 error block for when there is no
// shape to take or no memory for it.
class DrawsResult {
public:
    // A block of rows x columns (values unset), or null without memory.
    NumArray* shaped(std::size_t rows, std::size_t columns);
    NumArray* error_block();

private:
    std::unique_ptr<NumArray, FreeDeleter> block_;
    std::size_t capacity_ = 0;
    FixedArray<1> error_{1, 1};
};

// Value c of the result (c < n): F_c exp(sum_{i <= c} L[c][i] z_i), with L
// the Cholesky factor of the n x n table read from its upper triangle, z the
// first n draws and F the forward prices; the result has the forward prices'
// shape, and its values beyond the first n are ERROR_VALUE. A table that is
// not square, more than 5,000 assets, or fewer than n draws or forwards make
// every value ERROR_VALUE. No argument is changed; the factor is built in a
// copy.
NumArray* correlated_draws(const NumArray* forwards, const NumArray* table, const NumArray* draws,
                           const CovarianceStore& store, DrawsResult& result);

}  // namespace kedo::exotic
