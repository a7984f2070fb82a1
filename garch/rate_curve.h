// The rate curve of the GARCH pricing engine: continuously compounded zero
// rates at times in years, kept sorted by time, read from the interest rate
// argument of the worksheet functions.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/num_array.h"

namespace kedo::garch {

class RateCurve {
public:
    struct Point {
        double time;
        double rate;
    };

    // A flat curve at `rate` (no point for a rate of 0).
    static RateCurve flat(double rate);

    // Adds a point; the curve stays sorted by time (a later point at the same
    // time comes after the earlier one).
    void add(double time, double rate);

    // The zero rate to time t: linear in time between points, flat beyond the
    // first and the last; 0 for an empty curve.
    double rate(double t) const;
    // ln of the growth from 0 to t, rate(t) * t.
    double log_growth(double t) const { return rate(t) * t; }
    // The discount factor to t.
    double discount(double t) const;

    bool empty() const { return points_.empty(); }
    const std::vector<Point>& points() const { return points_; }

private:
    std::vector<Point> points_;
};

// The interest rate argument as a curve. A 1 x 1 array holds one rate quoted
// under `convention` over the span from spot_time to end_time, converted to a
// continuous rate over `expiry` (a non-zero rate that converts to 0 becomes
// 1e-40); a larger array is a table with times in column 1 and rates in the
// last of its first three columns, rows whose time and rate are both 0 being
// skipped. Returns 0, or the engine code: 19 for a rate above 1e50 in
// magnitude (or not a number) and for a single column of several values,
// which holds no (time, rate) pairs; 21 for a time below 0 or above 1e50.
// An absent or empty argument is the empty curve (rate 0).
int read_rate_curve(const NumArray* argument, int32_t convention, double spot_time, double end_time, double expiry,
                    RateCurve& curve);

}  // namespace kedo::garch
