// Who owns a returned array: the add-in's static blocks, or per-call heap blocks
// in multithread mode.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

namespace kedo {

// Result-array ownership of one add-in: its multithread flag, the static blocks
// it returns in the default mode, and the tag written into the padding of every
// heap block it hands out, so that its release function frees nothing else.
class ResultMode {
public:
    static constexpr std::size_t max_static_blocks = 16;

    explicit ResultMode(uint32_t tag) : tag_(tag) {}

    bool multithread() const { return multithread_.load(std::memory_order_relaxed) != 0; }
    // Non-zero switches multithread mode on; returns the new flag (0 or 1).
    int32_t set_multithread(int32_t flag) {
        const int32_t on = flag != 0 ? 1 : 0;
        multithread_.store(on, std::memory_order_relaxed);
        return on;
    }

    // Registers a static block so that release refuses it.
    void add_static(const NumArray* block);
    bool is_static(const NumArray* block) const;

    // The block for one array result of rows x columns: a fresh heap block in
    // multithread mode, else `static_block` (reshaped). A failed allocation
    // falls back to the static block.
    NumArray* block_for(NumArray* static_block, std::size_t rows, std::size_t columns);

    // A tagged heap block of rows x columns, or null when the allocation fails.
    NumArray* allocate(std::size_t rows, std::size_t columns) const;
    // True when `block` is a heap block that this add-in handed out and has not
    // released.
    bool owns(const NumArray* block) const;

    // The release function: 0 when multithread mode is off or the block is a
    // static block; otherwise releases it and returns 1. A null pointer is a
    // no-op that returns 1 in multithread mode. A pointer that this add-in did
    // not hand out is never released (returns 0).
    int32_t release(NumArray* block);

    // Releases a heap block of this add-in regardless of the flag; false when
    // the block is not one.
    bool release_owned(NumArray* block);

private:
    uint32_t tag_;
    std::atomic<int32_t> multithread_{0};  // read by every array call, set by the switch
    const NumArray* statics_[max_static_blocks] = {};
    std::size_t static_count_ = 0;
};

namespace frame {

inline constexpr int32_t suite_version = 800;

// Value the pointer refers to; the error value for a null pointer.
double read_pointer(const double* p);
// Element `index` (1-based, row-major); the error value when the array is null
// or the index is outside 1..rows*columns.
double read_array_element(const NumArray* array, int16_t index);

}  // namespace frame
}  // namespace kedo
