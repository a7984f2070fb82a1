// ln Gamma by the Lanczos approximation and the regularized upper incomplete
// gamma function Q(a, x).
#pragma once

namespace kedo::garch {

// ln Gamma(z) for z > 0; arguments of 1 or less go through the reflection
// formula, Gamma(z) Gamma(1 - z) = pi / sin(pi z), with Gamma(1 - z) =
// Gamma(2 - z)/(1 - z) so that the Lanczos sum is always taken above 1.
double log_gamma(double z);

// Q(a, x) = Gamma(a, x)/Gamma(a): the encoded status 41 when a <= 0 or
// x < 0, 1 at x = 0, the series of P = 1 - Q below x = a + 1 and the
// continued fraction (modified Lentz) above; the encoded status 42 when
// either takes more than 10,000 steps.
double upper_incomplete_gamma(double a, double x);

}  // namespace kedo::garch
