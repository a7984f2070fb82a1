// The zero curve a rate tree of the swap add-in is fitted to, from its curve
// arguments: a CurrencyArray or its storage key, read with a technique and
// curve kind from the curve's spot date, or a 1 x 1 constant rate.
#pragma once

#include "frame/num_array.h"
#include "swap/currency_array.h"
#include "swap/zero_tree_curve.h"

namespace kedo::swap {

class SwapTreeCurve final : public ZeroTreeCurve {
public:
    // The argument resolved through the curve store; its rows are copied
    // when it is the add-in's own result block.
    SwapTreeCurve(const NumArray* argument, Technique technique, CurveKind kind);
};

}  // namespace kedo::swap
