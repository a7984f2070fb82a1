// Term structures of rate, volatility and dividend rate, and the compounding
// conventions that turn curve rates into growth factors and effective rates.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::options {

// TermCurve read at time t (years); see curve_value in term_curve.cpp.
double curve_value(const NumArray* curve, double t);

// InterestBasis growth factor G(t) of the curve rate read at t; 0 for a basis
// code outside 0..7.
double growth_factor(const NumArray* curve, int32_t basis, double t);

// Simple interest on a year of `year_days` days over t years, with annual
// compounding of whole years beyond 370 days; reciprocal for negative t.
double simple_growth(double rate, double t, double year_days);

// Effective continuous rate between spot time ts and value time tv over an
// expiry of T years: ln(G(tv) / G(ts)) / T.
double effective_rate(const NumArray* curve, int32_t basis, double ts, double tv, double expiry);

// The curve with `shift` added to every value element (not the time column),
// or to the single element of a 1 x 1 array; a single column of several rows is
// left as it is. Writes the curve to use into *result (the original or the
// copy held by `storage`); false when the copy cannot be allocated.
bool shifted_curve(const NumArray* curve, double shift, OwnedArray& storage, const NumArray** result);

}  // namespace kedo::options
