// Adaptive Gauss-Kronrod (7, 15) quadrature of a smooth function over a
// finite interval, for the option terms of the two-observation values.
#pragma once

#include <functional>

namespace kedo::garch {

struct QuadratureResult {
    double value = 0.0;
    double error = 0.0;   // estimated absolute error
    bool converged = false;
};

// The integral of f over [a, b], bisecting the interval with the largest
// error estimate until the total estimate is at most `tolerance` (absolute)
// or `max_intervals` intervals are in use. A non-finite value of f makes the
// result not converged.
QuadratureResult integrate(const std::function<double(double)>& f, double a, double b, double tolerance,
                           int max_intervals = 400);

}  // namespace kedo::garch
