/*
 * Hands out the arrays that results are written into and takes them back. In multithread mode a
 * successful block request gets a fresh heap block; otherwise calls share fixed blocks, so a later
 * result overwrites an earlier one in the same block. Random columns too long for the series block
 * use one kept block that grows on demand, guarded by a mutex along with its release.
 */
#include "garch/garch_state.h"

#include <cstdlib>
#include <ctime>

#include "garch/garch_status.h"

namespace kedo::garch {

NumArray* ResultBlock::shaped(std::size_t rows, std::size_t columns) {
    // An oversized shape falls back to one full column: 3 x 4 asked of a 3-value block becomes 3 x
    // 1.
    if (rows * columns > capacity) {
        rows = capacity;
        columns = 1;
    }
    array->rows = static_cast<uint16_t>(rows);
    array->columns = static_cast<uint16_t>(columns);
    return array;
}

GarchState::GarchState() {
    estimation_.fill(0.0);
    series_.fill(0.0);
    pricing_.fill(0.0);
    failure_[0] = allocation_failure_value;
    // Registration lets release() recognise these blocks and answer 0 instead of freeing member
    // storage.
    results.add_static(estimation_.get());
    results.add_static(series_.get());
    results.add_static(pricing_.get());
    results.add_static(failure_.get());
}

GarchState::~GarchState() { release_grown(); }

ResultBlock GarchState::heap_block(std::size_t capacity) {
    NumArray* block = results.allocate(capacity, 1);
    // Capacity 0 goes with a null array, so a failed allocation tests false as a ResultBlock.
    return ResultBlock{block, block ? capacity : 0};
}

ResultBlock GarchState::estimation_block() {
    if (results.multithread()) return heap_block(estimation_capacity);
    return ResultBlock{estimation_.get(), estimation_capacity};
}

ResultBlock GarchState::series_block() {
    if (results.multithread()) return heap_block(series_capacity);
    return ResultBlock{series_.get(), series_capacity};
}

ResultBlock GarchState::pricing_block() {
    if (results.multithread()) return heap_block(pricing_capacity);
    return ResultBlock{pricing_.get(), pricing_capacity};
}

ResultBlock GarchState::random_block(std::size_t count) {
    if (results.multithread()) return heap_block(count);
    if (count <= series_capacity) return ResultBlock{series_.get(), series_capacity};
    const std::lock_guard<std::mutex> hold(grown_mutex_);
    if (count > grown_capacity_) {
        // Grown, never shrunk: the old block goes only once the new one exists.
        NumArray* block = results.allocate(count, 1);
        if (!block) return ResultBlock{};
        release_grown();
        grown_ = block;
        grown_capacity_ = count;
    }
    // The capacity may exceed the request: 7000 values after an earlier 10000 reuse the
    // 10000-value block, so the caller still has to shape it.
    return ResultBlock{grown_, grown_capacity_};
}

// Set once when the add-in loads: concurrent callers that fail to allocate
// all return it without writing it.
NumArray* GarchState::allocation_failure() { return failure_.get(); }

// Callers other than the destructor hold grown_mutex_. Clearing both fields makes the next long
// column allocate afresh rather than reuse a freed pointer.
void GarchState::release_grown() {
    if (grown_) results.release_owned(grown_);
    grown_ = nullptr;
    grown_capacity_ = 0;
}

int32_t GarchState::release(NumArray* block) {
    if (block && results.is_static(block)) return 0;
    const std::lock_guard<std::mutex> hold(grown_mutex_);
    // A null pointer returns 1 even when no block is kept.
    if (!block || block == grown_) {
        release_grown();
        return 1;
    }
    return results.release_owned(block) ? 1 : 0;
}

uint32_t GarchState::clock_seed() {
    // fetch_add returns the old count, hence the + 1. Two calls within one second differ: the
    // first adds 1 to the time, the second 2.
    const uint32_t counter = seed_counter_.fetch_add(1, std::memory_order_relaxed) + 1;
    return static_cast<uint32_t>(std::time(nullptr)) + counter;
}

GarchState& garch_state() {
    // Built on the first call; the language makes that initialisation safe under concurrent
    // callers.
    static GarchState state;
    return state;
}

}  // namespace kedo::garch
