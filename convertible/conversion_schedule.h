// The conversion price of a convertible bond through its life, from its
// conversion schedule: a single conversion ratio, or rows of (start date,
// end date, c2, c3, c4) of which the first row whose window meets the time
// gives the price.
#pragma once

#include <vector>

#include "frame/num_array.h"

namespace kedo::convertible {

class ConversionSchedule {
public:
    // `schedule` as the worksheet passes it (missing: never convertible);
    // dates are turned into years from `value_date`.
    ConversionSchedule(const NumArray* schedule, double value_date, double redemption);

    // The conversion price over the window [from, to] (years from the value
    // date); 0 where the bond cannot be converted: no row meets the window,
    // the price is not positive, or the first row that meets it marks a
    // conversion reset (c2 = 0), whose terms this valuation leaves out.
    double price(double from, double to) const;

    // The conversion ratio redemption / price, 0 without conversion.
    double ratio(double from, double to) const;

private:
    struct Row {
        double start, end;  // years from the value date
        double price;       // 0 for a reset row
    };
    std::vector<Row> rows_;
    double single_price_ = 0.0;  // the price of a single ratio
    bool single_ = true;
    double redemption_;
};

}  // namespace kedo::convertible
