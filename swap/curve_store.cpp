/*
 * Keeps array copies in a vector sorted by key and looks them up by binary search. store inserts
 * or overwrites an entry, and resolve reads a 1 x 1 argument as a key through key_of and find.
 * Pointers handed out for stored arrays still belong to the store, so a later store under the same
 * key can change the values behind them.
 */
#include "swap/curve_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kedo::swap {

namespace {

bool same_shape(const NumArray* a, const NumArray* b) { return a->rows == b->rows && a->columns == b->columns; }

}  // namespace

std::optional<int32_t> key_of(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::round(value);
    // Both limits are exact as doubles, so the cast below stays in range.
    if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) return std::nullopt;
    return static_cast<int32_t>(r);
}

bool CurveStore::store(int32_t key, const NumArray* array) {
    if (key == 0) return true;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, int32_t k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) it = entries_.insert(it, Entry{key, OwnedArray()});
    OwnedArray& held = it->array;
    if (array && array == held.get()) return true;  // storing the stored copy again
    if (array && held && same_shape(array, held.get())) {
        // memmove allows for a source that overlaps the held values.
        std::memmove(held.get()->values, array->values, element_count(array) * sizeof(double));
        return true;
    }
    if (!array) return held.reset(0, 0);
    if (!held.copy_of(array)) {
        held.reset(0, 0);
        return false;
    }
    return true;
}

const NumArray* CurveStore::find(int32_t key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, int32_t k) { return e.key < k; });
    if (it == entries_.end() || it->key != key) return nullptr;
    return it->array ? it->array.get() : empty_array();
}

const NumArray* CurveStore::resolve(const NumArray* argument) const {
    if (!argument) return empty_array();
    if (argument->rows != 1 || argument->columns != 1) return argument;
    const std::optional<int32_t> key = key_of(argument->values[0]);
    // 0.4 rounds to 0, a key that holds nothing, so the value stands for itself.
    if (!key || *key == 0) return argument;
    const NumArray* stored = find(*key);
    return stored ? stored : argument;
}

}  // namespace kedo::swap
