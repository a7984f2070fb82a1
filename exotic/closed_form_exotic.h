// Closed forms of the average-price option, the cash-or-nothing digital and
// the contingent-premium option (narrow vanilla spreads), and the
// floating-strike lookback, built on the options add-in's dated functions.
#pragma once

#include "exotic/exotic_request.h"
#include "exotic/option_calls.h"

namespace kedo::exotic {

// The vanilla valuation of the request's own inputs with the family's
// European model.
VanillaCall vanilla_of(const EngineRequest& rq);

// The valuation of a compound's underlying option (kind 8): strike e[1], life
// e[2] after expiry, class e[3], model e[5] (default the request's base
// model), volatility e[6] (default the request's), steps the integer part of
// e[7] + 0.001 (default 42); the caller supplies the spot and the dividends.
VanillaCall compound_underlying(const EngineRequest& rq);

// Each fills the vector slots that `selector` asks for and leaves the others
// as they are; without `with_price` the price is left to the caller (the even
// models take it from the Monte Carlo engine).
// Kinds 0 and 1: parameters out of range leave every value untouched.
void average_price_option(const EngineRequest& rq, int selector, bool with_price, ResultBlock& out);
// Kind 12 (digital = true) and kind 6.
void digital_spread(const EngineRequest& rq, bool digital, int selector, bool with_price, ResultBlock& out);
// Kind 7: the Goldman-Sosin-Gatto price of the floating-strike lookback.
double floating_lookback(const EngineRequest& rq);

}  // namespace kedo::exotic
