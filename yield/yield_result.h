// The result array of the yield function: its element positions, its mode
// codes and the static block it is written into.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "yield/bond_yield.h"

namespace kedo::yield {

// What the figure argument is.
namespace mode {
inline constexpr int16_t price_of_yield = 1;  // the figure is a yield: price the bond
inline constexpr int16_t yield_of_price = 7;  // the figure is a clean price: its yield
}  // namespace mode

// Element positions (0-based, row-major) in the 28-value result; the others
// hold 0.
namespace element {
inline constexpr std::size_t mode = 0;
inline constexpr std::size_t yield = 1;           // compounded once a year
inline constexpr std::size_t periodic_yield = 2;  // the same compounded CPA times a year
inline constexpr std::size_t years = 3;           // to maturity, actual / 365
inline constexpr std::size_t coupons = 4;         // payments still to come
inline constexpr std::size_t previous_coupon = 5;
inline constexpr std::size_t next_coupon = 6;
inline constexpr std::size_t clean = 7;
inline constexpr std::size_t dirty = 8;  // the accrued interest is dirty - clean
inline constexpr std::size_t accrued_days = 9;
inline constexpr std::size_t status = 27;  // a YieldStatus: 0 for success
inline constexpr std::size_t count = 28;
}  // namespace element

// The figures of one call laid out in the add-in's static block (a column of
// 28 values), which the next call overwrites.
NumArray* yield_result(int16_t mode, YieldStatus status, const BondFigures& figures, int16_t cpa);

// The yield function: `figure` is a yield (mode 1) or a clean price (mode 7).
NumArray* yield_curve_figures(int16_t mode, double figure, const YieldBond& bond);

}  // namespace kedo::yield
