// The swap add-in's curve store: copies of arrays kept under 32-bit keys, so
// that a worksheet can pass a key in a 1 x 1 cell where a curve is expected.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frame/num_array.h"

namespace kedo::swap {

class CurveStore {
public:
    // Keeps a copy of `array` under `key`, replacing what the key held (in
    // the same block when the shape is unchanged). A missing array is kept as
    // the empty array (0 rows, 0 columns); key 0 stores nothing. False only
    // when the copy cannot be allocated (the key then holds the empty array).
    bool store(int32_t key, const NumArray* array);

    // The array kept under `key`; null when the key holds nothing.
    const NumArray* find(int32_t key) const;

    // What an array argument stands for: the empty array when it is missing;
    // the stored array when it is 1 x 1 and its value, rounded half away from
    // zero, is a stored key; the argument itself otherwise.
    const NumArray* resolve(const NumArray* argument) const;

    std::size_t size() const { return entries_.size(); }

    // The array of 0 rows and 0 columns that missing arguments stand for.
    const NumArray* empty_array() const { return empty_.get(); }

private:
    struct Entry {
        int32_t key;
        OwnedArray array;
    };
    std::vector<Entry> entries_;  // ascending by key
    FixedArray<1> empty_{0, 0};
};

// The key a 1 x 1 value names: the value rounded half away from zero, when
// that is a 32-bit integer.
std::optional<int32_t> key_of(double value);

}  // namespace kedo::swap
