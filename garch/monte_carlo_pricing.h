// The Monte Carlo price of the GARCH engine: antithetic pairs or single
// paths on the request's grid, the control variate of a GARCH vanilla, and
// the mean and standard error over the paths.
#pragma once

#include <cstdint>

#include "garch/garch_request.h"

namespace kedo::garch {

// A price with its standard error, or the engine code (code != 0, the price
// and error then meaningless). Codes are whole numbers except the
// fractional ones that the barrier powers report.
struct PriceOutcome {
    double price = 0.0;
    double standard_error = 0.0;
    double code = 0.0;
};

inline PriceOutcome failed(double code) { return PriceOutcome{0.0, 0.0, code}; }

// The most path pieces (paths times draws per path) one request may ask for.
inline constexpr double max_path_work = 2e9;

// Prices a Monte Carlo request (models 0, 2, 10, 12). With `use_control`
// false the control variate is left out even where it applies (for tests).
PriceOutcome monte_carlo_price(const GarchRequest& request, double spot_net_of_dividends, bool use_control = true);

}  // namespace kedo::garch
