// Number arrays as the host lays them out in memory, with bounds-checked access.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kedo/kedotypes.h"

namespace kedo {

// The public image (include/kedo/kedotypes.h): two 16-bit counts, four bytes
// of padding (heap blocks keep an owner tag there), then rows x columns
// doubles in row-major order from byte 8. The host reads returned arrays
// directly, so this image must not change.
using ::NumArray;

static_assert(offsetof(NumArray, rows) == 0);
static_assert(offsetof(NumArray, columns) == 2);
static_assert(offsetof(NumArray, values) == 8);
static_assert(sizeof(NumArray) == 8);

inline std::size_t element_count(const NumArray* a) {
    return a ? static_cast<std::size_t>(a->rows) * a->columns : 0;
}

// True when the array is absent or holds no element.
inline bool is_empty(const NumArray* a) { return element_count(a) == 0; }

// Element i in row-major order; `fallback` when i is outside the array.
inline double element(const NumArray* a, std::size_t i, double fallback = 0.0) {
    return i < element_count(a) ? a->values[i] : fallback;
}

// Element (r, c), 0-based; `fallback` when outside the array.
inline double element(const NumArray* a, std::size_t r, std::size_t c, double fallback) {
    if (!a || r >= a->rows || c >= a->columns) return fallback;
    return a->values[r * a->columns + c];
}

// Writes the error value over every element that is not a finite number:
// a result never hands an infinity or a NaN to the host. Returns `a`.
inline NumArray* finite_elements(NumArray* a) {
    const std::size_t n = element_count(a);
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(a->values[i])) a->values[i] = -99999999.9;
    return a;
}

inline std::size_t array_bytes(std::size_t rows, std::size_t columns) {
    return sizeof(NumArray) + rows * columns * sizeof(double);
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// A heap-owned NumArray: working copies that a routine changes and releases.
class OwnedArray {
public:
    OwnedArray() = default;
    OwnedArray(std::size_t rows, std::size_t columns) { reset(rows, columns); }

    // Allocates rows x columns zeroed values; false when the allocation fails
    // or the counts do not fit the 16-bit image.
    bool reset(std::size_t rows, std::size_t columns) {
        block_.reset();
        if (rows > 0xFFFF || columns > 0xFFFF) return false;
        void* p = std::calloc(1, array_bytes(rows, columns));
        if (!p) return false;
        block_.reset(static_cast<NumArray*>(p));
        block_->rows = static_cast<uint16_t>(rows);
        block_->columns = static_cast<uint16_t>(columns);
        block_->reserved = 0;
        return true;
    }

    // Copy of `source`; an absent source gives an absent copy (returns true).
    bool copy_of(const NumArray* source) {
        if (!source) {
            block_.reset();
            return true;
        }
        if (!reset(source->rows, source->columns)) return false;
        const std::size_t n = element_count(source);
        for (std::size_t i = 0; i < n; ++i) block_->values[i] = source->values[i];
        return true;
    }

    NumArray* get() const { return block_.get(); }
    explicit operator bool() const { return static_cast<bool>(block_); }

private:
    std::unique_ptr<NumArray, FreeDeleter> block_;
};

// A NumArray that lives inside an object: the add-ins' static result blocks and
// small 1 x 1 arguments built on the stack.
template <std::size_t Capacity>
class FixedArray {
public:
    FixedArray() { shape(0, 0); }
    FixedArray(std::size_t rows, std::size_t columns) { shape(rows, columns); }

    // Sets the shape; the counts are capped at the capacity. Both counts go
    // in one 32-bit store: readers often load them together, and a load that
    // spans two narrower stores stalls.
    void shape(std::size_t rows, std::size_t columns) {
        if (rows * columns > Capacity) {
            rows = Capacity;
            columns = rows ? 1 : 0;
        }
        static_assert(std::endian::native == std::endian::little);
        const uint32_t counts = static_cast<uint32_t>(rows) | (static_cast<uint32_t>(columns) << 16);
        std::memcpy(bytes_, &counts, sizeof counts);
        head()->reserved = 0;
    }

    void fill(double v) {
        for (std::size_t i = 0; i < Capacity; ++i) head()->values[i] = v;
    }

    NumArray* get() { return head(); }
    const NumArray* get() const { return head(); }
    double& operator[](std::size_t i) { return head()->values[i]; }
    static constexpr std::size_t capacity() { return Capacity; }

private:
    NumArray* head() { return reinterpret_cast<NumArray*>(bytes_); }
    const NumArray* head() const { return reinterpret_cast<const NumArray*>(bytes_); }
    alignas(8) unsigned char bytes_[sizeof(NumArray) + Capacity * sizeof(double)];
};

// A 1 x 1 array holding one number, for wrappers that pass a scalar as a curve.
class ScalarArray : public FixedArray<1> {
public:
    explicit ScalarArray(double v) : FixedArray<1>(1, 1) { (*this)[0] = v; }
};

}  // namespace kedo
