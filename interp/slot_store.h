// The numbered table slots that worksheets fill with QLR_STORE and later name
// by number in place of a table argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

namespace kedo::interp {

inline constexpr int slot_count = 32;
inline constexpr int large_slot_count = 2;  // slots 0 and 1
inline constexpr std::size_t large_slot_capacity = 3000;
inline constexpr std::size_t small_slot_capacity = 200;

class SlotStore {
public:
    // Copies the array into the slot: 1 when stored, 0 when the array is
    // missing, the slot does not exist or the array does not fit it.
    int16_t store(int16_t slot, const NumArray* array);

    // The table a table argument stands for: the stored slot when the
    // argument is a 1 x 1 array naming a slot inside the stored range, else
    // the argument itself.
    const NumArray* resolve_slot(const NumArray* argument) const;

    int16_t lowest() const { return lowest_; }
    int16_t highest() const { return highest_; }

private:
    const NumArray* slot(int k) const;

    FixedArray<large_slot_capacity> large_[large_slot_count];
    FixedArray<small_slot_capacity> small_[slot_count - large_slot_count];
    // Range of slot numbers stored so far; only ever widened.
    int16_t lowest_ = 1000;
    int16_t highest_ = -1;
};

}  // namespace kedo::interp
