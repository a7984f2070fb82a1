// QHR_CALC_PRICE: option prices under a constant or a GARCH volatility. The
// argument preparation, the dispatch by model between the Monte Carlo
// engine, the constant-volatility closed forms and the early-exercise
// lattice, and the 3-row result (price, standard error, code).
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "garch/garch_request.h"
#include "garch/monte_carlo_pricing.h"

namespace kedo::garch {

// The spot net of the request's dividends (type 1 less D e^{-r t} at the
// curve's rate to expiry, type 2 times 1 - D/100, type 3 less D); 0 or less
// when they take it all.
double spot_net_of_dividends(const GarchRequest& request);

// Values a checked pricing request by its model.
PriceOutcome price_request(const GarchRequest& request);

// The default step count for steps 0 with a Monte Carlo model: the trading
// days to expiry, (expiry - today) 0.690410958 in dates or T 252 in years,
// whole, at least 10.
int64_t default_steps(double expiry, double today);

NumArray* calc_price_result(const NumArray* rate, double spot, double strike, const NumArray* volatility,
                            double expiry, double div_rate, int16_t option_class, int16_t model,
                            const NumArray* exotic, int32_t steps, int32_t simulations, const NumArray* div_amounts,
                            const NumArray* div_dates, int16_t div_type, int32_t convention, double today,
                            double spot_date, double value_date, double trading_hours);

}  // namespace kedo::garch
