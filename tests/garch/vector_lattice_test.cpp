// The single-precision lattice's AVX2 step against its scalar step: the same
// bits for calls and puts, with and without dividends of each type, at step
// counts that leave every remainder of the eight-wide kernel.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "frame/vector_unit.h"
#include "garch/early_exercise.h"

namespace {

using kedo::garch::ConstantVolInputs;
using kedo::garch::ExerciseDividend;

// Each contract is priced twice through binomial_lattice, first on the wide path and then with the
// scalar path forced, and the two doubles are compared as bit patterns. The switch is process-wide
// state, so the wide call has to come first and the switch has to be released before the next
// pair. A machine without the wide path skips the test, because both prices would come from the
// same code.
struct Case {
    const char* name;
    bool call;
    double spot, strike, vol, rate, div_rate, expiry;
    std::vector<ExerciseDividend> dividends;
    int type;
};

const Case kCases[] = {
    {"put", false, 100, 100, 0.2, 0.05, 0.0, 1.0, {}, 1},
    {"call with yield", true, 100, 95, 0.3, 0.04, 0.06, 2.0, {}, 1},
    {"call cash dividends", true, 100, 100, 0.25, 0.05, 0.0, 1.0, {{0.25, 2.0}, {0.75, 2.0}}, 1},
    {"put percentage dividends", false, 100, 110, 0.3, 0.05, 0.0, 1.0, {{0.3, 2.0}, {0.8, 3.0}}, 2},
    {"call dividend in today's money", true, 100, 90, 0.2, 0.03, 0.0, 0.5, {{0.49, 5.0}}, 3},
};

const int64_t kSteps[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 100, 1001, 10000};

TEST(GarchVectorLattice, WideAndScalarStepsGiveTheSameBits) {
    if (!kedo::frame::wide_lattice()) GTEST_SKIP() << "no AVX2 here: only the scalar path runs";
    for (const Case& c : kCases) {
        ConstantVolInputs in;
        in.call = c.call;
        in.spot = c.spot;
        in.strike = c.strike;
        in.vol = c.vol;
        in.rate = c.rate;
        in.div_rate = c.div_rate;
        in.expiry = c.expiry;
        for (const int64_t steps : kSteps) {
            const double wide = kedo::garch::binomial_lattice(in, c.dividends, c.type, steps);
            // Held for one call only: left on, each later "wide" price would be scalar too and the
            // comparison could not fail.
            kedo::frame::force_scalar_lattice(true);
            const double scalar = kedo::garch::binomial_lattice(in, c.dividends, c.type, steps);
            kedo::frame::force_scalar_lattice(false);
            EXPECT_EQ(std::bit_cast<uint64_t>(wide), std::bit_cast<uint64_t>(scalar))
                << c.name << ", " << steps << " steps: " << wide << " against " << scalar;
            // Equal bits alone would also accept two zeros or two identical NaNs.
            EXPECT_GT(wide, 0.0) << c.name << ", " << steps << " steps";
        }
    }
}

}  // namespace
