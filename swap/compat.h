// The older currency interface: a 40-value array of polynomial fits (in days
// from spot) of zero and swap rates, band weights that blend two fits, the
// spot date, the money-market day basis, an FX rate and a volatility fit.
// Readers for discount factors, forward zero, swap and FRA rates, and the two
// rounding helpers exported with them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

namespace kedo::swap {

// Read-only view of the 40 values, by position in row-major order (any shape
// with 40 cells). Positions past the end of a shorter array are never read.
class InterfaceArray {
public:
    static constexpr std::size_t size = 40;

    explicit InterfaceArray(const NumArray* values) : values_(values) {}

    bool missing() const { return values_ == nullptr; }
    // Exactly 40 values.
    bool exact() const { return element_count(values_) == size; }
    // At least 40 values: every position can be read.
    bool complete() const { return element_count(values_) >= size; }

    double at(std::size_t k) const { return element(values_, k, 0.0); }
    double spot() const { return at(23); }
    double days_per_annum() const { return at(7); }
    double fx_rate() const { return at(31); }

    // Band weight of the A fits at d days from spot: 1 from 1095 days on.
    double weight(double days) const;
    // Blended annually compounded zero rate and swap rate at a serial date.
    double zero_rate(double date) const;
    double swap_rate(double date) const;

private:
    double poly(std::size_t first, double d) const;
    const NumArray* values_;
};

// Dates the interface can be read at: strictly between 31000 and 55000.
bool interface_date_valid(double date);

// The readers of the registered functions; 0 when the dates or the fits
// cannot give a rate. The array must hold all 40 values.
double interface_discount_factor(const InterfaceArray& curve, double date);
double interface_forward_zero(const InterfaceArray& curve, double from, double to);
double interface_forward_swap(const InterfaceArray& curve, double from, double to);
double interface_fra_rate(const InterfaceArray& curve, double from, double to);
double interface_volatility(const InterfaceArray& curve, double date);

// x rounded to `decimals` places, halves away from zero, or truncated toward
// zero. Decimals beyond what a double resolves leave x as it is; rounding to
// a power of ten beyond the double range gives 0.
double round_number(double x, int decimals, bool truncate);

}  // namespace kedo::swap
