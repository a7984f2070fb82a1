// The share price at a rate-tree node spread over the share's own
// uncertainty: two driftless lognormal binomial distributions of the share
// at a time ahead, of n and n - 1 steps, averaged.
#pragma once

#include <vector>

namespace kedo::convertible {

// One sample: the share price as a multiple of the node's, and its weight.
struct ShareSample {
    double factor;
    double weight;
};

// The binomial steps of the samples on a level with an active call/put row
// of a tree of `tree_steps`: N, or 3N when the row has a trigger, kept to
// 62 ... 1050.
int sample_steps(int tree_steps, bool triggered);

// The samples of the two distributions of `steps` and `steps - 1` steps
// over `years` at volatility `vol`: up moves u = exp(vol sqrt(years / n)),
// down 1 / u, the up probability 1 / (1 + u) that keeps the mean at the
// node's price, binomial weights, each distribution weighted one half.
// Samples too unlikely to move a mean by a rounding error (weight, and
// weight times factor, below 1e-18) are left out and the rest renormalised.
void binomial_samples(double vol, double years, int steps, std::vector<ShareSample>& out);

// How many samples binomial_samples gives for the same arguments.
int sample_count(double vol, double years, int steps);

}  // namespace kedo::convertible
