// The shift-register generator and the normal sampler against an independent
// implementation, QHR_NORMAL_RANDOM with its seeds and blocks, and the
// add-in's release rule and multithread blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "garch/garch_data.h"
#include "garch/qhr_api.h"
#include "garch/random.h"

namespace {

using kedo::garch::NormalSampler;
using kedo::garch::TauswortheGenerator;

struct Stream {
    uint32_t s1 = 0, s2 = 0;
    std::vector<uint32_t> ints;
    std::vector<double> normals;
};

std::vector<std::pair<uint32_t, Stream>> reference_streams() {
    std::vector<std::pair<uint32_t, Stream>> streams;
    for (const auto& row : qhr::data::read_table("tausworthe_reference.csv")) {
        if (row.size() < 4) continue;
        const auto seed = static_cast<uint32_t>(std::stoul(row[0]));
        auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.first == seed; });
        if (it == streams.end()) it = streams.insert(streams.end(), {seed, Stream{}});
        Stream& s = it->second;
        if (row[1] == "s1") s.s1 = static_cast<uint32_t>(std::stoul(row[3]));
        if (row[1] == "s2") s.s2 = static_cast<uint32_t>(std::stoul(row[3]));
        if (row[1] == "int") s.ints.push_back(static_cast<uint32_t>(std::stoul(row[3])));
        if (row[1] == "normal") s.normals.push_back(std::stod(row[3]));
    }
    return streams;
}

// Source: tausworthe_reference.csv, the recurrences and Leva's constants
// written again in tools/make_garch_reference.py.
TEST(GarchGenerator, StreamsMatchAnIndependentImplementation) {
    const auto streams = reference_streams();
    ASSERT_EQ(streams.size(), 6u);
    for (const auto& [seed, s] : streams) {
        SCOPED_TRACE(seed);
        TauswortheGenerator g(seed);
        if (!s.ints.empty()) {
            EXPECT_EQ(g.first_component(), s.s1);
            EXPECT_EQ(g.second_component(), s.s2);
            for (uint32_t expected : s.ints) EXPECT_EQ(g.next_int(), expected);
        }
        if (!s.normals.empty()) {
            TauswortheGenerator fresh(seed);
            NormalSampler sampler(fresh);
            for (double expected : s.normals) EXPECT_DOUBLE_EQ(sampler.next_normal(), expected);
        }
    }
}

TEST(GarchGenerator, SeedHalvesFeedDifferentComponents) {
    const TauswortheGenerator one(1), high(65536);
    EXPECT_EQ(one.first_component(), (1u ^ 987654321u) & 0x7FFFFFFFu);
    EXPECT_EQ(one.second_component(), 123456789u);
    EXPECT_EQ(high.first_component(), 987654321u);
    EXPECT_EQ(high.second_component(), (1u ^ 123456789u) & 0x1FFFFFFFu);
    TauswortheGenerator a(1), b(65536);
    int same = 0;
    for (int i = 0; i < 100; ++i) same += a.next_int() == b.next_int();
    EXPECT_EQ(same, 0);
    // No seed clears a component: the fixed words have bits above the 16 a
    // seed half can change.
    for (uint32_t seed : {0u, 0xFFFFFFFFu, 987654321u & 0xFFFFu, 0x075BCD15u << 16}) {
        const TauswortheGenerator g(seed);
        EXPECT_NE(g.first_component(), 0u) << seed;
        EXPECT_NE(g.second_component(), 0u) << seed;
    }
}

TEST(GarchGenerator, UniformsStayBelowOne) {
    // The largest integer scales to just below 1.
    EXPECT_LT((0x7FFFFFFFu) * TauswortheGenerator::uniform_scale, 1.0);
    TauswortheGenerator g(20240613);
    double lo = 1, hi = 0, sum = 0;
    constexpr int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double u = g.next_uniform();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        sum += u;
    }
    EXPECT_GE(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_NEAR(sum / n, 0.5, 0.005);
}

TEST(GarchGenerator, NormalDrawsHaveTheirMoments) {
    std::vector<double> x(100000);
    kedo::garch::normal_draws(static_cast<int64_t>(x.size()), 777, x.data());
    double m = 0, v = 0;
    for (double d : x) m += d;
    m /= x.size();
    for (double d : x) v += (d - m) * (d - m);
    v /= x.size() - 1;
    EXPECT_NEAR(m, 0.0, 0.015);
    EXPECT_NEAR(v, 1.0, 0.02);
    double out[2] = {0, 0};
    EXPECT_EQ(kedo::garch::normal_draws(0, 1, out), 1u);
    EXPECT_EQ(out[0], -99999999.41);
    EXPECT_EQ(kedo::garch::normal_draws(-3, 1, out), 1u);
}

std::vector<double> normal_random(int32_t count, int32_t seed) { return qhr::values_of(QHR_NORMAL_RANDOM(count, seed)); }

