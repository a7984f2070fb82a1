// The tree's AVX2 kernels against its scalar kernels: every result of a table
// of trees must have the same bits on both paths. The table crosses puts and
// calls of the four tree models with dividends in segments (cash, discounted
// cash, percentage, with and without principal), dividends on the first steps
// (clamped and not) and the step counts at the edges of the normalisation.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/num_array.h"
#include "frame/vector_unit.h"
#include "options/tree.h"

namespace {

namespace opt = kedo::options;
using kedo::ScalarArray;

struct Case {
    const char* name;
    int16_t option_class;
    int16_t model;
    double spot, strike, vol, expiry, rate, div_rate;
    std::vector<double> amounts, times, principal;
    int32_t div_type = 0;
};

const Case kCases[] = {
    {"put atm", 0, 1, 100, 100, 0.2, 1.0, 0.05, 0.0, {}, {}, {}},
    {"call yield", 1, 1, 100, 100, 0.2, 1.0, 0.05, 0.03, {}, {}, {}},
    {"put deep in", 0, 1, 60, 100, 0.35, 2.0, 0.08, 0.0, {}, {}, {}},
    {"call deep in", 1, 1, 160, 100, 0.15, 0.5, 0.02, 0.06, {}, {}, {}},
    {"futures put", 0, 3, 100, 105, 0.25, 1.0, 0.05, 0.0, {}, {}, {}},
    {"model 5 call", 1, 5, 100, 95, 0.3, 1.5, 0.04, 0.02, {}, {}, {}},
    {"hundred-minus call", 1, 7, 95.5, 95.0, 0.1, 1.0, 0.05, 0.0, {}, {}, {}},
    {"put cash segments", 0, 1, 100, 100, 0.2, 1.0, 0.05, 0.0, {1.0, 1.5, 1.0, 2.0}, {0.1, 0.35, 0.6, 0.9}, {}},
    {"call cash segments", 1, 1, 100, 95, 0.25, 1.0, 0.05, 0.0, {2.0, 2.0, 3.0}, {0.2, 0.5, 0.97}, {}},
    {"call discounted cash", 1, 1, 100, 100, 0.2, 1.0, 0.05, 0.0, {1.5, 1.5}, {0.25, 0.75}, {}, 1},
    {"put percentage", 0, 1, 100, 110, 0.3, 1.0, 0.05, 0.0, {2.0, 3.0}, {0.3, 0.8}, {}, 2},
    {"call principal", 1, 1, 100, 100, 0.2, 1.0, 0.05, 0.0, {1.0, 1.0, 1.0}, {0.25, 0.5, 0.75}, {100, 90, 80, 70}},
    {"put principal", 0, 1, 100, 100, 0.2, 1.0, 0.05, 0.0, {1.0, 1.0}, {0.3, 0.6}, {100, 80, 50}},
    {"call dividend at the first step", 1, 1, 100, 80, 0.2, 1.0, 0.05, 0.0, {10.0}, {0.001}, {}},
    // clang-format off
    {"put dividends at the first steps and expiry", 0, 1, 100, 100, 0.2, 1.0, 0.05, 0.0, {1.0, 1.0, 1.0},
     {0.0005, 0.01, 1.0}, {}},
    // clang-format on
};

// Small step counts at every edge of the normalisation (|n|, at least 3 or 4,
// both signs, the two-tree halves), and node counts that leave each remainder
// of the four-wide kernel.
const int32_t kSmallSteps[] = {0,  1,   2,  3,  4,  5,  6,  7,  8,  9,  10, 11,  12,  13,  17,
                               42, 101, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -63};
// The cap of the normalisation: 5000 steps, 4999 when odd, in one tree and as
// the two-tree halves.
const int32_t kLargeSteps[] = {-5000, -5001, 10001, 2147483647};

const opt::TreeNeeds kNeeds[] = {{false, false}, {true, false}, {false, true}, {true, true}};

struct Inputs {
    ScalarArray rate, vol, div_rate;
    std::vector<double> amounts, times, principal;
    opt::OptionInputs in;

