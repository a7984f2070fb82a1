// Working arrays of the simulation and pricing engine: a failed allocation
// writes the add-in's allocation message and leaves the array empty, so that
// the caller can report the request as failed instead of throwing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "garch/linear_algebra.h"

namespace kedo::garch {

inline void report_allocation_failure() {
    std::printf("%s\n", Vector::message);
    std::fflush(stdout);
}

// n copies of `fill`; false (and empty) when the allocation fails.
template <typename T>
bool allocate(std::vector<T>& v, std::size_t n, const T& fill = T()) {
    try {
        v.assign(n, fill);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::vector<T>().swap(v);
    report_allocation_failure();
    return false;
}

// Empty, with room for n elements, so that n push_backs never allocate;
// false when the room cannot be had.
template <typename T>
bool reserve(std::vector<T>& v, std::size_t n) {
    v.clear();
    try {
        v.reserve(n);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    report_allocation_failure();
    return false;
}

}  // namespace kedo::garch
