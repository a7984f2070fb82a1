/*
 * Resolves the curve argument through the shared swap state, then leaves all reading to
 * ZeroTreeCurve.
 */
#include "swap/tree_curve.h"

#include "swap/swap_state.h"

namespace kedo::swap {

SwapTreeCurve::SwapTreeCurve(const NumArray* argument, Technique technique, CurveKind kind)
    : ZeroTreeCurve(swap_state().curves.resolve(argument), technique, kind, swap_state().result_block.get()) {}

}  // namespace kedo::swap
