/*
 * Keeps numbered copies of tables and lets a 1 x 1 argument stand for one of them. Storing picks
 * the large or small array by slot number, copies the values and widens the range of used numbers.
 * Resolving checks a number against that range and hands back a pointer into the store, so a later
 * store to the same slot changes what the pointer shows.
 */
#include "interp/slot_store.h"

#include <cmath>

namespace kedo::interp {

namespace {

constexpr double slot_tolerance = 0.00001;

template <std::size_t Capacity>
void copy_into(FixedArray<Capacity>& slot, const NumArray* array, std::size_t count) {
    // The caller has already checked `count` against Capacity.
    slot.shape(array->rows, array->columns);
    for (std::size_t i = 0; i < count; ++i) slot[i] = array->values[i];
}

}  // namespace

int16_t SlotStore::store(int16_t slot, const NumArray* array) {
    if (!array) return 0;
    const std::size_t count = element_count(array);
    // Slots 0 and 1 take up to 3000 values, slots 2 to 31 up to 200. A refused array leaves slot
    // and range unchanged.
    if (slot >= 0 && slot < large_slot_count && count <= large_slot_capacity) {
        copy_into(large_[slot], array, count);
    } else if (slot >= large_slot_count && slot < slot_count && count <= small_slot_capacity) {
        copy_into(small_[slot - large_slot_count], array, count);
    } else {
        return 0;
    }
    // After stores to 2 and 5 the range is 2 to 5, so 3 resolves as well. The initial 1000 and -1
    // form an empty range in which no number resolves.
    if (slot < lowest_) lowest_ = slot;
    if (slot > highest_) highest_ = slot;
    return 1;
}

const NumArray* SlotStore::slot(int k) const {
    if (k >= 0 && k < large_slot_count) return large_[k].get();
    if (k >= large_slot_count && k < slot_count) return small_[k - large_slot_count].get();
    return nullptr;
}

const NumArray* SlotStore::resolve_slot(const NumArray* argument) const {
    if (!argument || argument->rows != 1 || argument->columns != 1) return argument;
    const double v = argument->values[0];
    // Truncation toward zero is defined only inside the 16-bit range.
    if (!(v > -32769.0 && v < 32768.0)) return argument;
    const int k = static_cast<int16_t>(std::trunc(v));
    // Allows for a little rounding above a whole number: 3.000004 names slot 3, while 3.5 and
    // 2.999999 are taken as plain values.
    if (!(v - k < slot_tolerance) || k < lowest_ || k > highest_) return argument;
    const NumArray* stored = slot(k);
    return stored ? stored : argument;
}

}  // namespace kedo::interp
