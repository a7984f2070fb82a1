// State of the GARCH add-in that lives for the whole load: the result-ownership
// settings, the static result blocks, the block QHR_NORMAL_RANDOM grows for
// long columns (kept between calls), and the clock-seed counter.
#pragma once

#include <atomic>
#include <mutex>

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"
#include "frame/result_block.h"

namespace kedo::garch {

inline constexpr std::size_t estimation_capacity = 50;  // QHR_ESTIMATOR, QHR_NORMALITY_TEST
inline constexpr std::size_t series_capacity = 6000;    // returns, residuals, short random columns, paths
inline constexpr std::size_t pricing_capacity = 3;      // QHR_CALC_PRICE: price, standard error, code

// One array result being written: its block and how many values it holds.
struct ResultBlock {
    NumArray* array = nullptr;
    std::size_t capacity = 0;

    explicit operator bool() const { return array != nullptr; }
    double* values() { return array->values; }
    // Sets the shape (rows x columns must fit the capacity) and returns the block.
    NumArray* shaped(std::size_t rows, std::size_t columns);
    // The block as a 1 x 1 array holding `value`.
    NumArray* single(double value) { return (values()[0] = value, shaped(1, 1)); }
};

class GarchState {
public:
    GarchState();
    ~GarchState();
    GarchState(const GarchState&) = delete;
    GarchState& operator=(const GarchState&) = delete;

    ResultMode results{0x52414748u};

    // The block of a 50-value result: a fresh heap block in multithread mode,
    // else the static estimation block. Empty when the heap block cannot be
    // allocated.
    ResultBlock estimation_block();
    // The same for a 6000-value result.
    ResultBlock series_block();
    // The same for the 3-value pricing result.
    ResultBlock pricing_block();
    // The block of a column of `count` random values (1..65535): a fresh heap
    // block in multithread mode; else the series block up to 6000 values and
    // above that the grown block. Empty when an allocation fails.
    ResultBlock random_block(std::size_t count);
    // The fixed 1 x 1 array holding -99999999.8.
    NumArray* allocation_failure();

    // The release rule of QHR_FREE: 0 for a static block; the kept random
    // block (also asked for by a null pointer) is released and forgotten,
    // and a heap block this add-in handed out is released, both returning 1,
    // whatever the multithread flag; anything else is left alone (0).
    int32_t release(NumArray* block);

    // A clock seed: seconds since 1970 plus the counter, the counter
    // incremented first.
    uint32_t clock_seed();

    const NumArray* grown_block() const { return grown_; }

private:
    ResultBlock heap_block(std::size_t capacity);
    void release_grown();

    FixedArray<estimation_capacity> estimation_{0, 1};
    FixedArray<series_capacity> series_{0, 1};
    FixedArray<pricing_capacity> pricing_{3, 1};
    FixedArray<1> failure_{1, 1};
    std::mutex grown_mutex_;  // the release function may run beside a multithread caller
    NumArray* grown_ = nullptr;
    std::size_t grown_capacity_ = 0;
    std::atomic<uint32_t> seed_counter_{0};  // concurrent callers each draw their own seed
};

GarchState& garch_state();

}  // namespace kedo::garch
