/*
 * Chooses the seed of a run from the exotic array's seed element, or from the clock when that
 * element names no usable seed.
 */
#include "exotic/exotic_random.h"

#include <ctime>

#include "exotic/exotic_state.h"

namespace kedo::exotic {

int32_t clock_seed() {
    // Counting up on each call gives two runs within the same second different seeds.
    const uint32_t counter = ++exotic_state().seed_counter;
    const int64_t seconds = static_cast<int64_t>(std::time(nullptr));
    return static_cast<int32_t>(((seconds + counter) % ExoticLcg::modulus + ExoticLcg::modulus) %
                                ExoticLcg::modulus);
}

SeedChoice choose_seed(bool has_seed, double seed_element) {
    SeedChoice c;
    if (!has_seed) return c;
    double s = std::trunc(seed_element);
    if (s < 0.0) {
        s = -s;
        c.antithetic = true;
    }
    // The negated comparison sends NaN to the clock as well.
    if (!(s < ExoticLcg::modulus) || s == 0.0 || s == 65535.0) {
        c.seed = clock_seed();
    } else {
        c.seed = static_cast<int32_t>(s);
    }
    return c;
}

}  // namespace kedo::exotic
