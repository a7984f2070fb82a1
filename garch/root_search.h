// Root search for the critical prices of the compound and early-exercise
// formulas: Brent's method on a bracket, and the outward search that finds a
// bracket on a half-line of prices.
#pragma once

#include <functional>

namespace kedo::garch {

// A root of f in [lo, hi], where f(lo) and f(hi) differ in sign (or one is
// 0), to within `tolerance` (absolute, in x) or an exact zero. False when
// the bracket does not hold, f is not finite, or 200 iterations pass.
bool brent_root(const std::function<double(double)>& f, double lo, double hi, double tolerance, double& root);

// A root of f on x > 0 for a function whose sign changes once: starting at
// `guess`, the bracket is widened by factors of 2 (at most 2000 times each
// way) until the sign changes, then refined by brent_root to a relative
// tolerance of 1e-13. False when no sign change is found.
bool positive_root(const std::function<double(double)>& f, double guess, double& root);

}  // namespace kedo::garch
