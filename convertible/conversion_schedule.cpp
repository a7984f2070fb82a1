/*
 * Turns a conversion schedule into one fixed price or a list of dated rows, then answers price and
 * ratio queries from it. The constructor settles which form applies, and ratio() is built on
 * whatever price() returns. Zero stands for no conversion in both.
 */
#include "convertible/conversion_schedule.h"

#include <cmath>

namespace kedo::convertible {

namespace {
constexpr double days_per_year = 365.0;
constexpr std::size_t dated_columns = 3;  // start, end, c2
}  // namespace

ConversionSchedule::ConversionSchedule(const NumArray* schedule, double value_date, double redemption)
    : redemption_(redemption) {
    if (is_empty(schedule)) return;
    const std::size_t columns = schedule->columns;
    if (columns < dated_columns) {
        // A single conversion ratio c: the price redemption / c.
        const double c = schedule->values[0];
        single_price_ = c == 0.0 ? 0.0 : redemption / c;
        return;
    }
    single_ = false;
    rows_.reserve(schedule->rows);
    for (std::size_t r = 0; r < schedule->rows; ++r) {
        const double* v = schedule->values + r * columns;
        Row row{(v[0] - value_date) / days_per_year, (v[1] - value_date) / days_per_year, 0.0};
        const double c2 = v[2];
        // With redemption 100, c2 = 4 alone gives 25; c2 = 120 with c3 = 4 gives 30, and c4 = 2
        // makes that 32.
        if (c2 != 0.0) {
            // c2 a ratio, or c2 / c3 a price, plus c4 when given.
            row.price = columns < 4 || v[3] == 0.0 ? redemption / c2 : c2 / v[3];
            if (columns >= 5) row.price += v[4];
        }
        rows_.push_back(row);
    }
}

double ConversionSchedule::price(double from, double to) const {
    double p = single_price_;
    if (!single_) {
        p = 0.0;
        for (const Row& row : rows_) {
            // Both ends count. The search stops here even on a zero price, so a reset row hides
            // the rows after it.
            if (row.start <= to && row.end >= from) {
                p = row.price;
                break;
            }
        }
    }
    return p > 0.0 && std::isfinite(p) ? p : 0.0;
}

double ConversionSchedule::ratio(double from, double to) const {
    const double p = price(from, to);
    return p > 0.0 ? redemption_ / p : 0.0;
}

}  // namespace kedo::convertible
