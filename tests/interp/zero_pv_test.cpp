// Present values on zero curves: QLR_ZERO_PV per cash flow, QLR_ZERO_SENS as
// a total per yield column, and the two against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "interp/qlr_api.h"

namespace {

using qlr::column;
using qlr::is_empty_result;
using qlr::values_of;

// A flat curve of 5 %: the discount factor is (1 + 5 / (100 m))^(-m t).
TEST(ZeroPv, FlatCurveClosedForm) {
    auto zt = column({0.5, 1, 3, 10}), zy = column({5, 5, 5, 5});
    struct Case {
        int16_t m;
        double t;
        double expected;
    };
    const Case cases[] = {
        {1, 2.0, 100 / (1.05 * 1.05)},  // about 90.70
        {2, 3.0, 100 / std::pow(1.025, 6)},
        {12, 0.25, 100 / std::pow(1 + 0.05 / 12, 3)},
        {1, 0.0, 100},
        {1, 15.0, 100 / std::pow(1.05, 15)},  // beyond the last node, flat
    };
    for (const Case& c : cases) {
        auto t = column({c.t}), f = column({100});
        // Code 3 is meant for discount factors and does not keep a flat yield.
        for (int16_t code : {0, 1, 2, 4, -2, -102}) {
            const std::vector<double> pv = values_of(QLR_ZERO_PV(c.m, t.get(), f.get(), zt.get(), zy.get(), code));
            ASSERT_EQ(pv.size(), 1u) << code;
            EXPECT_NEAR(pv[0], c.expected, 1e-9) << "m=" << int(c.m) << " t=" << c.t << " code " << code;
        }
    }
}

// The result takes the cash flows' shape; the times may be shaped otherwise.
TEST(ZeroPv, ShapeFollowsTheCashFlows) {
    auto zt = column({1, 5}), zy = column({4, 6});
    auto t = qlr::array(1, 3, {1, 3, 5}), f = qlr::array(3, 1, {10, 20, 30});
    const NumArray* r = QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), zy.get(), 0);
    ASSERT_EQ(r->rows, 3);
    ASSERT_EQ(r->columns, 1);
    EXPECT_NEAR(r->values[1], 20 / std::pow(1.05, 3), 1e-12);
}

TEST(ZeroPv, BadArgumentsGiveTheEmptyResult) {
    auto zt = column({1, 5}), zy = column({4, 6}), t = column({1, 2}), f = column({10, 20});
    auto short_flows = column({10}), three_rows = column({4, 5, 6});
    kedo::OwnedArray no_columns(2, 0), many(1001, 1), many_flows(1001, 1);
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(0, t.get(), f.get(), zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(-1, t.get(), f.get(), zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, nullptr, f.get(), zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), nullptr, zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), nullptr, zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), nullptr, 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), short_flows.get(), zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), three_rows.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), no_columns.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), no_columns.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, many.get(), many_flows.get(), zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), zy.get(), 7)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_SENS(0, t.get(), f.get(), zt.get(), zy.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_ZERO_SENS(1, t.get(), short_flows.get(), zt.get(), zy.get(), 0)));
    // ZERO_SENS has no bound on the cash flows; an unknown code leaves the totals at 0.
    EXPECT_EQ(QLR_ZERO_SENS(1, many.get(), many_flows.get(), zt.get(), zy.get(), 0)->columns, 1);
    EXPECT_EQ(values_of(QLR_ZERO_SENS(1, t.get(), f.get(), zt.get(), zy.get(), 7)), (std::vector<double>{0.0}));
}

// A curve falling 13 % a year: continued past its last node it is below
// -99 % at 10 years; held flat it stays at -48 %.
struct FallingCurve : ::testing::Test {
    kedo::OwnedArray zt = column({1, 5}), zy = column({4, -48});
    kedo::OwnedArray t = column({1, 10, 12}), f = column({10, 0, 0});
};

