// Test helpers for KEDGARCH (its declarations come from the public header): small
// helpers for building argument arrays and reading results.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frame/num_array.h"

#include "kedo/kedgarch.h"

namespace qhr {

// A caller-owned array of rows x columns filled row by row from `values`.
inline kedo::OwnedArray array(std::size_t rows, std::size_t columns, std::initializer_list<double> values = {}) {
    kedo::OwnedArray a(rows, columns);
    std::size_t i = 0;
    for (double v : values) {
        if (i < rows * columns) a.get()->values[i] = v;
        ++i;
    }
    return a;
}

inline kedo::OwnedArray column(const std::vector<double>& values) {
    kedo::OwnedArray a(values.size(), 1);
    if (a) std::copy(values.begin(), values.end(), a.get()->values);
    return a;
}

inline std::vector<double> values_of(const NumArray* a) {
    if (!a) return {};
    return std::vector<double>(a->values, a->values + static_cast<std::size_t>(a->rows) * a->columns);
}

// Column c of a result, top to bottom.
inline std::vector<double> column_of(const NumArray* a, std::size_t c) {
    std::vector<double> v;
    if (!a || c >= a->columns) return v;
    for (std::size_t r = 0; r < a->rows; ++r) v.push_back(a->values[r * a->columns + c]);
    return v;
}

// The encoded status c: -99999999 - c/100.
inline double status_value(int c) { return -99999999.0 - c / 100.0; }

// True when the result is the 1 x 1 array holding status c.
inline bool is_status(const NumArray* a, int c) {
    return a && a->rows == 1 && a->columns == 1 && a->values[0] == status_value(c);
}

// An OGARCH estimator column (code, closes per year, volatility, omega, the
// zero row, alpha, beta, lambda), as QHR_ESTIMATOR lays it out.
inline std::vector<double> ogarch_column(double vol = 0.2, double omega = 2e-6, double alpha = 0.08, double beta = 0.9,
                                         double lambda = 0.05) {
    return {1, 252, vol, omega, 0, alpha, beta, lambda};
}

// A caller-owned copy of `values` as rows x columns; absent when empty.
inline kedo::OwnedArray optional_array(const std::vector<double>& values, std::size_t columns = 0) {
    kedo::OwnedArray a;
    if (values.empty()) return a;
    const std::size_t c = columns ? columns : values.size();
    if (!a.reset((values.size() + c - 1) / c, c)) return a;
    double* out = a.get()->values;
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i];
    return a;
}

// One QHR_CALC_PRICE request with readable defaults: a one-year call at the
// money on a 5% rate and a 20% volatility, closed form (model 1).
struct PriceCall {
    std::vector<double> rate = {0.05};
    std::size_t rate_columns = 1;       // > 1: the rate is a table of this many columns
    double spot = 100, strike = 100;
    std::vector<double> volatility = {0.2};  // one column
    std::size_t volatility_columns = 1;
    double expiry = 1, div_rate = 0;
    int16_t option_class = 1, model = 1;
    std::vector<double> exotic = {-1};  // one row; empty: no array
    int32_t steps = 0, simulations = 0;
    std::vector<double> div_amounts, div_dates;
    int16_t div_type = 1;
    int32_t convention = 0;
    double today = 0, spot_date = 0, value_date = 0, trading_hours = 0;

    struct Result {
        double price, standard_error, code;
        // The error rows of code c: 0, the error value, c.
        bool failed_with(double c) const {
            return code == c && price == 0 && std::bit_cast<uint64_t>(standard_error) ==
                                                  std::bit_cast<uint64_t>(-99999999.9);
        }
    };
    Result call() const {
        const kedo::OwnedArray r = optional_array(rate, rate_columns);
        const kedo::OwnedArray v = optional_array(volatility, volatility_columns);
        const kedo::OwnedArray e = optional_array(exotic);
        const kedo::OwnedArray a = optional_array(div_amounts), d = optional_array(div_dates);
        const NumArray* out = QHR_CALC_PRICE(r.get(), spot, strike, v.get(), expiry, div_rate, option_class, model,
                                             e.get(), steps, simulations, a.get(), d.get(), div_type, convention,
                                             today, spot_date, value_date, trading_hours);
        if (!out || out->rows != 3 || out->columns != 1) return {0, 0, -1};
        return {out->values[0], out->values[1], out->values[2]};
    }
    double price() const { return call().price; }
};

// One QHR_SIMULATOR request: a year of constant 20% volatility on 4 steps,
// 5 simulations, seed 7.
struct SimulatorCall {
    std::vector<double> rate = {0.05};
    double spot = 100;
    std::vector<double> volatility = {0.2};
    double expiry = 1, div_rate = 0;
    int16_t model = 10;
    int32_t seed = 7;
    double window_start = 0, window_end = 0;
    int32_t steps = 4, simulations = 5;
    std::vector<double> div_amounts, div_dates;
    int16_t div_type = 0;
    int32_t convention = 0;
    double today = 0, spot_date = 0, value_date = 0, trading_hours = 0;

    struct Result {
        std::size_t rows = 0, columns = 0;
        std::vector<double> values;
        double at(std::size_t r, std::size_t c) const { return values[r * columns + c]; }
    };
    Result call() const {
        const kedo::OwnedArray r = optional_array(rate), v = optional_array(volatility, 1);
        const kedo::OwnedArray a = optional_array(div_amounts), d = optional_array(div_dates);
        const NumArray* out = QHR_SIMULATOR(r.get(), spot, v.get(), expiry, div_rate, model, seed, window_start,
                                            window_end, steps, simulations, a.get(), d.get(), div_type, convention,
                                            today, spot_date, value_date, trading_hours);
        Result res;
        if (!out) return res;
        res.rows = out->rows;
        res.columns = out->columns;
        res.values = values_of(out);
        return res;
    }
};

}  // namespace qhr
