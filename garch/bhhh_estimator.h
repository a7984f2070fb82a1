// Maximum-likelihood fit of a GARCH model by the Berndt-Hall-Hall-Hausman
// method, and the estimation worksheet function built on it.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "garch/garch_model.h"

namespace kedo::garch {

inline constexpr int max_iterations = 300;
inline constexpr int max_line_passes = 300;
inline constexpr double convergence_limit = 0.0001;

// Fits the model from its current parameters: status 0 with the estimates,
// the likelihood, the iteration count, the long-run variance, the covariance,
// standard errors and t-statistics in the model; otherwise the failure status
// (29, 25, 33, 40, 44).
int bhhh_fit(GarchModel& model);

// The rows of an estimation result for a fitted model: column 1 code, closes
// per year, forecast volatility, estimates; column 2 likelihood, iterations,
// long-run volatility, t-statistics; code 1 with a zero row after row 3.
// Writes rows x 2 values into out (room for 16) and returns the row count.
std::size_t estimation_rows(const GarchModel& model, double* out);

// QHR_ESTIMATOR: the estimation result, or the encoded status as 1 x 1.
NumArray* estimator_result(const NumArray* prices, int32_t code, double annual_rate, double closes_per_year,
                           double initial_volatility, double initial_residual, const NumArray* guess);

// The initial variance of an annualised volatility: sign(v) v^2 per close.
inline double variance_of_volatility(double v, double closes_per_year) { return v * std::fabs(v) / closes_per_year; }

}  // namespace kedo::garch
