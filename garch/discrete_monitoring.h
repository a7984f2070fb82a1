// Barriers and floating-strike lookbacks watched at expiry only (V1) or at
// T/2 and T (V2), under a constant volatility. The inputs are checked by the
// caller; the strike is off the barrier and the spot inside it.
#pragma once

#include "garch/constant_vol_closed_form.h"

namespace kedo::garch {

// Barrier kinds 2..5 with the barrier tested against S_T only: the option
// pays in the live region and the rebate is paid at expiry in the other.
double barrier_once(const ConstantVolInputs& in, int kind, double barrier, double rebate);

// The same kinds with the barrier tested at T/2 and T: a knock-out's rebate
// is paid at the observation that breaches, a knock-in's at expiry when
// neither does. The rebate terms use N and the bivariate M with correlation
// sqrt(0.5); the option terms are integrated over the level at T/2 with the
// exact normal distribution inside, to 1e-12 of the spot (code 43 when the
// integration does not settle).
double barrier_twice(const ConstantVolInputs& in, int kind, double barrier, double rebate);

// The floating-strike lookback (strike argument = the extreme so far, the
// spot already folded in) with the extreme compared with S_T only, and with
// S_{T/2} and S_T.
double lookback_once(const ConstantVolInputs& in);
double lookback_twice(const ConstantVolInputs& in);

}  // namespace kedo::garch
