// QHR_SIMULATOR: the layout of its result (antithetic pairs, single paths,
// the 6000-value cut, dates in the time row), windows, dividends, the
// volatility rows, and its errors.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "garch/qhr_api.h"

namespace {

using qhr::SimulatorCall;

bool is_status(const SimulatorCall::Result& r, int c) {
    return r.rows == 1 && r.columns == 1 && r.values[0] == qhr::status_value(c);
}

TEST(GarchSimulator, PairsAndSinglePaths) {
    SimulatorCall s;
    s.simulations = 5;  // 3 antithetic pairs
    SimulatorCall::Result r = s.call();
    ASSERT_EQ(r.rows, 7u);
    ASSERT_EQ(r.columns, 5u);
    const double times[] = {0, 0.25, 0.5, 0.75, 1};
    for (std::size_t c = 0; c < 5; ++c) EXPECT_DOUBLE_EQ(r.at(0, c), times[c]);
    // The second path of a pair runs on the same draws negated: its log moves
    // mirror the first path's about the drift.
    for (std::size_t pair = 0; pair < 3; ++pair)
        for (std::size_t c = 0; c < 5; ++c) {
            const double drift = (0.05 - 0.2 * 0.2 / 2) * times[c];  // r - q - sigma^2 / 2, q = 0
            EXPECT_EQ(r.at(1 + 2 * pair, 0), 100);
            EXPECT_NEAR(std::log(r.at(1 + 2 * pair, c) / 100) + std::log(r.at(2 + 2 * pair, c) / 100), 2 * drift, 1e-12);
        }
    s.simulations = -5;  // 5 single paths
    r = s.call();
    EXPECT_EQ(r.rows, 6u);
    // The same seed gives the same paths.
    EXPECT_EQ(r.values, s.call().values);
}

TEST(GarchSimulator, PathsAreCutToTheResultBlockKeepingPairsWhole) {
    SimulatorCall s;
    s.steps = 1000;
    s.simulations = 10;
    SimulatorCall::Result r = s.call();
    EXPECT_EQ(r.columns, 1001u);
    EXPECT_EQ(r.rows, 5u);  // 6000 div 1001 = 5 rows: the time row and 4 paths
    // The paths that remain are those of the uncut run.
    s.simulations = 4;
    const SimulatorCall::Result four = s.call();
    EXPECT_EQ(four.values, r.values);
    // Single paths are cut to what fits.
    s.simulations = -10;
    EXPECT_EQ(s.call().rows, 5u);
    // More output rows than a 16-bit count holds, before any cut.
    s.simulations = 70000;
    EXPECT_TRUE(is_status(s.call(), 18));
    s.simulations = 0;
    EXPECT_TRUE(is_status(s.call(), 18));
    // A grid longer than the block, or than a 16-bit count.
    s.simulations = 2;
    s.steps = 6000;
    EXPECT_TRUE(is_status(s.call(), 9));
    s.steps = 70000;
    EXPECT_TRUE(is_status(s.call(), 9));
    s.steps = 1'000'001;
    EXPECT_TRUE(is_status(s.call(), 9));
}

TEST(GarchSimulator, DatesInAndOut) {
    SimulatorCall years;
    years.expiry = 0.5;
    years.div_amounts = {1};
    years.div_dates = {0.25};
    years.div_type = 1;
    SimulatorCall dates = years;
    dates.today = 45000;
    dates.expiry = 45000 + 182.5;
    dates.div_dates = {45000 + 91.25};
    const SimulatorCall::Result y = years.call(), d = dates.call();
    ASSERT_EQ(d.rows, y.rows);
    ASSERT_EQ(d.columns, y.columns);
    for (std::size_t c = 0; c < d.columns; ++c) EXPECT_NEAR(d.at(0, c), 45000 + 365 * y.at(0, c), 1e-9);
    for (std::size_t i = d.columns; i < d.values.size(); ++i) EXPECT_NEAR(d.values[i], y.values[i], 1e-9);
}

TEST(GarchSimulator, Windows) {
    SimulatorCall s;
    s.steps = 4;
    s.window_start = 0.2;
    s.window_end = 0.6;
    SimulatorCall::Result r = s.call();
    // Four points spread over the window, then expiry.
    const double window[] = {0, 0.2, 0.2 + 0.4 / 3, 0.2 + 0.8 / 3, 0.6, 1};
    ASSERT_EQ(r.columns, 6u);
    for (std::size_t c = 0; c < 6; ++c) EXPECT_NEAR(r.at(0, c), window[c], 1e-15);
    // A window from 0 starts at its end over the steps.
    s.window_start = 0;
    r = s.call();
    EXPECT_NEAR(r.at(0, 1), 0.15, 1e-15);
    EXPECT_NEAR(r.at(0, 4), 0.6, 1e-15);
    // Start after end: the start moves just before the end.
    s.window_start = 0.5;
    s.window_end = 0.25;
    r = s.call();
    EXPECT_NEAR(r.at(0, 1), 0.25 - 1.1e-7, 1e-15);
    EXPECT_NEAR(r.at(0, 4), 0.25, 1e-15);
    // An end beyond expiry is refused; windows need a step.
    s.window_start = 0.2;
    s.window_end = 1.5;
    EXPECT_TRUE(is_status(s.call(), 10));
    s.window_end = 0.6;
    s.steps = 0;
    EXPECT_TRUE(is_status(s.call(), 9));
}

TEST(GarchSimulator, DividendsOnThePaths) {
    // A volatility of 0 simulates with 1e-8: the path is its forward, less
    // the dividend from its date on.
    SimulatorCall s;
    s.volatility = {0};
    s.div_rate = 0;
    s.steps = 2;
    s.simulations = -1;
    s.div_amounts = {3};
    s.div_dates = {0.25};
    s.div_type = 1;
    SimulatorCall::Result r = s.call();
    ASSERT_EQ(r.columns, 3u);  // the dividend point only splits a step
    const double ex_dividend = 100 * std::exp(0.05 * 0.25) - 3;
    EXPECT_NEAR(r.at(1, 1), ex_dividend * std::exp(0.05 * 0.25), 1e-5);
    EXPECT_NEAR(r.at(1, 2), ex_dividend * std::exp(0.05 * 0.75), 1e-5);
    // A negative type keeps that point.
    s.div_type = -1;
    r = s.call();
    ASSERT_EQ(r.columns, 4u);
    EXPECT_DOUBLE_EQ(r.at(0, 1), 0.25);
    EXPECT_NEAR(r.at(1, 1), ex_dividend, 1e-5);
    // Type 3 is grown to its date; type 2 a percentage.
    s.div_type = -3;
    EXPECT_NEAR(s.call().at(1, 1), (100 - 3) * std::exp(0.05 * 0.25), 1e-5);
    s.div_type = -2;
    EXPECT_NEAR(s.call().at(1, 1), 100 * std::exp(0.05 * 0.25) * 0.97, 1e-5);
    // Type 0 is 3; others are refused.
    s.div_type = 0;
    EXPECT_NEAR(s.call().at(1, 2), (100 - 3) * std::exp(0.05 * 1.0), 1e-5);
    s.div_type = 6;
    EXPECT_TRUE(is_status(s.call(), 13));
    s.div_type = 1;
    s.div_amounts = {3, 2};
    s.div_dates = {0.25, 0.25};
    EXPECT_TRUE(is_status(s.call(), 15));
}

// Volatility rows: a constant volatility throughout; under GARCH the
// realised volatility of each interval, from the initial one.
TEST(GarchSimulator, VolatilityRows) {
    SimulatorCall s;
    s.div_type = 4;
    s.div_amounts = {3};  // dropped
    s.div_dates = {0.25};
    SimulatorCall::Result r = s.call();
    ASSERT_EQ(r.columns, 5u);
    for (std::size_t i = r.columns; i < r.values.size(); ++i) EXPECT_EQ(r.values[i], 0.2);
    // OGARCH without persistence on one step per close, starting on a
    // period: every interval has the volatility sqrt(252 omega).
    const double omega = 0.3 * 0.3 / 252;
    s.model = 0;
    s.volatility = {1, 252, 0.25, omega, 0, 0, 0, 0.05};
    s.steps = 63;
    s.expiry = 0.25;
    s.trading_hours = 0.99999999;
    r = s.call();
    ASSERT_EQ(r.columns, 64u);
    for (std::size_t p = 1; p < r.rows; ++p) {
        EXPECT_NEAR(r.at(p, 0), 0.25, 1e-15);  // the initial volatility
        for (std::size_t c = 2; c < r.columns; ++c) EXPECT_NEAR(r.at(p, c), 0.3, 1e-12);
    }
    // Type -4 keeps every point, dividends taken as percentages.
    s.div_type = -4;
    s.div_dates = {0.1};
    EXPECT_EQ(s.call().columns, 65u);
}

TEST(GarchSimulator, GarchPathsAndTheirErrors) {
    SimulatorCall s;
    s.model = 0;
    s.volatility = {3, 252, 0.18, -0.3, 0.97, -0.03, 0.15, 0.05};
    s.steps = 20;
    s.expiry = 20.0 / 252;
    SimulatorCall::Result r = s.call();
    ASSERT_EQ(r.rows, 7u);
    for (double v : r.values) EXPECT_TRUE(std::isfinite(v) && v >= 0);
    // The clock seed gives new paths each time.
    s.seed = 0;
    EXPECT_NE(s.call().values, s.call().values);
    s.seed = 7;
    s.model = 1;  // closed forms do not simulate
    EXPECT_TRUE(is_status(s.call(), 23));
    s.model = 20;
    EXPECT_TRUE(is_status(s.call(), 23));
    s.model = 0;
    s.volatility = {3, 252, 0.18, -0.3, 1.2, -0.03, 0.15, 0.05};
    EXPECT_TRUE(is_status(s.call(), 40));
    s.volatility = {0.2};
    s.spot = -1;
    EXPECT_TRUE(is_status(s.call(), 1));
    s.spot = 100;
    s.expiry = 0;
    EXPECT_TRUE(is_status(s.call(), 4));
}

}  // namespace
