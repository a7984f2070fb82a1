// QHR_NORMALITY_TEST: how well a sample fits a normal distribution, by the
// Kolmogorov-Smirnov, Kuiper and chi-square probabilities, with the sample
// skewness and excess kurtosis.
#pragma once

#include <cstddef>

#include "frame/num_array.h"
#include "garch/linear_algebra.h"

namespace kedo::garch {

inline constexpr std::size_t normality_rows = 6;

// The six values for a sample already standardized: the mean of the usable
// probabilities, the three probabilities in percent, skewness, excess
// kurtosis. Trailing zeros are dropped; fewer than 4 values (or moments that
// are not finite) give status 27 encoded in all six rows.
void normality_statistics(Vector sample, double* out);

// Standardizes the sample in place with its mean and n - 1 deviation (left
// alone for fewer than 2 values or a zero deviation).
void standardize(Vector& sample);

// The number of chi-square cells for n values.
std::size_t chi_square_cells(std::size_t n);

// The Kolmogorov-Smirnov probability 2 sum (-1)^{k-1} e^{-2 k^2 lambda^2} and
// the Kuiper probability 2 sum (4 k^2 lambda^2 - 1) e^{-2 k^2 lambda^2}; the
// encoded status 42 when the sum does not settle in 10,000 terms.
double kolmogorov_probability(double lambda);
double kuiper_probability(double lambda);

// QHR_NORMALITY_TEST: the 6 x 1 result for all elements of `sample`.
NumArray* normality_test_result(const NumArray* sample);

}  // namespace kedo::garch
