// Test helpers for KEDOCONV (its declarations come from the public header): a
// convertible with every argument named, for the tests to change what they
// need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/num_array.h"

#include "kedo/kedoconv.h"

namespace qvr {

// A caller-owned array of rows x columns filled row by row; an absent array
// for 0 x 0.
class Array {
public:
    Array() = default;
    // Values past rows x columns are dropped, so a list that is too long cannot write beyond the
    // block. In a 2 x 4 array the fifth value lands in values[4], the start of the second row.
    Array(std::size_t rows, std::size_t columns, std::initializer_list<double> values) : a_(rows, columns) {
        std::size_t i = 0;
        for (double v : values)
            if (i < rows * columns) a_.get()->values[i++] = v;
    }
    // The same row-by-row filling for values worked out at run time, with the same bound on the
    // index.
    Array(std::size_t rows, std::size_t columns, const std::vector<double>& values) : a_(rows, columns) {
        for (std::size_t i = 0; i < values.size() && i < rows * columns; ++i) a_.get()->values[i] = values[i];
    }
    // Copying matters because tests pass a Convertible by value and then change one of its arrays,
    // as a repricing at another volatility does; the caller's convertible has to keep its own.
    Array(const Array& other) { a_.copy_of(other.get()); }
    Array& operator=(const Array& other) {
        // The guard keeps copy_of from being handed the very block it is about to replace.
        if (this != &other) a_.copy_of(other.get());
        return *this;
    }
    // Declaring the copy operations suppresses the implicit moves, so they are asked for here.
    Array(Array&&) = default;
    Array& operator=(Array&&) = default;
    static Array scalar(double v) { return Array(1, 1, {v}); }
    const NumArray* get() const { return a_.get(); }

private:
    kedo::OwnedArray a_;
};

// The values of a returned array, row-major.
inline std::vector<double> values_of(const NumArray* a) {
    // A null result becomes an empty vector, which lets callers test or index it without looking
    // at the pointer first.
    if (!a) return {};
    return std::vector<double>(a->values, a->values + kedo::element_count(a));
}

// A five-year convertible: 15 January 2024 to 15 January 2029, a 4 percent
// semi-annual coupon on 100, convertible at any time into 2 shares of 45 at
// 30 percent volatility, on a flat 5 percent yield.
struct Convertible {
    // Dates are day serials: 47133 - 45306 = 1827 days, five years of 365 days and two leap days.
    double value_date = 45306;
    double yld_vol = 0.1, mean_rev = 0.1;
    int16_t steps = 40;
    // Default arrays are absent ones, so the plain convertible has no call or put rows; the same
    // holds for credit_spread, bond_corr and the two dividend arrays.
    Array call_put;
    Array curve = Array::scalar(0.05);
    int16_t tech = 2, kind = 1, cpa = 2;
    Array cpn = Array::scalar(4);
    double mat_date = 47133, redem_px = 100;
    int16_t accrued_type = 4;
    Array credit_spread;
    double share_px = 45;
    Array conv_sch = Array::scalar(2);
    Array share_vol = Array::scalar(0.3);
    double div = 0.0, fx = 1, fx_vol = 0, fx_corr = 0;
    Array bond_corr;
    double call_notice = 30;
    Array pv_divs, d_times;

    // Arguments go by position, and many neighbours share a type, so two swapped ones would still
    // compile. Keep this order in step with the declaration above.
    const NumArray* call(const char* codes) const {
        return QVR_CONVERTIBLE_OPTION(codes, value_date, yld_vol, mean_rev, steps, call_put.get(), curve.get(), tech,
                                      kind, cpa, cpn.get(), mat_date, redem_px, accrued_type, credit_spread.get(),
                                      share_px, conv_sch.get(), share_vol.get(), div, fx, fx_vol, fx_corr,
                                      bond_corr.get(), call_notice, pv_divs.get(), d_times.get());
    }
    std::vector<double> values(const char* codes) const { return values_of(call(codes)); }
    // at(0) throws on an empty result, so a null return fails the test instead of reading past the
    // end.
    double value(const char* code) const { return values(code).at(0); }
    // The target price takes the place of share_vol, which this call never reads: changing
    // share_vol moves value() but not implied().
    double implied(double price, double tol = 0.0001, double guess = 0.25) const {
        return QVR_IMPLIEDVOL(value_date, yld_vol, mean_rev, steps, call_put.get(), curve.get(), tech, kind, cpa,
                              cpn.get(), mat_date, redem_px, accrued_type, credit_spread.get(), share_px,
                              conv_sch.get(), price, div, fx, fx_vol, fx_corr, bond_corr.get(), call_notice,
                              pv_divs.get(), d_times.get(), tol, guess);
    }
};

}  // namespace qvr
