// The zero curve a rate tree is fitted to, from a curve argument as it
// stands: a CurrencyArray read with a technique and curve kind from the
// curve's spot date, or a 1 x 1 constant rate. It needs nothing of the swap
// add-in's state (the swap add-in resolves its storage keys first), so that
// another add-in can compile it in.
#pragma once

#include <cstddef>

#include "frame/num_array.h"
#include "swap/curve_reading.h"
#include "swap/rate_tree.h"

namespace kedo::swap {

class ZeroTreeCurve : public TreeCurve {
public:
    // `unstable`: a block the caller may overwrite while the curve is read,
    // which the rows are copied out of (see CurveRows).
    ZeroTreeCurve(const NumArray* curve, Technique technique, CurveKind kind, const NumArray* unstable = nullptr);

    // Today's short rate r0: the constant rate of a 1 x 1 argument; for a
    // curve with a spot date above 0 the one-day zero rate from spot,
    // compounded 10,000,000 times a year; 0 for a curve without one.
    double short_rate() const { return short_rate_; }

    // P(0, t) = the discount factor at spot + 365 t (exp(-r0 t) for a
    // constant rate, 1 for a curve without a spot date); false when the
    // curve cannot be read with the technique and kind.
    bool discount_factors(const double* times, std::size_t count, double* out) const override;

private:
    CurveRows rows_;
    Technique technique_;
    CurveKind kind_;
    bool dated_ = false;
    double spot_ = 0.0;
    double short_rate_ = 0.0;
};

}  // namespace kedo::swap
