// QLR_LOOKUP and QLR_LOOKUP_COLS as functions: argument checks, the shape of
// the result, the one shared result buffer, and the two-way grid lookup.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/error_value.h"
#include "interp/qlr_api.h"

namespace {

using qlr::array;
using qlr::column;
using qlr::is_empty_result;
using qlr::values_of;

bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(kedo::ERROR_VALUE); }

// A curve of times and two value columns in one array, as the swap add-in
// passes it, with straight-line answers easy to state.
struct Curve : ::testing::Test {
    kedo::OwnedArray table = qlr::table({1, 2, 4}, {{10, 20, 0}, {1, 2, 3}});
    kedo::OwnedArray points = column({1.5, 3.0});
};

TEST_F(Curve, ColumnRule) {
    EXPECT_EQ(values_of(QLR_LOOKUP_COLS(points.get(), table.get(), table.get(), 0, 0.0, 1)),
              (std::vector<double>{1.5, 3.0}));  // column 1 is the times themselves
    EXPECT_EQ(values_of(QLR_LOOKUP_COLS(points.get(), table.get(), table.get(), 0, 0.0, 2)),
              (std::vector<double>{15, 10}));
    EXPECT_EQ(values_of(QLR_LOOKUP_COLS(points.get(), table.get(), table.get(), 0, 0.0, 3)),
              (std::vector<double>{1.5, 2.5}));
    for (int16_t col : {0, 4, -1, INT16_MAX})
        EXPECT_TRUE(is_empty_result(QLR_LOOKUP_COLS(points.get(), table.get(), table.get(), 0, 0.0, col))) << col;
    // QLR_LOOKUP reads the first column of the value array.
    EXPECT_EQ(values_of(QLR_LOOKUP(points.get(), table.get(), table.get(), 0)), (std::vector<double>{1.5, 3.0}));
}

// Every missing or unusable argument gives the empty result: zero rows, one
// column.
TEST_F(Curve, BadArgumentsGiveTheEmptyResult) {
    auto two_rows = column({1, 2});
    kedo::OwnedArray no_rows(0, 1), no_columns(3, 0), nothing(0, 0);
    const NumArray* p = points.get();
    const NumArray* t = table.get();
    struct Case {
        const char* what;
        const NumArray *points, *times, *values;
    };
    const Case cases[] = {
        {"null points", nullptr, t, t},
        {"null times", p, nullptr, t},
        {"null values", p, t, nullptr},
        {"row counts differ", p, two_rows.get(), t},
        {"no node rows", p, no_rows.get(), no_rows.get()},
        {"values without columns", p, t, no_columns.get()},
        {"times without columns", p, no_columns.get(), t},
        {"no points", no_rows.get(), t, t},
        {"empty points", nothing.get(), t, t},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(is_empty_result(QLR_LOOKUP(c.points, c.times, c.values, 0))) << c.what;
        EXPECT_TRUE(is_empty_result(QLR_LOOKUP_COLS(c.points, c.times, c.values, 1, 0.0, 1))) << c.what;
    }
}

// Up to 1000 lookup points, in any shape, which the result takes.
TEST(Lookup, PointCountAndShape) {
    auto times = column({0, 1000}), values = column({0, 2000});
    kedo::OwnedArray full(25, 40), over(1001, 1), row(1, 1000);
    for (int k = 0; k < 1000; ++k) full.get()->values[k] = row.get()->values[k] = k;
    const NumArray* r = QLR_LOOKUP(full.get(), times.get(), values.get(), 0);
    ASSERT_EQ(r->rows, 25);
    ASSERT_EQ(r->columns, 40);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(r->values[k], 2.0 * k) << k;
    r = QLR_LOOKUP(row.get(), times.get(), values.get(), 1);
    EXPECT_EQ(r->rows, 1);
    EXPECT_EQ(r->columns, 1000);
    EXPECT_TRUE(is_empty_result(QLR_LOOKUP(over.get(), times.get(), values.get(), 0)));
    EXPECT_TRUE(is_empty_result(QLR_LOOKUP_COLS(over.get(), times.get(), values.get(), 0, 0.0, 1)));
}

// All array functions return one buffer: the next call overwrites the result
// of the last, so callers copy what they keep.
TEST(Lookup, SharedResultBuffer) {
    auto times = column({0, 10}), values = column({0, 100}), a = column({1, 2}), b = column({3});
    const NumArray* first = QLR_LOOKUP(a.get(), times.get(), values.get(), 0);
    EXPECT_EQ(values_of(first), (std::vector<double>{10, 20}));
    const NumArray* second = QLR_LOOKUP(b.get(), times.get(), values.get(), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->rows, 1);
    EXPECT_EQ(first->values[0], 30.0);
    auto flows = column({100}), zt = column({0, 10}), zy = column({5, 5});
    EXPECT_EQ(QLR_ZERO_PV(1, b.get(), flows.get(), zt.get(), zy.get(), 0), first);
    EXPECT_EQ(QLR_ZERO_SENS(1, b.get(), flows.get(), zt.get(), zy.get(), 0), first);
    EXPECT_EQ(QLR_LOOKUP(nullptr, times.get(), values.get(), 0), first);  // the empty result too
}

// A result passed straight back as an argument is read before the buffer is
// overwritten.
TEST(Lookup, ResultPassedBackAsArgument) {
    auto times = column({0, 10}), values = column({0, 100}), points = column({1, 2, 3});
    NumArray* r = QLR_LOOKUP(points.get(), times.get(), values.get(), 4);
    ASSERT_EQ(values_of(r), (std::vector<double>{10, 20, 30}));
    r = QLR_LOOKUP(r, times.get(), values.get(), 4);
    EXPECT_EQ(values_of(r), (std::vector<double>{100, 200, 300}));
    // As the value column: nodes (0, 100), (10, 200), (20, 300).
    auto node_times = column({0, 10, 20}), x = column({5, 25});
    r = QLR_LOOKUP(x.get(), node_times.get(), r, 4);
    EXPECT_EQ(values_of(r), (std::vector<double>{150, 350}));
}

