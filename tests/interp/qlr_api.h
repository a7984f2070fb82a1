// Test helpers for KEDOINT (its declarations come from the public header): small
// helpers for building argument arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frame/num_array.h"

#include "kedo/kedoint.h"

namespace qlr {

// A caller-owned array of rows x columns filled row by row from `values`.
inline kedo::OwnedArray array(std::size_t rows, std::size_t columns, std::initializer_list<double> values = {}) {
    kedo::OwnedArray a(rows, columns);
    std::size_t i = 0;
    for (double v : values) {
        // The check drops surplus values, so a list that is too long cannot write past the array;
        // a short list leaves the tail as the constructor made it.
        if (i < rows * columns) a.get()->values[i] = v;
        ++i;
    }
    return a;
}

inline kedo::OwnedArray column(const std::vector<double>& values) {
    kedo::OwnedArray a(values.size(), 1);
    for (std::size_t i = 0; i < values.size(); ++i) a.get()->values[i] = values[i];
    return a;
}

// A column of node times beside one or more value columns.
inline kedo::OwnedArray table(const std::vector<double>& times, const std::vector<std::vector<double>>& cols) {
    // Rows are laid out time first: times {1, 2, 4} with one column {10, 20, 0} become 1, 10, 2,
    // 20, 4, 0. Each column needs at least as many entries as there are times.
    const std::size_t c = cols.size() + 1;
    kedo::OwnedArray a(times.size(), c);
    for (std::size_t r = 0; r < times.size(); ++r) {
        a.get()->values[r * c] = times[r];
        for (std::size_t j = 0; j < cols.size(); ++j) a.get()->values[r * c + j + 1] = cols[j][r];
    }
    return a;
}

inline std::vector<double> values_of(const NumArray* a) {
    if (!a) return {};
    // The copy outlives later calls. The cast makes the element count a std::size_t product.
    return std::vector<double>(a->values, a->values + static_cast<std::size_t>(a->rows) * a->columns);
}

// Null is not an empty result: the lookup signals one with a real array of 0 rows and 1 column.
inline bool is_empty_result(const NumArray* a) { return a && a->rows == 0 && a->columns == 1; }

}  // namespace qlr
