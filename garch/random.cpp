/*
 * Produces normal deviates for a worksheet column. The sampler draws pairs of uniforms from the
 * seeded generator and keeps those that pass its rejection test, so one deviate may use several
 * pairs. Each normal_draws call starts a fresh generator, so the same seed repeats the same
 * sequence.
 */
#include "garch/random.h"

#include <algorithm>
#include <cmath>

#include "garch/garch_state.h"
#include "garch/garch_status.h"

namespace kedo::garch {

void TauswortheGenerator::seed(uint32_t n) {
    s1_ = ((n & 65535u) ^ 987654321u) & mask31;
    // An all-zero component would stay zero under the shifts and XORs.
    if (s1_ == 0) s1_ = 1;
    s2_ = ((n >> 16) ^ 123456789u) & mask29;
    if (s2_ == 0) s2_ = 1;
}

double NormalSampler::next_normal() {
    for (;;) {
        const double u = generator_.next_uniform();
        const double v = 1.71552777 * (generator_.next_uniform() - 0.5);
        const double x = u - 0.449871;
        const double y = std::fabs(v) + 0.386595;
        const double q = x * x + y * (0.196 * y - 0.25472 * x);
        // The two bounds on q settle a pair cheaply, and the logarithm is computed only between
        // them.
        if (q < 0.27597) return v / u;
        if (q > 0.27846) continue;
        if (u == 0.0) continue;
        if (v * v > -4.0 * u * u * std::log(u)) continue;
        return v / u;
    }
}

std::size_t normal_draws(int64_t count, uint32_t seed, double* out) {
    if (count <= 0) {
        // Even here out must have room for one value.
        out[0] = encode_status(status_no_draws);
        return 1;
    }
    TauswortheGenerator generator(seed);
    NormalSampler sampler(generator);
    for (int64_t i = 0; i < count; ++i) out[i] = sampler.next_normal();
    return static_cast<std::size_t>(count);
}

NumArray* normal_random_result(int32_t count, int32_t seed) {
    // With n at least 1, a count of 0 or less yields one deviate rather than the status value.
    const std::size_t n = static_cast<std::size_t>(std::clamp<int32_t>(count, 1, 65535));
    GarchState& state = garch_state();
    const uint32_t s = wants_clock_seed(seed) ? state.clock_seed() : static_cast<uint32_t>(seed);
    ResultBlock block = state.random_block(n);
    if (!block) return state.allocation_failure();
    normal_draws(static_cast<int64_t>(n), s, block.values());
    return block.shaped(n, 1);
}

}  // namespace kedo::garch