TEST(Lookup, ArrayRowsAndColumns) {
    kedo::OwnedArray a(3, 4), none(0, 0);
    EXPECT_EQ(QLR_ARRAY_ROWS(a.get()), 3);
    EXPECT_EQ(QLR_ARRAY_COLS(a.get()), 4);
    EXPECT_EQ(QLR_ARRAY_ROWS(none.get()), 0);
    EXPECT_EQ(QLR_ARRAY_ROWS(nullptr), 0);
    EXPECT_EQ(QLR_ARRAY_COLS(nullptr), 0);
}

// A 3 x 3 grid: column keys 1 and 2 in row 0, row keys 10 and 20 in column 0.
struct Grid : ::testing::Test {
    kedo::OwnedArray grid = array(3, 3, {0, 1, 2,  //
                                         10, 1, 2,  //
                                         20, 4, 8});
    double at(double column_value, double row_value, int16_t code) {
        return QLR_TWO_WAY_LOOKUP(column_value, row_value, grid.get(), code);
    }
};

TEST_F(Grid, BilinearInsideAndTheEdgeRules) {
    struct Case {
        double x, y;
        double flat, extrapolated;
    };
    const Case cases[] = {
        {1.0, 10.0, 1, 1},   {2.0, 20.0, 8, 8},    {1.5, 15.0, 3.75, 3.75},
        {0.0, 10.0, 1, 0},   {3.0, 20.0, 8, 12},   {1.5, 30.0, 6, 10.5},
        {1.5, 0.0, 1.5, -3.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(at(c.x, c.y, 0), c.flat) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(at(c.x, c.y, 4), c.extrapolated) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(at(c.x, c.y, 1), c.extrapolated) << "code 1 acts as 4";
    }
}

// Code 2 interpolates the logarithms: the result is the weighted geometric
// mean of the four corners.
TEST_F(Grid, ExponentialCorners) {
    EXPECT_NEAR(at(1.5, 15.0, 2), std::pow(1.0 * 2.0 * 4.0 * 8.0, 0.25), 1e-14);
    EXPECT_NEAR(at(1.25, 10.0, 2), std::pow(1.0, 0.75) * std::pow(2.0, 0.25), 1e-14);
    // Code 3 with keys up to 100 measures from 0: row weights scale by y/key.
    const double w_hi = 0.5 * 15.0 / 20.0, w_lo = 0.5 * 15.0 / 10.0;
    EXPECT_NEAR(at(1.0, 15.0, 3), std::pow(1.0, w_lo) * std::pow(4.0, w_hi), 1e-14);
}

TEST(TwoWayLookup, SmallAndMissingGrids) {
    auto two = array(2, 2, {0, 5, 7, 42});
    for (int16_t code : {0, 1, 2, 3, 4, -3})
        for (double k : {-100.0, 5.0, 1e6}) EXPECT_EQ(QLR_TWO_WAY_LOOKUP(k, k, two.get(), code), 42.0);
    // One data row: the columns still interpolate along it.
    auto one_row = array(2, 3, {0, 1, 2, 7, 10, 20});
    EXPECT_DOUBLE_EQ(QLR_TWO_WAY_LOOKUP(1.5, 99.0, one_row.get(), 4), 15.0);
    auto thin = array(1, 5, {1, 2, 3, 4, 5}), tall = array(5, 1, {1, 2, 3, 4, 5});
    kedo::OwnedArray empty(0, 0);
    EXPECT_TRUE(is_error(QLR_TWO_WAY_LOOKUP(1, 1, nullptr, 0)));
    EXPECT_TRUE(is_error(QLR_TWO_WAY_LOOKUP(1, 1, thin.get(), 0)));
    EXPECT_TRUE(is_error(QLR_TWO_WAY_LOOKUP(1, 1, tall.get(), 0)));
    EXPECT_TRUE(is_error(QLR_TWO_WAY_LOOKUP(1, 1, empty.get(), 0)));
}

}  // namespace

namespace {

// A lookup time that is not a number gives the error value in its place, in
// every technique, and the other times are read as before; it used to read
// as an edge value (kedo call QLR_Lookup '[nan,1.5]' '[1,2,3]' '[10,20,30]' 1
// gave 10 10).
TEST(Lookup, NotANumberTimeIsTheErrorValue) {
    const double nan = std::nan("");
    auto times = column({1, 2, 3}), values = column({10, 20, 30}), points = column({nan, 1.5});
    for (int16_t technique : {0, 1, 2, 3, 4}) {
        const std::vector<double> r = values_of(QLR_LOOKUP(points.get(), times.get(), values.get(), technique));
        ASSERT_EQ(r.size(), 2u) << technique;
        EXPECT_TRUE(is_error(r[0])) << technique << " gave " << r[0];
        EXPECT_FALSE(is_error(r[1])) << technique;
    }
    auto grid = qlr::table({0, 1, 2}, {{1, 2, 3}, {4, 5, 6}});
    EXPECT_TRUE(is_error(QLR_TWO_WAY_LOOKUP(nan, 1.5, grid.get(), 0)));
    EXPECT_TRUE(is_error(QLR_TWO_WAY_LOOKUP(1.5, nan, grid.get(), 0)));
}

}  // namespace
