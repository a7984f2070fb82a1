/*
 * Two inputs settle the choice of kernel: an answer computed once from processor and environment,
 * and an atomic switch read on every call. The switch can only turn AVX2 off, so clearing it never
 * enables AVX2 where the processor lacks it.
 */
#include "frame/vector_unit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kedo::frame {

namespace {

bool processor_has_avx2() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool scalar_requested() noexcept {
    const char* v = std::getenv("KEDO_VECTOR_UNIT");
    return v != nullptr && std::strcmp(v, "scalar") == 0;
}

// Relaxed order is enough, since the flag guards no other data.
std::atomic<bool> forced_scalar{false};

}  // namespace

bool wide_lattice() noexcept {
    // The processor's answer and the environment's, settled once per load.
    static const bool avx2_usable = processor_has_avx2() && !scalar_requested();
    return avx2_usable && !forced_scalar.load(std::memory_order_relaxed);
}

void force_scalar_lattice(bool scalar) noexcept { forced_scalar.store(scalar, std::memory_order_relaxed); }

}  // namespace kedo::frame
