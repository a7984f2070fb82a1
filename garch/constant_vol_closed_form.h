// Closed forms under a constant volatility: the European vanilla, the two
// digitals, the four single barriers with rebate (continuously monitored,
// and watched at n dates), the one-touches, the floating-strike lookback and
// the compound option. Each returns the value, or an engine code encoded as
// -99999999 - c/100.
#pragma once

#include <cstdint>

namespace kedo::garch {

struct ConstantVolInputs {
    double spot = 0.0;      // S, or the spot net of dividends where the kind allows them
    double strike = 0.0;
    double vol = 0.0;
    double rate = 0.0;      // the curve's rate to expiry
    double div_rate = 0.0;  // q; the rate itself on a futures price (carry 0)
    double expiry = 0.0;
    bool call = true;
    int64_t steps = 0;      // monitoring dates of the barriers and the lookback: 0 continuous

    double carry() const { return rate - div_rate; }
};

// The checks of the European formula: 1 spot, 2 strike, 3 volatility, 4
// expiry not in (0, 1e50]; 19 |r|, 20 |q| above 1e50; 41 sigma sqrt(T) not
// positive. 0 when all pass.
int european_checks(const ConstantVolInputs& in);

// Black-Scholes-Merton with the suite's normal distribution function.
double european_value(const ConstantVolInputs& in);

double cash_or_nothing(const ConstantVolInputs& in, double amount);
double asset_or_nothing(const ConstantVolInputs& in);

// Kinds 2 down-and-in, 3 up-and-in, 4 down-and-out, 5 up-and-out with
// barrier H and rebate R (a knock-out's paid at the touch, a knock-in's at
// expiry when it never knocked in), watched continuously (steps 0), at
// expiry only (1), at T/2 and T (2), or interpolated between those for
// steps >= 3. Codes 8 (barrier), 11 (rebate), 9 (negative steps), 41, 43.
double single_barrier(const ConstantVolInputs& in, int kind, double barrier, double rebate);

// Kind 13 (up) and 14 (down): the strike argument is the barrier, `amount`
// is paid at the touch.
double one_touch(const ConstantVolInputs& in, int kind, double amount);

// Kind 7: the strike argument is the extreme observed so far (the minimum
// for a call, the maximum for a put). Code 41 for a carry of 0.
double floating_lookback(const ConstantVolInputs& in);

// Kind 8: an option with strike K and expiry T on an option of strike
// `underlying_strike`, expiry `underlying_expiry` (years from today, beyond
// T: else code 4) and class `underlying_class` (0 or 1: else code 5).
double compound_option(const ConstantVolInputs& in, double underlying_strike, double underlying_expiry,
                       double underlying_class);

// The value of the n-date interpolation from the continuous value and the
// values watched once and twice: V + a/sqrt(n) + (V1 - V - a)/n with
// a = (2 V2 - V1 - V)/(sqrt(2) - 1); code 41 when negative.
double interpolate_monitoring(double continuous, double once, double twice, int64_t n);

// (H/S)^p as the barrier formulas use it: +infinity is taken as 1e50 and a
// subnormal power as 0; -infinity or not a number gives the value
// -99999999.4 - c 0.0001 with c = 2 or 3.
double barrier_power(double ratio, double exponent);

}  // namespace kedo::garch
