// The exotic Monte Carlo engine: the generator's states seen through binary
// paths, antithetic mirroring draw for draw (binary and Gaussian), the seed
// rules, the full-cycle mode, and prices within three standard errors of the
// closed forms for European, barrier, digital and average-price kinds.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "exotic/qxr_api.h"
#include "exotic/reference_table.h"
#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using qxr::Request;

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The paths of kind 11 (rows of steps + 1 prices).
std::vector<std::vector<double>> paths(int16_t model, double seed, int32_t steps, int32_t simulations) {
    const auto e = qxr::row({11, 0, 0, 0, seed});
    const NumArray* r = QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0, 1, model, e.get(), steps, simulations, nullptr,
                                     nullptr, 1, 0, 0, 0, 0);
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < r->rows; ++i)
        rows.emplace_back(r->values + i * r->columns, r->values + (i + 1) * r->columns);
    return rows;
}

TEST(ExoticMonteCarlo, BinaryPathsFollowTheGeneratorsStates) {
    // x' = (4096 x + 150889) mod 714025; a state below 357013 moves down. With
    // seed 1 the first state is 154985: the first move is down.
    const auto rows = paths(0, 1, 12, -1);
    ASSERT_EQ(rows.size(), 1u);
    int64_t x = 1;
    const double s = 0.2 * std::sqrt(1.0 / 12);
    for (std::size_t k = 1; k <= 12; ++k) {
        x = (4096 * x + 150889) % 714025;
        if (k == 1) {
            EXPECT_EQ(x, 154985);
        }
        const bool down = x < 357013;
        const double ratio = rows[0][k] / rows[0][k - 1];
        EXPECT_NEAR(ratio, std::exp(0.05 / 12) / std::cosh(s) * std::exp(down ? -s : s), 1e-12) << "step " << k;
    }
}

TEST(ExoticMonteCarlo, TheSecondHalfMirrorsTheFirstDrawForDraw) {
    // Binary draws: every move of the mirrored path goes the other way.
    const auto binary = paths(0, 17, 40, 1);
    ASSERT_EQ(binary.size(), 2u);
    for (std::size_t k = 1; k <= 40; ++k) {
        const bool up_first = binary[0][k] > binary[0][k - 1];
        const bool up_second = binary[1][k] > binary[1][k - 1];
        EXPECT_NE(up_first, up_second) << "step " << k;
    }
    // Gaussian draws on the arithmetic walk: S' = S G (1 + s z), so the two
    // paths' step ratios add up to 2G at every step; on the geometric walk
    // their logarithms add up to 2 ln G.
    const auto arithmetic = paths(110, 17, 40, 1);
    const auto geometric = paths(100, 17, 40, 1);
    ASSERT_EQ(arithmetic.size(), 2u);
    const double first_sum = arithmetic[0][1] / arithmetic[0][0] + arithmetic[1][1] / arithmetic[1][0];
    const double first_log = std::log(geometric[0][1] / 100) + std::log(geometric[1][1] / 100);
    for (std::size_t k = 1; k <= 40; ++k) {
        const double a = arithmetic[0][k] / arithmetic[0][k - 1], b = arithmetic[1][k] / arithmetic[1][k - 1];
        EXPECT_NE(a, b);
        EXPECT_NEAR(a + b, first_sum, 1e-12) << "step " << k;
        EXPECT_NEAR(std::log(geometric[0][k] / geometric[0][k - 1]) + std::log(geometric[1][k] / geometric[1][k - 1]),
                    first_log, 1e-12)
            << "step " << k;
    }
}

TEST(ExoticMonteCarlo, PairedRunsAreTheMeanOfAPlainAndAMirroredRun) {
    // 1,000 paired simulations run 2,000 paths; a negative seed starts mirrored.
    Request paired, plain, mirrored;
    paired.model = plain.model = mirrored.model = 100;
    paired.steps = plain.steps = mirrored.steps = 20;
    paired.exotic = {-1, 0, 0, 0, 29};
    plain.exotic = {-1, 0, 0, 0, 29};
    mirrored.exotic = {-1, 0, 0, 0, -29};
    paired.simulations = 1000;
    plain.simulations = mirrored.simulations = -1000;
    EXPECT_NEAR(paired.price(), (plain.price() + mirrored.price()) / 2, 1e-12);
    const auto reversed = paths(100, -29, 10, 1), forward = paths(100, 29, 10, 1);
    ASSERT_EQ(reversed.size(), 2u);
    for (std::size_t k = 0; k <= 10; ++k) {
        EXPECT_TRUE(same_bits(reversed[0][k], forward[1][k]));
        EXPECT_TRUE(same_bits(reversed[1][k], forward[0][k]));
    }
}

