// A currency's final zero curve from its cash curves (deposits, futures,
// FRAs, bills) and its par swaps, weighted class by class under a blend
// table of dates and weights; and the plain weighting of five ready curves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "swap/calendar.h"
#include "swap/currency_array.h"
#include "swap/swap_bootstrap.h"

namespace kedo::swap {

// The classes in their order of precedence, as the blend table's weight
// columns 1 to 5 give them.
inline constexpr std::size_t class_count = 5;
inline constexpr std::size_t cash_class_count = 4;  // deposits, futures, FRAs, bills
inline constexpr std::size_t swap_class = 4;
inline constexpr std::size_t blend_columns = 6;  // date and the five weights

struct SwapCurveRequest {
    const NumArray* cash[cash_class_count];  // deposits, futures, FRAs, bills
    const NumArray* swaps;                   // the swap list
    const NumArray* blend;
    CurveReading reading;
    const NumArray* swap_shift;  // percent added to each swap rate, read like a cash curve's input shift
};

// What a build did, for the benchmarks.
struct SwapCurveStats {
    std::size_t bootstrapped = 0;  // swaps bootstrapped
    std::size_t solved = 0;        // of which the search settled
    std::size_t values = 0;        // swap values computed in all
};

// Merges the dates of the cash curves, the swap list and the blend table in
// ascending order into `curve`: each date a swap matures on (weighted and
// after spot) is bootstrapped and its factor weighted with the cash classes';
// every other date weighted from the cash classes alone, when any of them
// has weight there. Zero yields filled. An invalid curve kind leaves the
// curve empty.
void build_swap_curve(WorkingCurve& curve, const SwapCurveRequest& request, SwapCurveStats* stats = nullptr);

// Builds, keeps the result under `key` (key 0 keeps nothing) and returns it
// in the result block, padded to 120 rows.
NumArray* create_swap_curve(const SwapCurveRequest& request, int32_t key);

struct BlendRequest {
    const NumArray* curves[class_count];  // deposits, futures, FRAs, bills, swaps
    const NumArray* blend;
    Technique technique;
    CurveKind kind;
};

// One row for every date of the five curves and the blend table: the
// weighted average of the curves' factors there (1 on the spot date), zero
// yields filled. An invalid curve kind leaves the curve empty.
void blend_curves(WorkingCurve& curve, const BlendRequest& request);

// blend_curves in the result block, padded to 120 rows; nothing is kept.
NumArray* blend_result(const BlendRequest& request);

}  // namespace kedo::swap