TEST(GarchNormalRandom, SameSeedSameColumn) {
    const std::vector<double> a = normal_random(500, 42), b = normal_random(500, 42);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, normal_random(500, 43));
    std::vector<double> direct(500);
    kedo::garch::normal_draws(500, 42, direct.data());
    EXPECT_EQ(a, direct);
    const NumArray* r = QHR_NORMAL_RANDOM(500, 42);
    EXPECT_EQ(r->rows, 500);
    EXPECT_EQ(r->columns, 1);
    // Negative seeds are 32-bit words like any other.
    EXPECT_EQ(normal_random(3, -1), normal_random(3, -1));
}

TEST(GarchNormalRandom, CountsAreRaisedAndLimited) {
    EXPECT_EQ(QHR_NORMAL_RANDOM(0, 5)->rows, 1);
    EXPECT_EQ(QHR_NORMAL_RANDOM(-70000, 5)->rows, 1);
    EXPECT_EQ(normal_random(0, 5), normal_random(1, 5));
    const NumArray* big = QHR_NORMAL_RANDOM(2000000000, 5);
    ASSERT_EQ(big->rows, 65535);
    // The long column begins as the short one does.
    const double last = big->values[65534];
    const std::vector<double> head = normal_random(6000, 5);
    EXPECT_TRUE(std::isfinite(last));
    const std::vector<double> long_column = normal_random(65535, 5);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), long_column.begin()));
}

TEST(GarchNormalRandom, ClockSeedsDifferFromCallToCall) {
    for (int32_t seed : {0, 65535}) {
        SCOPED_TRACE(seed);
        const std::vector<double> a = normal_random(20, seed), b = normal_random(20, seed);
        EXPECT_NE(a, b);  // the counter moves even within one second
    }
}

// Above 6000 values the column lives in a block grown to the largest count
// so far and kept between calls; QHR_FREE of it (or of a null pointer)
// releases and forgets it.
TEST(GarchNormalRandom, GrownBlockIsKeptAndReleasedOnRequest) {
    NumArray* small = QHR_NORMAL_RANDOM(6000, 9);
    NumArray* first = QHR_NORMAL_RANDOM(7000, 9);
    EXPECT_NE(first, small);
    NumArray* second = QHR_NORMAL_RANDOM(6500, 9);
    EXPECT_EQ(second, first);  // never shrunk
    EXPECT_EQ(second->rows, 6500);
    EXPECT_EQ(QHR_FREE(small), 0);  // a static block
    EXPECT_EQ(QHR_FREE(second), 1);
    NumArray* third = QHR_NORMAL_RANDOM(8000, 9);
    EXPECT_EQ(third->rows, 8000);
    EXPECT_EQ(QHR_FREE(nullptr), 1);
    EXPECT_EQ(QHR_NORMAL_RANDOM(7000, 9)->rows, 7000);
    EXPECT_EQ(QHR_FREE(nullptr), 1);
}

TEST(GarchResultBlocks, ReleaseRule) {
    const auto prices = qhr::column(qhr::data::series(1));
    NumArray* estimation = QHR_NORMALITY_TEST(prices.get());
    NumArray* series = QHR_CLOSE_TO_RETURN(prices.get());
    EXPECT_EQ(QHR_FREE(estimation), 0);
    EXPECT_EQ(QHR_FREE(series), 0);
    // A block the add-in did not hand out is never released.
    kedo::OwnedArray own(2, 2);
    own.get()->values[0] = 1.5;
    EXPECT_EQ(QHR_FREE(own.get()), 0);
    EXPECT_EQ(own.get()->values[0], 1.5);
    EXPECT_EQ(QHR_GETVERSION(), 800);
}

TEST(GarchResultBlocks, MultithreadGivesFreshBlocksReleasedWhateverTheFlag) {
    ASSERT_EQ(QHR_MULTITHREAD(5), 1);
    const auto prices = qhr::column(qhr::data::series(1));
    NumArray* a = QHR_CLOSE_TO_RETURN(prices.get());
    NumArray* b = QHR_CLOSE_TO_RETURN(prices.get());
    NumArray* c = QHR_NORMAL_RANDOM(10, 3);
    NumArray* d = QHR_NORMALITY_TEST(prices.get());
    NumArray* e = QHR_RES_VOL(prices.get(), 0.05, nullptr, 0.16, 0, 0);  // a status comes in a fresh block too
    ASSERT_EQ(b->rows, 1999);
    EXPECT_NE(a, b);
    const std::vector<double> before = qhr::values_of(b);
    // Switched off, the heap blocks are still the add-in's to release.
    EXPECT_EQ(QHR_MULTITHREAD(0), 0);
    EXPECT_EQ(QHR_FREE(a), 1);
    EXPECT_EQ(qhr::values_of(b), before);
    EXPECT_EQ(e->values[0], -99999999.25);
    for (NumArray* block : {b, c, d, e}) EXPECT_EQ(QHR_FREE(block), 1);
}

}  // namespace