TEST(ExoticMonteCarlo, AFixedSeedRepeatsItsBitsAndClockSeedsDiffer) {
    Request rq;
    rq.model = 100;
    rq.steps = 25;
    rq.simulations = 500;
    rq.exotic = {4, 90, 0, 0, 4711};
    EXPECT_TRUE(same_bits(rq.price(), rq.price()));
    Request other = rq;
    other.exotic[4] = 4712;
    EXPECT_FALSE(same_bits(rq.price(), other.price()));
    // Seed 0, 65535 and values of 714025 and above take a clock seed, which
    // moves on at every use; no seed at all means seed 1.
    for (double clock : {0.0, 65535.0, 714025.0}) {
        Request a = rq;
        a.exotic[4] = clock;
        EXPECT_FALSE(same_bits(a.price(), a.price())) << clock;
    }
    Request unseeded = rq, one = rq;
    unseeded.exotic = {4, 90, 0, 0};
    one.exotic[4] = 1;
    EXPECT_TRUE(same_bits(unseeded.price(), one.price()));
}

TEST(ExoticMonteCarlo, OneCycleOfBinaryDrawsCountsEveryStateOnce) {
    // Simulations 0 run the generator through a full cycle and a mirrored one:
    // with one step a path, the share of down moves is exactly 357013 / 714025.
    Request rq;
    rq.model = 0;
    rq.steps = 1;
    rq.simulations = 0;
    rq.exotic = {-1, 0, 0, 0, 12345};
    const double s = 0.2, growth = std::exp(0.05) / std::cosh(s);
    const double down = 357013.0 / 714025.0;
    const double payoff_up = std::max(100 * growth * std::exp(s) - 100, 0.0);
    const double payoff_down = std::max(100 * growth * std::exp(-s) - 100, 0.0);
    EXPECT_NEAR(rq.price(), std::exp(-0.05) * ((1 - down) * payoff_up + down * payoff_down), 1e-9);
}

// Mean and standard error over batches that take consecutive stretches of the
// generator's one cycle (each batch seeded with the state its stretch starts
// from), so that the batches do not share draws.
struct Estimate {
    double mean = 0, error = 0;
};
Estimate estimate(Request rq, int batches) {
    const bool gaussian = rq.model >= 100;
    // Draws of one batch's first half; the polar method takes 4 / pi uniforms
    // a normal on average.
    const double per_step = gaussian ? 4.0 / 3.14159265358979 : 1.0;
    const int64_t stretch =
        static_cast<int64_t>(static_cast<double>(rq.simulations) * rq.steps * per_step * 1.02) + 1;
    EXPECT_LT(stretch * batches, 714025);
    double sum = 0, squares = 0;
    int64_t x = 1;
    for (int b = 0; b < batches; ++b) {
        rq.exotic[4] = static_cast<double>(x == 0 || x == 65535 ? x + 1 : x);
        const double p = rq.price();
        sum += p;
        squares += p * p;
        for (int64_t i = 0; i < stretch; ++i) x = (4096 * x + 150889) % 714025;
    }
    Estimate e;
    e.mean = sum / batches;
    const double variance = (squares - sum * sum / batches) / (batches - 1);
    e.error = std::sqrt(std::max(variance, 0.0) / batches);
    return e;
}

