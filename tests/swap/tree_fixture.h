// Calls of the rate-tree functions with every argument named, for the tree
// tests: the tests change what they need.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frame/num_array.h"
#include "kedo/kedoswap.h"

namespace swap_test {

// A flat curve of 5 percent continuously compounded, as a 1 x 1 rate.
inline const NumArray* flat_rate() {
    static const kedo::ScalarArray r(0.05);
    return r.get();
}

struct TermTree {
    double vol = 0.2, a = 0.1, dt = 0.25;
    int16_t steps = 4, model = 0, centre = 0;
    const NumArray* curve = flat_rate();
    int16_t technique = 2, kind = 1;
    int16_t cpa = 0;
    const NumArray* coupon = nullptr;
    double years = 5, redemption = 100;
    int16_t type = 1;
    const NumArray* spread = nullptr;

    const NumArray* call() const {
        const kedo::ScalarArray interval(dt);
        return QWR_CREATE_TERM_TREE(vol, a, interval.get(), steps, model, centre, curve, technique, kind, cpa, coupon,
                                    years, redemption, type, spread);
    }
    // Every row of the table, zero rows included.
    std::vector<std::vector<double>> rows() const {
        const NumArray* t = call();
        std::vector<std::vector<double>> out;
        for (std::size_t r = 0; r < t->rows; ++r)
            out.emplace_back(t->values + r * t->columns, t->values + (r + 1) * t->columns);
        return out;
    }
    // The node rows: the table without its zero rows before and after.
    std::vector<std::vector<double>> nodes() const {
        auto all = rows();
        std::vector<std::vector<double>> out;
        for (auto& row : all) {
            bool zero = true;
            for (double x : row) zero = zero && x == 0.0;
            if (!zero) out.push_back(row);
        }
        return out;
    }
    // The value of a 1 x 1 result; NaN for a table.
    double single() const {
        const NumArray* t = call();
        return t->rows == 1 && t->columns == 1 ? t->values[0] : std::nan("");
    }
};

struct BondOption {
    double vol = 0.2, a = 0.1;
    int16_t steps = 50;
    double strike = 100, expiry = 2;
    int16_t option_class = 1;
    double intervals = 0;  // American
    const NumArray* curve = flat_rate();
    int16_t technique = 2, kind = 1;
    int16_t cpa = 2;
    double coupon = 5;
    double years = 6, redemption = 100;
    int16_t type = 3;
    const NumArray* spread = nullptr;

    double value() const {
        const kedo::ScalarArray c(coupon);
        return QWR_BOND_OPTION(vol, a, steps, strike, expiry, option_class, intervals, curve, technique, kind, cpa,
                               c.get(), years, redemption, type, spread);
    }
    // The same bond with a call/put schedule of rows (strike, time, class,
    // multiplier).
    double variable(const std::vector<std::vector<double>>& schedule) const {
        kedo::OwnedArray rows(schedule.size(), schedule.empty() ? 4 : schedule[0].size());
        for (std::size_t r = 0; r < schedule.size(); ++r)
            for (std::size_t k = 0; k < schedule[r].size(); ++k)
                rows.get()->values[r * rows.get()->columns + k] = schedule[r][k];
        const kedo::ScalarArray c(coupon);
        return QWR_VARIABLE_OPTION(vol, a, steps, rows.get(), curve, technique, kind, cpa, c.get(), years, redemption,
                                   type, spread);
    }
};

}  // namespace swap_test
