// The exported functions of KEDGARCH as a caller declares them, and small
// helpers for building argument arrays and reading results.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frame/num_array.h"

using kedo::NumArray;

extern "C" {
int32_t QHR_GETVERSION();
int32_t QHR_MULTITHREAD(int32_t flag);
int32_t QHR_FREE(NumArray* array);

NumArray* QHR_CLOSE_TO_RETURN(const NumArray* prices);
NumArray* QHR_ESTIMATOR(const NumArray* prices, int32_t model, double interest_rate, double closes_per_year,
                        double initial_volatility, double initial_residual, const NumArray* initial_guess);
NumArray* QHR_RES_VOL(const NumArray* prices, double interest_rate, const NumArray* estimator,
                      double initial_volatility, double initial_residual, int16_t result_req);
double QHR_VOL(const NumArray* estimator, double time1, double time2);
NumArray* QHR_NORMALITY_TEST(const NumArray* sample);
NumArray* QHR_NORMAL_RANDOM(int32_t count, int32_t seed);
}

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

}  // namespace qhr
