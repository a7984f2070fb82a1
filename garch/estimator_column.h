// The "estimator" argument: the first column of an estimation result (model
// code, closes per year, one-step volatility, parameters).
#pragma once

#include "frame/num_array.h"
#include "garch/linear_algebra.h"

namespace kedo::garch {

// The first column of `estimator`. With more than 7 rows and a model code of
// 1, the zero row that the estimator inserts for code 1 is taken out:
// elements 5, 6, 7 move to 4, 5, 6 and element 7 becomes 0.
Vector estimator_column(const NumArray* estimator);

// An estimator column of code 1 with more than 7 elements without the zero
// row the estimator inserts: elements 5, 6, 7 move to 4, 5, 6 and element 7
// becomes 0.
void remove_inserted_zero_row(Vector& column);

// Elements `from` onwards of v (empty when v is shorter).
Vector tail_of(const Vector& v, std::size_t from);

// True when x is a finite whole number in [lo, hi].
bool is_whole_in(double x, double lo, double hi);

}  // namespace kedo::garch
