// Recombining binomial tree with early exercise, discrete dividends and
// principal scaling, for the tree models 1, 3, 5 and 7.
#pragma once

#include <cstdint>

#include "options/option_types.h"

namespace kedo::options {

// What a tree run must produce besides the price; a run that needs less skips
// the bookkeeping of the rest.
struct TreeNeeds {
    bool greeks = true;  // delta and gamma (the spot weights)
    bool fugit = true;   // expected exercise step
};

struct TreeResult {
    bool ok = false;
    double price = ERROR_VALUE;
    double delta = ERROR_VALUE;
    double gamma = ERROR_VALUE;
    double fugit = ERROR_VALUE;
    bool moved = false;  // a dividend step was raised to 2 by the clamp
};

// Step count of one tree: |n|, at least 3 (4 when even), at most 5000 (4999
// when odd).
int32_t normalise_steps(int64_t n);

// One tree of `steps` steps (normalised here). With `clamp` every dividend step
// below 2 is raised to 2 and reported in `moved`.
TreeResult binomial_tree(const OptionInputs& in, int64_t steps, bool clamp, TreeNeeds needs = {});

// The worksheet tree value: for in.steps > 0 the mean of trees of steps/2 and
// steps/2 - 1 steps, for in.steps < 0 one tree of |steps| steps.
TreeResult two_tree(const OptionInputs& in, bool clamp, TreeNeeds needs = {});

}  // namespace kedo::options
