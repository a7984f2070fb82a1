// The rows of a call/put schedule met on a rate tree's levels, walked from
// the last level back, and the class code a schedule row carries. Header
// only, with nothing of the swap add-in, so that another add-in's tree can
// walk its own schedule the same way.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kedo::swap {

// The current row (the last one at first) applies on every level within
// half a step after its time and on the first level not after it; once that
// level is processed, the row before becomes current. Rows are taken as
// ascending in time.
class ScheduleWalk {
public:
    ScheduleWalk(std::size_t rows, double dt) : row_(static_cast<int>(rows) - 1), dt_(dt) {}

    // The row that applies on the level at time t, or -1 for none, with
    // `time_of(row)` a row's time. Call for the levels N, N - 1, ..., 0.
    template <class TimeOf>
    int at(double t, TimeOf time_of) {
        if (row_ < 0) return -1;
        // A level a rounding error after a time counts as on it.
        const double tolerance = 1e-9 * dt_;
        const double time = time_of(row_);
        if (!(t <= time + dt_ / 2.0 + tolerance)) return -1;
        const int row = row_;
        if (t <= time + tolerance) --row_;
        return row;
    }

private:
    int row_;
    double dt_;
};

// A class code in a schedule row as the host passes a short code: toward
// zero, low 16 bits; 1 (a call) for a value that is no 32-bit number.
inline int16_t schedule_class(double x) {
    if (!std::isfinite(x) || std::fabs(x) >= 2147483648.0) return 1;
    return static_cast<int16_t>(static_cast<int32_t>(x));
}

}  // namespace kedo::swap
