/*
 * Chooses where an array result lives and decides whether a returned pointer may be freed. In
 * multithread mode block_for takes a tagged block from allocate, and release later checks that tag
 * through owns before freeing; otherwise the caller's static block is reshaped and reused. The
 * readers at the end turn bad pointers or indices into the error value.
 */
#include "frame/result_block.h"

#include <cstdlib>

#include "frame/error_value.h"

namespace kedo {

void ResultMode::add_static(const NumArray* block) {
    // Null pointers, repeats and blocks beyond the table's capacity are ignored without a report.
    if (block && !is_static(block) && static_count_ < max_static_blocks) statics_[static_count_++] = block;
}

bool ResultMode::is_static(const NumArray* block) const {
    for (std::size_t i = 0; i < static_count_; ++i)
        if (statics_[i] == block) return true;
    return false;
}

NumArray* ResultMode::allocate(std::size_t rows, std::size_t columns) const {
    // The dimensions are stored in 16 bits, so 65536 rows would otherwise be recorded as 0.
    if (rows > 0xFFFF || columns > 0xFFFF) return nullptr;
    auto* block = static_cast<NumArray*>(std::malloc(array_bytes(rows, columns)));
    if (!block) return nullptr;
    block->rows = static_cast<uint16_t>(rows);
    block->columns = static_cast<uint16_t>(columns);
    block->reserved = tag_;
    return block;
}

NumArray* ResultMode::block_for(NumArray* static_block, std::size_t rows, std::size_t columns) {
    if (multithread()) {
        if (NumArray* block = allocate(rows, columns)) return block;
    }
    static_block->rows = static_cast<uint16_t>(rows);
    static_block->columns = static_cast<uint16_t>(columns);
    return static_block;
}

bool ResultMode::owns(const NumArray* block) const {
    return block && !is_static(block) && block->reserved == tag_;
}

bool ResultMode::release_owned(NumArray* block) {
    if (!owns(block)) return false;
    block->reserved = 0;  // a second release of the same pointer is refused
    std::free(block);
    return true;
}

int32_t ResultMode::release(NumArray* block) {
    if (!multithread()) return 0;
    if (!block) return 1;
    if (is_static(block)) return 0;
    return release_owned(block) ? 1 : 0;
}

namespace frame {

double read_pointer(const double* p) { return p ? *p : ERROR_VALUE; }

double read_array_element(const NumArray* array, int16_t index) {
    if (!array || index <= 0) return ERROR_VALUE;
    // The sign test above keeps this cast from wrapping; in a 2 x 3 array index 4 reads values[3].
    const std::size_t i = static_cast<std::size_t>(index);
    if (i > element_count(array)) return ERROR_VALUE;
    return array->values[i - 1];
}

}  // namespace frame
}  // namespace kedo
