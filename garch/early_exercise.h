// Early exercise of the vanilla (kind -2) under a constant volatility: the
// Roll-Geske-Whaley closed form for a call with discrete dividends, and the
// single-precision recombining binomial lattice.
#pragma once

#include <cstdint>
#include <vector>

#include "garch/constant_vol_closed_form.h"
#include "garch/garch_request.h"

namespace kedo::garch {

// A discrete dividend for early exercise: its time, its amount as given and
// its type (1 cash paid at its time, 2 percent of the spot, 3 cash already in
// today's money).
struct ExerciseDividend {
    double time;
    double amount;
};

// The American call with discrete dividends: the larger of the European call
// on the spot net of all dividends and the Roll-Geske-Whaley value for the
// last dividend on the spot net of the earlier ones. `in.spot` is the spot
// itself. Codes of the European formula, 16 (spot net of dividends not
// positive), 41 (a critical price that cannot be found).
double roll_geske_whaley(const ConstantVolInputs& in, const std::vector<ExerciseDividend>& dividends, int type);

// The lattice of n steps (1..100,000, else code 9) in single precision: node
// prices on the spot less the present value of the dividends, with the value
// of the dividends still to come added back; moment-matched branch
// probabilities; each step discounted at the rate. Dividends are placed at
// the nearest step (a time after expiry is code 14, a zero amount code 16;
// times at or before 0 are past and left out); a spot net of dividends that
// is not positive is code 16. Calls are worth at least the European value.
double binomial_lattice(const ConstantVolInputs& in, const std::vector<ExerciseDividend>& dividends, int type,
                        int64_t steps);

inline constexpr int64_t max_lattice_steps = 100'000;

}  // namespace kedo::garch
