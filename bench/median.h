// Median over benchmark repetitions, which shrugs off the odd disturbed run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kedo::bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2.0;
}

}  // namespace kedo::bench
