// Zero curves as every curve consumer of the swap add-in reads them: rows of
// (date, discount factor from the spot date, continuously compounded
// actual/365 zero yield) in increasing date order. Here are the reading of a
// curve argument through the curve store (the reads themselves are in
// curve_reading.h), the zero-yield column, the working table the builders
// fill, and the curve result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "swap/curve_reading.h"

namespace kedo::swap {

// The most rows a built curve has: 4998 values, so that it always fits the
// 5000-value result block.
inline constexpr std::size_t max_curve_rows = 1666;
// Factors at or below this have no zero yield (it is set to 0).
inline constexpr double smallest_yield_factor = 5e-13;

// An array argument as the swap add-in's curve readers see it: resolved
// through the curve store, then its rows as CurveRows has them, copied also
// when the argument is the add-in's own result block, which a builder
// overwrites.
class CurveView : public CurveRows {
public:
    // Trailing rows are dropped while their first `checked` values are 0:
    // 3 for a curve read by the queries; 1 (the date alone) for the curves,
    // swap lists and blend tables of the swap-curve builder.
    explicit CurveView(const NumArray* argument, std::size_t checked = curve_columns);
};

// Column 2 from columns 0 and 1: -ln(df) * 365 / (date - spot), 0 where the
// factor is 5e-13 or less; on the spot date the value of the next row when
// the spot row comes first, else the straight line between its neighbours.
void fill_zero_yields(NumArray* curve);

// Orders the rows by date, keeping equal dates in their order. Only the
// dates and discount factors move; the zero yields are filled afterwards.
void sort_curve_rows(NumArray* curve);

// A curve that a builder fills: up to max_curve_rows rows of three columns,
// seen as a NumArray of the rows filled so far.
class WorkingCurve {
public:
    WorkingCurve();
    // False when the table could not be allocated.
    bool ready() const { return static_cast<bool>(table_); }

    std::size_t rows() const { return table_.get()->rows; }
    // True when `more` rows still fit.
    bool room_for(std::size_t more) const { return rows() + more <= max_curve_rows; }
    // Appends (date, df, 0); the caller checks the room first.
    void push(double date, double df);
    void pop() { --table_.get()->rows; }
    void clear() { table_.get()->rows = 0; }

    double date(std::size_t row) const { return value(row, 0); }
    double df(std::size_t row) const { return value(row, 1); }
    void set_date(std::size_t row, double date) { table_.get()->values[row * curve_columns] = date; }
    void set_df(std::size_t row, double df) { table_.get()->values[row * curve_columns + 1] = df; }

    NumArray* array() { return table_.get(); }
    const NumArray* array() const { return table_.get(); }

private:
    double value(std::size_t row, std::size_t column) const {
        return table_.get()->values[row * curve_columns + column];
    }
    OwnedArray table_;
};

// Copies the curve into the result block and finishes it (zero rows up to
// 120 rows); a null curve gives the 0-row result of 3 columns.
NumArray* curve_result(const NumArray* curve);

}  // namespace kedo::swap
