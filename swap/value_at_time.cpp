/*
 * Scans the whole table once for the row nearest in time, so its rows may come in any order.
 */
#include "swap/value_at_time.h"

#include <cmath>

namespace kedo::swap {

namespace {
constexpr double farthest_match = 999999.9;
}

double value_at_time(const NumArray* table, double x) {
    if (is_empty(table)) return 0.0;
    if (table->rows < 2 || table->columns < 2) return table->values[0];
    const std::size_t c = table->columns;
    bool found = false;
    double best = 0.0;
    double nearest = farthest_match;
    for (std::size_t r = 0; r < table->rows; ++r) {
        const double value = table->values[r * c];
        const double time = table->values[r * c + 1];
        if (value == 0.0 && time == 0.0) continue;
        const double d = std::fabs(time - x);
        // The first match may lie exactly at the limit; later rows must be strictly nearer. With
        // times 1 and 3 and x = 2, the first row stays.
        if (found ? d < nearest : d <= nearest) {
            found = true;
            nearest = d;
            best = value;
        }
    }
    return best;
}

}  // namespace kedo::swap
