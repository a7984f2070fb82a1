// Zero curves as every curve consumer of the swap add-in reads them: rows of
// (date, discount factor from the spot date, continuously compounded
// actual/365 zero yield) in increasing date order. Here are the reading of a
// curve argument (through the curve store, without its trailing zero rows),
// its spot date, the zero-yield column, the working table the builders fill,
// and the discount-factor reads through the interpolation add-in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

// The interpolation add-in's column lookup, bound when KEDOSWAP is loaded.
extern "C" kedo::NumArray* QLR_LOOKUP_COLS(const kedo::NumArray* points, const kedo::NumArray* times,
                                           const kedo::NumArray* values, int16_t technique, double spot,
                                           int16_t col);

namespace kedo::swap {

// Interpolation technique code, passed through to the interpolation add-in.
using Technique = int16_t;
inline constexpr Technique log_linear_discount = 2;  // constant forwards between the nodes

// Which column of a curve is interpolated: 1 the discount factors, 2 the zero
// yields (turned back into discount factors after the lookup).
using CurveKind = int16_t;
namespace curve_kind {
inline constexpr CurveKind discount_factors = 1;
inline constexpr CurveKind zero_yields = 2;
}  // namespace curve_kind
inline bool valid_curve_kind(CurveKind kind) {
    return kind == curve_kind::discount_factors || kind == curve_kind::zero_yields;
}

inline constexpr std::size_t curve_columns = 3;
// The most rows a built curve has: 4998 values, so that it always fits the
// 5000-value result block.
inline constexpr std::size_t max_curve_rows = 1666;
// The most dates one lookup of the interpolation add-in takes.
inline constexpr std::size_t max_lookup_dates = 1000;
// Stands for a curve without a spot date.
inline constexpr double no_spot_date = -99.9;
// Dates more than this many days before the spot date are read as 0.
inline constexpr double days_before_spot_read = -10000.0;
// Factors at or below this have no zero yield (it is set to 0).
inline constexpr double smallest_yield_factor = 5e-13;

// The number of rows left when trailing rows whose first `checked` values
// (at most the column count) are all 0 are dropped.
std::size_t live_rows(const NumArray* array, std::size_t checked);

// An array argument as the curve readers see it: resolved through the curve
// store and shortened by its trailing zero rows. The view copies the rows
// when it must shorten them (the interpolation add-in reads the row count
// from the array itself) or when the argument is the add-in's own result
// block, which a builder overwrites.
class CurveView {
public:
    // Trailing rows are dropped while their first `checked` values are 0:
    // 3 for a curve read by the queries; 1 (the date alone) for the curves,
    // swap lists and blend tables of the swap-curve builder.
    explicit CurveView(const NumArray* argument, std::size_t checked = curve_columns);

    const NumArray* array() const { return array_; }  // never null
    std::size_t rows() const { return array_->rows; }
    std::size_t columns() const { return array_->columns; }
    bool empty() const { return rows() == 0 || columns() == 0; }
    double at(std::size_t row, std::size_t column) const { return array_->values[row * columns() + column]; }
    // True when the curve can be read for `kind`: it has rows and more
    // columns than the kind's number.
    bool readable(CurveKind kind) const {
        return valid_curve_kind(kind) && rows() > 0 && columns() > static_cast<std::size_t>(kind);
    }

private:
    const NumArray* array_;
    OwnedArray copy_;
};

// The date of the first of rows 0 to 3 whose discount factor is exactly 1,
// else of row 0; no_spot_date for a curve without rows or with fewer than 3
// columns.
double curve_spot_date(const NumArray* curve);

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

// Up to max_lookup_dates dates as the interpolation add-in takes them.
class DateArray : public FixedArray<max_lookup_dates> {
public:
    DateArray() : FixedArray<max_lookup_dates>(0, 1) {}
    // Sets the dates; false (and no dates) when there are more than fit.
    bool assign(const double* dates, std::size_t count);
    // A copy of `dates` in its shape (0 rows when it is missing); false (and
    // no dates) when it has more values than fit.
    bool copy_of(const NumArray* dates);
    std::size_t size() const { return element_count(get()); }
};

// Column `col` (1-based) of `curve` interpolated at every date, node times
// from column 0: the interpolation add-in's result block, valid until the
// next call into that add-in.
const NumArray* lookup_curve_column(const NumArray* dates, const NumArray* curve, Technique technique, double spot,
                                    int16_t col);

// Discount factors at every element of `dates` as the interpolation add-in
// looks them up from `spot`: column kind + 1 of the curve (a table of at
// least kind + 1 columns), zero yields turned into factors. Left in that
// add-in's result block, which is returned; null when the lookup does not
// give one value per date.
NumArray* lookup_discount_factors(const NumArray* dates, const NumArray* curve, Technique technique, CurveKind kind,
                                  double spot);

// A discount factor with `spread` added to its zero rate compounded
// `per_year` times a year: (df^(1/(m tau)) + spread/m)^(m tau), tau = (spot -
// date) / 365 in years. tau = 0 and spread = 0 leave the factor as it is.
double spread_discount_factor(double df, double spread, double per_year, double tau);

// Discount factors at every element of `dates` (row-major): the curve's
// column for `kind` interpolated with `technique` from its spot date, 0 for a
// date more than 10000 days before spot, yields turned into factors, and a
// spread (decimal) above -1 added to the annually compounded zero rate. The
// values are left in the interpolation add-in's result block, which is
// returned; null when the curve cannot be read for the kind or the lookup
// does not give one value per date. `dates` must not be that block.
NumArray* curve_discount_factors(const NumArray* dates, const CurveView& curve, Technique technique,
                                 CurveKind kind, double spread);

// The same values copied out at once into `out` (one per date).
bool read_discount_factors(const NumArray* dates, const CurveView& curve, Technique technique, CurveKind kind,
                           double spread, double* out);

// One date; `ok` (when given) tells whether the read worked, and a failed
// read gives 0.
double discount_factor_at(double date, const CurveView& curve, Technique technique, CurveKind kind,
                          double spread = 0.0, bool* ok = nullptr);

// Copies the curve into the result block and finishes it (zero rows up to
// 120 rows); a null curve gives the 0-row result of 3 columns.
NumArray* curve_result(const NumArray* curve);

}  // namespace kedo::swap
