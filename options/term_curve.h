// Term structures of rate, volatility and dividend rate, and the compounding
// conventions that turn curve rates into growth factors and effective rates.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::options {

// TermCurve read at time t (years) from a table of several rows or columns.
double curve_table_value(const NumArray* curve, double t);

// TermCurve read at time t (years): 0 for an absent or empty curve, the first
// element of a single column, else the table rule of curve_table_value.
inline double curve_value(const NumArray* curve, double t) {
    if (curve && curve->rows == 1 && curve->columns == 1) return curve->values[0];
    return curve_table_value(curve, t);
}

// False when a value of the curve (a time or a rate) is not a finite
// number: such a curve cannot be read, and the valuation fails.
bool curve_finite(const NumArray* curve);

// InterestBasis growth factor G(t) of the curve rate read at t; 0 for a basis
// code outside 0..7.
double growth_factor(const NumArray* curve, int32_t basis, double t);

// Effective continuous rate between spot time ts and value time tv over an
// expiry of T years: ln(G(tv) / G(ts)) / T.
double compounded_rate(const NumArray* curve, int32_t basis, double ts, double tv, double expiry);

inline double effective_rate(const NumArray* curve, int32_t basis, double ts, double tv, double expiry) {
    if (expiry == 0.0) return 0.0;
    if (basis == 0 || basis == 1) {
        // From the spot date to expiry the curve rate is the rate itself.
        if (ts == 0.0 && tv == expiry) {
            const double r = curve_value(curve, tv);
            if (r * tv < 700.0 && r * tv > -700.0) return r;
        }
        // ln(e^a / e^b) is a - b: skip the exponential round trip while both
        // factors are well inside the range of a double.
        const double xv = curve_value(curve, tv) * tv;
        const double xs = ts != 0.0 ? curve_value(curve, ts) * ts : 0.0;
        if (xv < 700.0 && xv > -700.0 && xs < 700.0 && xs > -700.0) return (xv - xs) / expiry;
    }
    return compounded_rate(curve, basis, ts, tv, expiry);
}

// The curve with `shift` added to every value element (not the time column),
// or to the single element of a 1 x 1 array; a single column of several rows is
// left as it is. Writes the curve to use into *result (the original or the
// copy held by `storage`); false when the copy cannot be allocated.
bool shifted_curve(const NumArray* curve, double shift, OwnedArray& storage, const NumArray** result);

}  // namespace kedo::options