    Inputs(const Case& c, int32_t steps)
        : rate(c.rate), vol(c.vol), div_rate(c.div_rate), amounts(c.amounts), times(c.times), principal(c.principal) {
        in.rate = rate.get();
        in.vol = vol.get();
        in.div_rate = div_rate.get();
        in.spot = c.spot;
        in.strike = c.strike;
        in.expiry = c.expiry;
        in.value_time = c.expiry;
        in.option_class = c.option_class;
        in.model = c.model;
        in.steps = steps;
        opt::DividendSchedule& dv = in.dividends;
        dv.type = c.div_type;
        if (!amounts.empty()) {
            dv.has_amounts = dv.has_times = true;
            dv.amounts = amounts.data();
            dv.times = times.data();
            dv.amount_count = amounts.size();
            dv.time_count = times.size();
        }
        if (!principal.empty()) {
            dv.principal = principal.data();
            dv.principal_count = principal.size();
        }
    }
};

opt::TreeResult run(const opt::OptionInputs& in, bool clamp, opt::TreeNeeds needs, bool scalar) {
    kedo::frame::force_scalar_lattice(scalar);
    const opt::TreeResult r = opt::two_tree(in, clamp, needs);
    kedo::frame::force_scalar_lattice(false);
    return r;
}

::testing::AssertionResult same_bits(const opt::TreeResult& wide, const opt::TreeResult& scalar) {
    const double a[] = {wide.price, wide.delta, wide.gamma, wide.fugit};
    const double b[] = {scalar.price, scalar.delta, scalar.gamma, scalar.fugit};
    const char* names[] = {"price", "delta", "gamma", "fugit"};
    if (wide.ok != scalar.ok || wide.moved != scalar.moved) return ::testing::AssertionFailure() << "flags differ";
    for (int i = 0; i < 4; ++i) {
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i]))
            return ::testing::AssertionFailure()
                   << names[i] << " " << a[i] << " (wide) against " << b[i] << " (scalar)";
    }
    return ::testing::AssertionSuccess();
}

void compare_paths(const Case& c, int32_t steps, std::initializer_list<opt::TreeNeeds> needs_list) {
    const Inputs inputs(c, steps);
    for (const bool clamp : {false, true}) {
        for (const opt::TreeNeeds needs : needs_list) {
            const opt::TreeResult wide = run(inputs.in, clamp, needs, false);
            const opt::TreeResult scalar = run(inputs.in, clamp, needs, true);
            EXPECT_TRUE(same_bits(wide, scalar))
                << c.name << ", steps " << steps << (clamp ? ", clamped" : ", unclamped") << ", greeks " << needs.greeks
                << ", fugit " << needs.fugit;
            EXPECT_TRUE(wide.ok) << c.name << ", steps " << steps;
        }
    }
}

class VectorTree : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!kedo::frame::wide_lattice()) GTEST_SKIP() << "no AVX2 here: only the scalar path runs";
    }
};

TEST_P(VectorTree, SmallStepCountsGiveTheScalarBits) {
    for (const int32_t steps : kSmallSteps)
        compare_paths(GetParam(), steps, {kNeeds[0], kNeeds[1], kNeeds[2], kNeeds[3]});
}

TEST_P(VectorTree, LargestTreesGiveTheScalarBits) {
    for (const int32_t steps : kLargeSteps) compare_paths(GetParam(), steps, {kNeeds[0], kNeeds[3]});
}

INSTANTIATE_TEST_SUITE_P(Trees, VectorTree, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// The switch itself: forcing the scalar path turns the wide one off, and
// KEDO_VECTOR_UNIT=scalar (ctest runs this suite once with it) keeps it off.
TEST(VectorUnit, ForcedScalarAndTheEnvironmentTurnTheWidePathOff) {
    const char* env = std::getenv("KEDO_VECTOR_UNIT");
    const bool env_scalar = env != nullptr && std::strcmp(env, "scalar") == 0;
    const bool wide = kedo::frame::wide_lattice();
    if (env_scalar) {
        EXPECT_FALSE(wide);
    }
    kedo::frame::force_scalar_lattice(true);
    EXPECT_FALSE(kedo::frame::wide_lattice());
    kedo::frame::force_scalar_lattice(false);
    EXPECT_EQ(kedo::frame::wide_lattice(), wide);
}

}  // namespace
