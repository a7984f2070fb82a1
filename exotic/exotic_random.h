// The exotics add-in's random numbers: a linear congruential generator with a
// cycle counter and antithetic mirroring, and Marsaglia's polar method on it.
#pragma once

#include <cmath>
#include <cstdint>

namespace kedo::exotic {

// x' = (4096 x + 150889) mod 714025, uniform x / 714025. The cycle counter,
// once non-zero, counts the returns of the state to the seed. Under the
// antithetic flag every integer drawn is returned as 714024 - x.
class ExoticLcg {
public:
    static constexpr int32_t modulus = 714025;
    static constexpr int32_t multiplier = 4096;
    static constexpr int32_t increment = 150889;

    explicit ExoticLcg(int32_t seed = 1) { reset(seed); }

    // Starts again from `seed` (taken modulo the modulus); the cycle counter
    // and the antithetic flag are kept.
    void reset(int32_t seed) {
        seed_ = ((seed % modulus) + modulus) % modulus;
        state_ = seed_;
    }

    // The next state, unmirrored.
    int32_t next_raw() {
        state_ = static_cast<int32_t>((static_cast<int64_t>(multiplier) * state_ + increment) % modulus);
        if (cycles_ != 0 && state_ == seed_) ++cycles_;
        return state_;
    }
    // The next integer drawn: mirrored under the antithetic flag.
    int32_t next() {
        const int32_t x = next_raw();
        return antithetic_ ? modulus - 1 - x : x;
    }
    double uniform() { return static_cast<double>(next()) / modulus; }
    double raw_uniform() { return static_cast<double>(next_raw()) / modulus; }

    int32_t state() const { return state_; }
    int32_t seed() const { return seed_; }
    bool antithetic() const { return antithetic_; }
    void set_antithetic(bool on) { antithetic_ = on; }
    int32_t cycles() const { return cycles_; }
    void set_cycles(int32_t c) { cycles_ = c; }

private:
    int32_t seed_ = 1;
    int32_t state_ = 1;
    int32_t cycles_ = 0;
    bool antithetic_ = false;
};

// Normal deviates in pairs by the polar method: two uniforms mapped to
// 2u - 1, rejected while their squared radius w is 0 or at least 1; the
// first of the pair f·v1 is returned and f·v2 kept for the next call. Under
// the generator's antithetic flag both are negated; the integers themselves
// are drawn unmirrored, so that a mirrored run repeats the draws of the
// plain run with the opposite sign.
class PolarNormal {
public:
    double operator()(ExoticLcg& lcg) {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        double v1, v2, w;
        do {
            v1 = 2.0 * lcg.raw_uniform() - 1.0;
            v2 = 2.0 * lcg.raw_uniform() - 1.0;
            w = v1 * v1 + v2 * v2;
        } while (w >= 1.0 || w == 0.0);
        const double f = std::sqrt(-2.0 * std::log(w) / w);
        const double sign = lcg.antithetic() ? -1.0 : 1.0;
        spare_ = sign * f * v2;
        has_spare_ = true;
        return sign * f * v1;
    }
    void clear() { has_spare_ = false; }

private:
    double spare_ = 0.0;
    bool has_spare_ = false;
};

// One normal deviate from a generator and its pair cache.
inline double polar_normal(ExoticLcg& lcg, PolarNormal& cache) { return cache(lcg); }

// The seed of a run from the exotic array's seed element (0 and 65535 and
// values of 714025 and more ask for a clock seed): the seed to use and whether
// a negative seed asks for antithetic draws from the start.
struct SeedChoice {
    int32_t seed = 1;
    bool antithetic = false;
};
SeedChoice choose_seed(bool has_seed, double seed_element);

// (seconds since 1970 + the process-wide counter, incremented first) mod 714025.
int32_t clock_seed();

}  // namespace kedo::exotic
