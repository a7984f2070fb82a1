// The simple family's analytic path reads its scalar arguments directly; the
// D family with empty dividend arrays takes the general path (1 x 1 curves,
// the year preparation) for the same valuation. Both must give the same bits
// for every analytic quantity, across the models, classes and the edge inputs
// where the preparation steps in (zero, negative and missing times, zero
// volatility, rates beyond the exponent range, bad spots, unknown models).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "options/qpr_api.h"

namespace {

using kedo::FixedArray;

struct Args {
    double rate, spot, strike, vol, time, div_rate;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const Args kArgs[] = {
    {0.05, 100, 100, 0.2, 1.0, 0.0},     // at the money
    {0.03, 120, 100, 0.35, 0.25, 0.02},  // in the money, yield
    {-0.01, 80, 100, 0.15, 3.0, 0.04},   // negative rate
    {0.05, 100, 100, 0.2, 0.0, 0.0},     // expiry today
    {0.05, 100, 100, 0.2, -0.5, 0.0},    // expiry past
    {0.05, 100, 100, 0.0, 1.0, 0.0},     // no volatility
    {900.0, 100, 100, 0.2, 1.0, 0.0},    // r T beyond the exponent range
    {0.05, 100, 100, 0.2, 1.0, -800.0},  // q T beyond it the other way
    {0.05, -5, 100, 0.2, 1.0, 0.0},      // bad spot
    {0.05, 100, 100, 0.2, kNaN, 0.0},    // missing expiry
    {kNaN, 100, 100, 0.2, 1.0, 0.0},     // missing rate
    {0.05, 100, 100, kInf, 1.0, 0.0},    // infinite volatility
    {0.05, 95.5, 96.0, 0.3, 0.5, 0.01},  // 100-minus quotes
};

using SimpleFn = double (*)(QPR_S_ARGS);
using DatedFn = double (*)(QPR_D_ARGS);
struct Quantity {
    const char* name;
    SimpleFn simple;
    DatedFn general;
};
const Quantity kQuantities[] = {
    {"price", QPR_PRICE, QPR_DPRICE}, {"delta", QPR_DELTA, QPR_DDELTA}, {"gamma", QPR_GAMMA, QPR_DGAMMA},
    {"kappa", QPR_KAPPA, QPR_DKAPPA}, {"theta", QPR_THETA, QPR_DTHETA}, {"theta2", QPR_THETA2, QPR_DTHETA2},
};

TEST(SimpleFamily, AnalyticPathGivesTheGeneralPathsBits) {
    const FixedArray<1> none(0, 0);
    for (const Quantity& q : kQuantities) {
        for (const Args& a : kArgs) {
            for (int16_t model = -1; model <= 12; ++model) {
                for (int16_t option_class : {0, 1, 2}) {
                    const double fast =
                        q.simple(a.rate, a.spot, a.strike, a.vol, a.time, a.div_rate, option_class, model);
                    const double general = q.general(a.rate, a.spot, a.strike, a.vol, a.time, a.div_rate, option_class,
                                                     model, none.get(), none.get());
                    EXPECT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(general))
                        << q.name << " model " << model << " class " << option_class << " rate " << a.rate << " spot "
                        << a.spot << " time " << a.time << " vol " << a.vol << ": " << fast << " against " << general;
                }
            }
        }
    }
}

}  // namespace