TEST(ExoticMonteCarlo, PricesLieWithinThreeStandardErrorsOfTheClosedForms) {
    struct Case {
        const char* what;
        Request rq;
        double closed;
    };
    std::vector<Case> cases;
    const auto base = [](int16_t model) {
        Request rq;
        rq.model = model;
        rq.steps = 50;
        rq.simulations = 1000;
        return rq;
    };
    for (int16_t model : {100, 0}) {
        Request european = base(model);
        european.div_rate = 0.02;
        european.exotic = {-1, 0, 0, 0, 0};
        cases.push_back({"European", european, QPR_PRICE(0.05, 100, 100, 0.2, 1, 0.02, 1, 0)});
    }
    for (const auto& ref : qxr::reference_rows("discrete_barrier")) {
        if (ref.option_class != 1 || ref.value < 1) continue;
        Request barrier = base(100);
        barrier.rate = ref.rate;
        barrier.div_rate = ref.div_rate;
        barrier.vol = ref.vol;
        barrier.steps = static_cast<int32_t>(ref.e3);
        barrier.exotic = {static_cast<double>(ref.kind), ref.e1, 0, 0, 0};
        cases.push_back({"barrier watched at 50 steps", barrier, ref.value});
    }
    for (const auto& ref : qxr::reference_rows("digital")) {
        Request digital = base(100);
        digital.div_rate = ref.div_rate;
        digital.strike = ref.strike;
        digital.option_class = static_cast<int16_t>(ref.option_class);
        digital.exotic = {12, ref.e1, 0, 0, 0};
        cases.push_back({"digital", digital, ref.value});
    }
    {
        // A low-volatility average: the closed form's lognormal average is close
        // to the arithmetic average of the paths.
        Request average = base(100);
        average.vol = 0.1;
        average.steps = 48;
        average.exotic = {0, 0.25, 37, 0, 0};
        Request closed = average;
        closed.model = 1;
        cases.push_back({"average price", average, closed.price()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Estimate e = estimate(c.rq, 8);
        EXPECT_GT(e.error, 0.0);
        EXPECT_LT(std::fabs(e.mean - c.closed), 3 * e.error) << e.mean << " vs " << c.closed << " se " << e.error;
    }
}

TEST(ExoticMonteCarlo, DividendsArePaidOnThePathsInTheirOrder) {
    // A European call with a cash dividend against the closed form on the
    // escrowed spot; a dividend listed after a later one is refused.
    Request rq;
    rq.model = 100;
    rq.steps = 40;
    rq.simulations = 1000;
    rq.exotic = {-1, 0, 0, 0, 0};
    rq.div_amounts = {3};
    rq.div_times = {0.5};
    const auto a = qxr::row({3}), t = qxr::row({0.5});
    const kedo::ScalarArray r(0.05), v(0.2), q(0.0);
    const double closed =
        QPR_XPRICE(r.get(), 100, 100, v.get(), 1, q.get(), 1, 0, a.get(), t.get(), nullptr, 0, 0, 1, 0, 0, 0);
    const Estimate e = estimate(rq, 8);
    EXPECT_LT(std::fabs(e.mean - closed), 3 * e.error);
    rq.div_amounts = {1, 1};
    rq.div_times = {0.7, 0.2};
    EXPECT_TRUE(kedo::is_error(rq.price()));
    // A dividend within half a step of today falls on step 0: it is paid at
    // the start of every path, not refused as lying before the first step.
    rq.div_amounts = {3};
    rq.div_times = {0.001};
    const auto a0 = qxr::row({3}), t0 = qxr::row({0.001});
    const double closed0 =
        QPR_XPRICE(r.get(), 100, 100, v.get(), 1, q.get(), 1, 0, a0.get(), t0.get(), nullptr, 0, 0, 1, 0, 0, 0);
    const Estimate e0 = estimate(rq, 8);
    EXPECT_LT(std::fabs(e0.mean - closed0), 3 * e0.error);
}

TEST(ExoticMonteCarlo, TheColumnFormOfThePathsIsTheirTranspose) {
    const auto e = qxr::row({11, 0, 0, 0, 5});
    const auto rows = paths(100, 5, 6, 2);
    const NumArray* c = QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0, 1, 100, e.get(), 6, 2, nullptr, nullptr, -1, 0, 0, 0, 0);
    ASSERT_EQ(c->rows, 7);
    ASSERT_EQ(c->columns, 4);
    for (std::size_t path = 0; path < 4; ++path)
        for (std::size_t k = 0; k <= 6; ++k) EXPECT_TRUE(same_bits(c->values[k * 4 + path], rows[path][k]));
}

}  // namespace
