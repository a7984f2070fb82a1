// The variance model that the GARCH simulation and pricing engine configures
// from an internal model code, and its variance forecasts: the expected
// average one-period variance over the next N periods, the average forecast
// volatility over a horizon in years and the long-run volatility.
#pragma once

#include <cstddef>

#include "garch/linear_algebra.h"

namespace kedo::garch {

struct VarianceModel {
    int family = 0;         // 1 OGARCH, 2 N-GARCH, 3 EGARCH
    int p = 1, q = 1;       // orders: the tens and units digits of the code
    bool in_mean = true;    // false for a negative code (pricing paths)
    Vector parameters;      // as accepted, without absolute values taken
    double persistence = 0.0;  // families 1 and 2
    double long_run = 0.0;     // h-infinity per period; family 3 may hold a status value
    double variance = 0.0;     // initial one-period variance
    double state = 0.0;        // the variance, for family 3 its logarithm
    double residual = 0.0;     // initial residual
};

// The model check: status 0 and `model` filled, or 24 (family), 25
// (parameters), 26 (initial variance missing or out of range), 27 (initial
// residual missing). A null variance or residual pointer means missing.
int configure_variance_model(int code, const Vector& parameters, const double* initial_variance,
                             const double* initial_residual, VarianceModel& model);

// The expected average one-period variance over the next `periods` periods
// from the one-period variance h: status 4 for periods <= 0, 25 when the
// family 3 persistence is not below 1, 42 when a family 3 sum over a very
// long horizon does not settle.
int average_variance(const VarianceModel& model, double h, double periods, double& result);

// The average forecast volatility over `years` with c closes per year:
// N = years * c rounded half away from zero, at least 1, and sqrt(c * the
// average variance from the initial variance). Status 4 for years <= 0, 12
// for c <= 0.
int average_forecast_volatility(const VarianceModel& model, double years, double closes_per_year, double& result);

// sqrt(c * h-infinity); a family 3 long-run status value passes through.
double long_run_volatility(const VarianceModel& model, double closes_per_year);

// Families 1 and 2 in closed form. Family 3 sums its N terms until they stop
// changing and counts the rest at the settled value; a horizon that does not
// settle within this many terms fails with status 42.
inline constexpr std::size_t max_forecast_terms = 10'000'000;

}  // namespace kedo::garch
