// The exotic binomial lattice: Cox-Ross-Rubinstein steps on the escrowed spot,
// per-kind payoffs and knock or exercise tests with monitoring windows,
// dividends restored segment by segment, knock-ins by parity, compounds on the
// options add-in's price and ladders as sums of knock-outs.
#pragma once

#include <cstdint>

#include "exotic/exotic_request.h"

namespace kedo::exotic {

// What one lattice valuation yields.
struct TreeValues {
    bool ok = false;
    double price = ERROR_VALUE;
    double delta = ERROR_VALUE;
    double gamma = ERROR_VALUE;
    double fugit = ERROR_VALUE;
};

// Steps of one lattice: |n|, at least 3 (4 when even), at most 5,000 (4,999
// when odd), so that the parity never changes.
int64_t lattice_steps(int64_t n);

// The lattice entry with `steps` steps (normalised here). Kinds it cannot
// lattice (0, 1, 6, 7, 12) are valued by the exotic engine with selector 1
// and the odd model of the family, and give that price and fugit; kinds 10
// and 11, GARCH and invalid models, inputs out of range, a non-positive
// escrowed spot, a branch probability outside [0, 1] or a failing underlying
// valuation give ok = false.
TreeValues exotic_tree(const EngineRequest& rq, int64_t steps);

}  // namespace kedo::exotic
