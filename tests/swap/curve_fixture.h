// Curve tables for the swap tests: arrays built from rows, the rows of a
// returned curve without its zero padding, fresh storage keys, and curves
// written from a discount function.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "frame/num_array.h"

namespace swap_test {

// An array of the given rows (all of one width).
inline kedo::OwnedArray table(const std::vector<std::vector<double>>& rows) {
    const std::size_t columns = rows.empty() ? 0 : rows.front().size();
    kedo::OwnedArray a(rows.size(), columns);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < columns && c < rows[r].size(); ++c) a.get()->values[r * columns + c] = rows[r][c];
    return a;
}

struct CurveRow {
    double date, df, yield;
};

// The rows of a returned curve: a 3-column result of max(n, 120) rows whose
// rows after the first n are all 0.
inline std::vector<CurveRow> curve_rows(const kedo::NumArray* a) {
    std::vector<CurveRow> rows;
    EXPECT_NE(a, nullptr);
    if (!a) return rows;
    EXPECT_EQ(a->columns, 3u);
    if (a->columns != 3) return rows;
    std::size_t n = a->rows;
    while (n > 0 && a->values[3 * (n - 1)] == 0.0 && a->values[3 * (n - 1) + 1] == 0.0 &&
           a->values[3 * (n - 1) + 2] == 0.0)
        --n;
    EXPECT_EQ(a->rows, std::max<std::size_t>(n, 120));
    for (std::size_t r = 0; r < n; ++r) rows.push_back({a->values[3 * r], a->values[3 * r + 1], a->values[3 * r + 2]});
    return rows;
}

// Storage keys not used before in this process.
inline int32_t fresh_key() {
    static int32_t next = 1000;
    return ++next;
}

// A curve at `dates` with df(date) from the discount function of the days
// from spot; zero yields -ln(df) 365 / days, the spot row's from the next row.
inline kedo::OwnedArray curve_table(double spot, const std::vector<double>& dates,
                                    const std::function<double(double)>& df) {
    std::vector<std::vector<double>> rows;
    for (double d : dates) {
        const double f = df(d - spot);
        rows.push_back({d, f, d == spot ? 0.0 : -std::log(f) * 365.0 / (d - spot)});
    }
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
        if (rows[r][0] == spot) rows[r][2] = rows[r + 1][2];
    return table(rows);
}

// Dates every `step` days from `start` to `start + last`.
inline std::vector<double> every(double start, double step, double last) {
    std::vector<double> d;
    for (double t = 0; t <= last; t += step) d.push_back(start + t);
    return d;
}

// Growth of a simple money-market rate in percent over `days` on a 360-day year.
inline double growth360(double rate, double days) { return 1.0 + rate / 100.0 * days / 360.0; }

// Simple money-market discounting at rate r (decimal) on a year of `basis` days.
inline std::function<double(double)> simple_discount(double r, double basis) {
    return [=](double days) { return 1.0 / (1.0 + r * days / basis); };
}

// Continuous discounting at rate r on actual/365.
inline std::function<double(double)> continuous_discount(double r) {
    return [=](double days) { return std::exp(-r * days / 365.0); };
}

}  // namespace swap_test
