// The GARCH add-in's random numbers: a combined Tausworthe generator of 31-bit
// integers, its uniforms, and Leva's ratio-of-uniforms normal sampler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

namespace kedo::garch {

class UniformGenerator {
public:
    virtual ~UniformGenerator() = default;
    // The next integer in 0 .. 2^31 - 1.
    virtual uint32_t next_int() = 0;
    // next_int() * 4.656612873e-10, in [0, 1).
    virtual double next_uniform() = 0;
};

// Two maximal-length shift-register components, 31 and 29 bits, combined by
// XOR with the 29-bit one aligned to the top of the word.
class TauswortheGenerator final : public UniformGenerator {
public:
    static constexpr double uniform_scale = 4.656612873e-10;

    explicit TauswortheGenerator(uint32_t seed_value = 0) { seed(seed_value); }
    // The low half of n feeds the 31-bit component, the high half the 29-bit one.
    void seed(uint32_t n);

    uint32_t next_int() override {
        scratch_ = (((s1_ << 13) ^ s1_) & mask31);
        s1_ = ((s1_ << 12) ^ (scratch_ >> 19)) & mask31;
        scratch_ = (((s2_ << 2) ^ s2_) & mask29);
        s2_ = ((s2_ << 17) ^ (scratch_ >> 12)) & mask29;
        return (s2_ << 2) ^ s1_;
    }
    double next_uniform() override { return next_int() * uniform_scale; }

    uint32_t first_component() const { return s1_; }
    uint32_t second_component() const { return s2_; }

private:
    static constexpr uint32_t mask31 = 0x7FFFFFFFu;
    static constexpr uint32_t mask29 = 0x1FFFFFFFu;
    uint32_t s1_ = 1, s2_ = 1;
    uint32_t scratch_ = 0;
};

// Standard normal deviates from a generator it does not own.
class NormalSampler {
public:
    explicit NormalSampler(UniformGenerator& generator) : generator_(generator) {}
    double next_normal();

private:
    UniformGenerator& generator_;
};

// `count` successive normal deviates of a generator seeded with `seed`, into
// out (room for count values); a count of 0 or less writes the single value
// -99999999.41. Returns the number of values written.
std::size_t normal_draws(int64_t count, uint32_t seed, double* out);

// True for the seed arguments that ask for a clock seed (0 and 65535).
inline bool wants_clock_seed(int64_t seed) { return seed == 0 || seed == 65535; }

// QHR_NORMAL_RANDOM: a column of count normal deviates (count raised to 1 and
// limited to 65,535), a clock seed for 0 and 65535.
NumArray* normal_random_result(int32_t count, int32_t seed);

}  // namespace kedo::garch