// A yield below -99 anywhere empties the whole result, in either function.
TEST_F(FallingCurve, YieldBelowMinus99EmptiesTheResult) {
    EXPECT_TRUE(is_empty_result(QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), zy.get(), 4)));
    auto late = column({1, 10}), flows = column({10, 5});
    EXPECT_TRUE(is_empty_result(QLR_ZERO_SENS(1, late.get(), flows.get(), zt.get(), zy.get(), 4)));
    // Flat beyond the nodes, the same flows are fine.
    const std::vector<double> pv = values_of(QLR_ZERO_PV(1, t.get(), f.get(), zt.get(), zy.get(), 0));
    ASSERT_EQ(pv.size(), 3u);
    EXPECT_NEAR(pv[0], 10 / 1.04, 1e-12);
    EXPECT_EQ(pv[1], 0.0);
    EXPECT_EQ(pv[2], 0.0);
}

// Trailing zero cash flows are not valued by ZERO_SENS: their -113 % yield
// does not empty it, and the total is the first flow's value.
TEST_F(FallingCurve, TrailingZeroFlowsSkippedBySens) {
    const std::vector<double> total = values_of(QLR_ZERO_SENS(1, t.get(), f.get(), zt.get(), zy.get(), 4));
    ASSERT_EQ(total.size(), 1u);
    EXPECT_NEAR(total[0], 10 / 1.04, 1e-12);
}

// Each yield column is a curve of its own: ZERO_SENS's totals equal the sums
// of ZERO_PV on each column, for every technique.
TEST(ZeroSens, TotalsMatchPresentValuesPerColumn) {
    const std::vector<double> times{0.5, 1, 2, 3, 5, 7};
    const std::vector<std::vector<double>> curves{
        {3.0, 3.2, 3.6, 3.9, 4.3, 4.5}, {3.1, 3.3, 3.7, 4.0, 4.4, 4.6}, {2.0, 2.5, 3.5, 3.0, 4.0, 5.0}};
    kedo::OwnedArray yields(times.size(), curves.size());
    for (std::size_t r = 0; r < times.size(); ++r)
        for (std::size_t j = 0; j < curves.size(); ++j) yields.get()->values[r * curves.size() + j] = curves[j][r];
    auto zt = column(times);
    auto t = column({0.25, 1.0, 1.5, 2.5, 4.0, 6.0, 8.0}), f = column({4, 4, 4, 4, 4, 4, 104});
    for (int16_t code : {0, 1, 2, 3, 4, -2, -3, -102, -103}) {
        const std::vector<double> totals = values_of(QLR_ZERO_SENS(2, t.get(), f.get(), zt.get(), yields.get(), code));
        ASSERT_EQ(totals.size(), 3u) << code;
        for (std::size_t j = 0; j < curves.size(); ++j) {
            auto y = column(curves[j]);
            double sum = 0;
            for (double pv : values_of(QLR_ZERO_PV(2, t.get(), f.get(), zt.get(), y.get(), code))) sum += pv;
            EXPECT_NEAR(totals[j], sum, 1e-10) << "code " << code << " curve " << j;
        }
    }
}

// A one-node curve discounts every flow at that node's yield.
TEST(ZeroSens, OneNodeCurve) {
    auto zt = column({2.5}), zy = qlr::array(1, 2, {5, 10});
    auto t = column({1, 2}), f = column({100, 100});
    const std::vector<double> totals = values_of(QLR_ZERO_SENS(1, t.get(), f.get(), zt.get(), zy.get(), 0));
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_NEAR(totals[0], 100 / 1.05 + 100 / (1.05 * 1.05), 1e-12);
    EXPECT_NEAR(totals[1], 100 / 1.10 + 100 / (1.10 * 1.10), 1e-12);
}

// More yield columns than the result buffer holds give the empty result.
TEST(ZeroSens, TooManyCurves) {
    kedo::OwnedArray zy(2, 1001);
    auto zt = column({1, 2}), t = column({1}), f = column({1});
    EXPECT_TRUE(is_empty_result(QLR_ZERO_SENS(1, t.get(), f.get(), zt.get(), zy.get(), 0)));
    kedo::OwnedArray fits(2, 1000);
    EXPECT_EQ(QLR_ZERO_SENS(1, t.get(), f.get(), zt.get(), fits.get(), 0)->columns, 1000);
}

}  // namespace
