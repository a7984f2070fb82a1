// Reading a zero curve, with nothing of the swap add-in's state: the rows of a
// curve argument without its trailing zero rows, its spot date, and the
// discount factors at any dates through the interpolation add-in. The swap
// add-in resolves its storage keys before it reads; another add-in compiles
// these files in and reads its curve arguments as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

// The interpolation add-in's column lookup, bound when the add-in is loaded.
extern "C" kedo::NumArray* QLR_LOOKUP_COLS(const kedo::NumArray* points, const kedo::NumArray* times,
                                           const kedo::NumArray* values, int16_t technique, double spot, int16_t col);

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
// The most dates one lookup of the interpolation add-in takes.
inline constexpr std::size_t max_lookup_dates = 1000;
// Stands for a curve without a spot date.
inline constexpr double no_spot_date = -99.9;
// Dates more than this many days before the spot date are read as 0.
inline constexpr double days_before_spot_read = -10000.0;

// The number of rows left when trailing rows whose first `checked` values
// (at most the column count) are all 0 are dropped.
std::size_t live_rows(const NumArray* array, std::size_t checked);

// The rows of a curve argument as the readers see them: shortened by its
// trailing zero rows. The rows are copied when they must be shortened (the
// interpolation add-in reads the row count from the array itself) or when
// the argument is `unstable`, a block that the caller may overwrite while it
// reads. A missing argument is the empty array (0 rows, 0 columns).
class CurveRows {
public:
    // Trailing rows are dropped while their first `checked` values are 0.
    explicit CurveRows(const NumArray* argument, std::size_t checked = curve_columns,
                       const NumArray* unstable = nullptr);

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
NumArray* curve_discount_factors(const NumArray* dates, const CurveRows& curve, Technique technique, CurveKind kind,
                                 double spread);

// The same values copied out at once into `out` (one per date).
bool read_discount_factors(const NumArray* dates, const CurveRows& curve, Technique technique, CurveKind kind,
                           double spread, double* out);

// One date; `ok` (when given) tells whether the read worked, and a failed
// read gives 0.
double discount_factor_at(double date, const CurveRows& curve, Technique technique, CurveKind kind, double spread = 0.0,
                          bool* ok = nullptr);

}  // namespace kedo::swap
