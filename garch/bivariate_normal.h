// The standard bivariate normal distribution function by Genz's refinement of
// the Drezner-Wesolowsky method (Gauss-Legendre quadrature of Plackett's
// identity, with an asymptotic expansion for |rho| near 1), accurate to
// about 1e-15, and the accurate univariate distribution function it uses.
#pragma once

namespace kedo::garch {

// P(X < x) for a standard normal X, to full double precision.
double normal_cdf_exact(double x);

// M(a, b; rho) = P(X < a, Y < b) for standard normals X, Y with correlation
// rho in [-1, 1]. Infinite limits are allowed; a NaN argument, or rho
// outside [-1, 1], gives NaN.
double bivariate_normal(double a, double b, double rho);

}  // namespace kedo::garch
