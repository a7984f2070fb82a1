// Normal functions, the adjusted spot and principal ratio, and the lognormal
// and normal closed forms with their analytic Greeks.
#pragma once

#include <cmath>

#include "options/option_types.h"

namespace kedo::options {

// Standard normal density and distribution with the suite's fixed constants
// (the density and the distribution use their two different constants).
inline double normal_pdf(double x) { return 0.39894228 * std::exp(-x * x / 2.0); }

inline double normal_cdf(double x) {
    const double z = std::fabs(x);
    const double k = 1.0 / (1.0 + 0.2316419 * z);
    const double poly =
        k * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
    const double g = 0.3989422808201694 * std::exp(-x * x / 2.0) * poly;
    return x >= 0.0 ? 1.0 - g : g;
}

// max(S - K, 0) for a non-zero class, max(K - S, 0) for class 0.
double intrinsic_value(double spot, double strike, int16_t option_class);

// Effective rate r, dividend rate q, carry b and volatility of a valuation.
struct MarketRates {
    double r = 0.0;
    double q = 0.0;
    double carry = 0.0;
    double sigma = 0.0;
};
MarketRates market_rates(const OptionInputs& in);

// The simple family's arguments: scalar rates and volatility, times in years
// from today, no dividends (class already folded, 2 -> 0).
struct ScalarOption {
    double rate = 0.0;
    double spot = 0.0;
    double strike = 0.0;
    double vol = 0.0;
    double time = 0.0;
    double div_rate = 0.0;
    int16_t option_class = CALL;
    int16_t model = 0;
};

// The rates of ScalarOption, the same as market_rates gives for the same
// arguments as 1 x 1 curves, read without building the curves.
MarketRates scalar_market_rates(const ScalarOption& o);

// Growth factor of the rate curve from time 0 used to present-value a cash
// dividend paid at t (0 skips the dividend).
double dividend_growth(const OptionInputs& in, double t);

// Spot lowered by every dividend paid in (0, T].
double adjusted_spot(const OptionInputs& in);

// Outstanding principal at expiry over principal today; 1 without adjustment.
double principal_ratio(const OptionInputs& in);

// Closed-form price of models 0, 2, 4, 6 and 8..11 (and of the European
// counterparts of the tree models when given their closed-form model code).
double closed_form_value(const OptionInputs& in);

// Analytic Greeks of the closed-form models: delta, gamma and kappa for all of
// them, theta and theta2 for the lognormal models. ERROR_VALUE when the
// quantity has no analytic form for the model or the valuation fails.
double closed_form_greek(const OptionInputs& in, Quantity q);

// The price (q price) or an analytic Greek of ScalarOption's fields, passed
// one by one so that they arrive in registers: a record built by the caller
// and read back in wider loads than it was stored with stalls the load.
double scalar_closed_form(Quantity q, double rate, double spot, double strike, double vol, double time, double div_rate,
                          int16_t option_class, int16_t model);
inline double closed_form_value(const ScalarOption& o) {
    return scalar_closed_form(Quantity::price, o.rate, o.spot, o.strike, o.vol, o.time, o.div_rate, o.option_class,
                              o.model);
}
inline double closed_form_greek(const ScalarOption& o, Quantity q) {
    return scalar_closed_form(q, o.rate, o.spot, o.strike, o.vol, o.time, o.div_rate, o.option_class, o.model);
}

}  // namespace kedo::options
