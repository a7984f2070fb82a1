// Table lookups at many points, the two-dimensional grid lookup and the slot
// store's worksheet face.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "interp/technique.h"

namespace kedo::interp {

// Interpolated values at every element of `points` (row-major), read from
// value column `column` (0-based) of the table, in the shared result buffer
// shaped like `points`; the empty result on bad input.
NumArray* lookup_column(const NumArray* points, const NumArray* times, const NumArray* values, Technique code,
                        double spot, std::size_t column);

// As lookup_column with the 1-based column checked against the value
// argument as passed (a slot reference admits column 1 only).
NumArray* lookup_cols(const NumArray* points, const NumArray* times, const NumArray* values, Technique code,
                      double spot, int16_t col);

// Value on a grid whose row 0 holds the column keys and column 0 the row
// keys; the error value for a missing grid or one without a body.
double two_way_lookup(double column_value, double row_value, const NumArray* grid, Technique code);

int16_t store_slot(int16_t slot, const NumArray* array);

}  // namespace kedo::interp
