// The zero curve a rate tree of the swap add-in is fitted to, from its curve
// arguments: a CurrencyArray (or its storage key) read with a technique and
// curve kind from the curve's spot date, or a 1 x 1 constant rate.
#pragma once

#include <cstddef>

#include "frame/num_array.h"
#include "swap/currency_array.h"
#include "swap/rate_tree.h"

namespace kedo::swap {

class SwapTreeCurve final : public TreeCurve {
public:
    SwapTreeCurve(const NumArray* argument, Technique technique, CurveKind kind);

    // Today's short rate r0: the constant rate of a 1 x 1 argument; for a
    // curve with a spot date above 0 the one-day zero rate from spot,
    // compounded 10,000,000 times a year; 0 for a curve without one.
    double short_rate() const { return short_rate_; }

    // P(0, t) = the discount factor at spot + 365 t (exp(-r0 t) for a
    // constant rate, 1 for a curve without a spot date); false when the
    // curve cannot be read with the technique and kind.
    bool discount_factors(const double* times, std::size_t count, double* out) const override;

private:
    CurveView view_;
    Technique technique_;
    CurveKind kind_;
    bool dated_ = false;
    double spot_ = 0.0;
    double short_rate_ = 0.0;
};

}  // namespace kedo::swap
