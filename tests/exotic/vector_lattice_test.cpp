// The exotic lattice's AVX2 rollback against its scalar rollback: steps
// without a test (European, asset digital, compound), American steps, knock
// steps of each test and knock-outs outside their monitoring window must give
// the same bits on both paths, for calls and puts, with dividends (close
// together, so that steps sharing a base are few), at step counts that leave
// every remainder of the four-wide kernel.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/vector_unit.h"

namespace {

using qxr::Request;

struct Case {
    const char* name;
    std::vector<double> exotic;
    std::vector<double> div_amounts, div_times;
};

const Case kCases[] = {
    {"european", {-1}, {}, {}},
    {"european with dividends", {-1}, {1.5, 1.5}, {0.3, 0.7}},
    {"asset digital", {18}, {}, {}},
    {"compound", {8, 3.0, 1.5, 100.0}, {}, {}},
    {"american", {-2}, {}, {}},
    {"american with dividends", {-2}, {1.5, 1.5, 2.0}, {0.3, 0.305, 0.7}},
    {"down-and-out", {4, 90.0, 1.0}, {}, {}},
    {"down-and-out with dividends", {4, 90.0, 1.0}, {2.0, 2.0}, {0.25, 0.26}},
    {"up-and-out", {5, 115.0, 0.5}, {}, {}},
    {"double knock-out", {17, 80.0, 125.0, 0.5}, {}, {}},
    {"down-and-in", {2, 95.0, 0.0}, {}, {}},
    // A down-and-out watched from 0.25 to 0.75 years only.
    {"windowed down-and-out", {104, 90.0, 1.0, 0, 0, 0, 0.25, 0.75}, {}, {}},
    {"windowed double knock-out", {117, 80.0, 125.0, 0.5, 0, 0, 0.4, 0.6}, {}, {}},
};

const int32_t kSteps[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 101, 1001, -1000};

TEST(ExoticVectorLattice, WideAndScalarRollbacksGiveTheSameBits) {
    if (!kedo::frame::wide_lattice()) GTEST_SKIP() << "no AVX2 here: only the scalar path runs";
    for (const Case& c : kCases) {
        for (const int16_t option_class : {0, 1}) {
            for (const int32_t steps : kSteps) {
                Request rq;
                rq.option_class = option_class;
                rq.div_rate = 0.02;
                rq.exotic = c.exotic;
                rq.steps = steps;
                rq.simulations = -1;
                rq.div_amounts = c.div_amounts;
                rq.div_times = c.div_times;
                const std::vector<double> wide = rq.all();
                kedo::frame::force_scalar_lattice(true);
                const std::vector<double> scalar = rq.all();
                kedo::frame::force_scalar_lattice(false);
                ASSERT_EQ(wide.size(), scalar.size());
                for (std::size_t i = 0; i < wide.size(); ++i)
                    EXPECT_EQ(std::bit_cast<uint64_t>(wide[i]), std::bit_cast<uint64_t>(scalar[i]))
                        << c.name << ", class " << option_class << ", " << steps << " steps, result " << i << ": "
                        << wide[i] << " against " << scalar[i];
                EXPECT_GT(wide[0], 0.0) << c.name << ", class " << option_class << ", " << steps << " steps";
            }
        }
    }
}

}  // namespace
