// Status codes of the GARCH estimation routines and their in-band encoding.
#pragma once

#include <cmath>

namespace kedo::garch {

// GarchStatus: 0 on success; a worksheet function reports status c as the
// single value -99999999 - c/100.
enum GarchStatus : int {
    status_ok = 0,
    status_horizon = 4,            // forecast horizon not positive
    status_closes_per_year = 12,   // closes per year not positive
    status_model_code = 24,        // model code not 1, 2 or 3 (or not an integer)
    status_parameters = 25,        // parameters refused, estimator too short, start not finite
    status_initial_variance = 26,  // forecast model: initial variance missing or out of range
    status_initial_residual = 27,  // forecast model: initial residual missing
    status_unusable_sample = 27,   // normality test: fewer than 4 values or moments not finite
    status_too_few_returns = 29,   // fewer returns than parameters
    status_reset = 30,             // state reset, no fit completed yet
    status_fit_failed = 33,        // non-finite score, line search or iteration limit
    status_direction = 40,         // search direction not a finite number
    status_gamma_domain = 41,      // incomplete gamma outside its domain
    status_no_draws = 41,          // normal draws asked for with a count of 0 or less
    status_series = 42,            // a series did not converge within its term limit
    status_not_positive_definite = 44,
};

// The value a worksheet function returns for status c.
inline double encode_status(int c) { return -99999999.0 - static_cast<double>(c) / 100.0; }

// The value returned when a result block cannot be allocated in multithread
// mode.
inline constexpr double allocation_failure_value = -99999999.8;

// True when x is an encoded status: its integer part is -99999999.
inline bool is_encoded_status(double x) { return std::trunc(x) == -99999999.0; }

// True when x is a finite number that is not an encoded status.
inline bool is_usable(double x) { return std::isfinite(x) && !is_encoded_status(x); }

}  // namespace kedo::garch
