// The slot store: what QLR_STORE accepts and refuses, how a 1 x 1 table
// argument resolves to a slot, and what a resolved slot reads as.
//
// The store lives for the whole process and its stored range only widens, so
// each test uses slot numbers of its own, and 1 x 1 arguments that must not
// name a slot hold non-integral values.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "frame/error_value.h"
#include "interp/qlr_api.h"

namespace {

using qlr::array;
using qlr::column;

bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(kedo::ERROR_VALUE); }

// A 2 x 2 grid whose one body value marks the slot; a two-way lookup through
// a 1 x 1 argument reads it back only when the argument names that slot.
kedo::OwnedArray marker(double v) { return array(2, 2, {0, 0, 0, v}); }

double read_through(double argument) {
    auto ref = array(1, 1, {argument});
    return QLR_TWO_WAY_LOOKUP(0.0, 0.0, ref.get(), 0);
}

TEST(SlotStore, AcceptsAndRefuses) {
    struct Case {
        int16_t slot;
        std::size_t rows, columns;
        int16_t stored;
    };
    const Case cases[] = {
        {1, 3001, 1, 0},  // a large slot holds at most 3000 values
        {1, 1000, 3, 1},  {0, 3000, 1, 1},
        {5, 201, 1, 0},   // a small slot holds at most 200 values
        {5, 200, 1, 1},   {31, 10, 20, 1},
        {32, 1, 1, 0},    {-1, 1, 1, 0},   {INT16_MAX, 1, 1, 0}, {INT16_MIN, 1, 1, 0},
    };
    for (const Case& c : cases) {
        kedo::OwnedArray a(c.rows, c.columns);
        EXPECT_EQ(QLR_STORE(c.slot, a.get()), c.stored) << c.slot << " " << c.rows << "x" << c.columns;
    }
    EXPECT_EQ(QLR_STORE(6, nullptr), 0);
}

// A 1 x 1 argument names slot k when its value is k or at most 0.00001 above.
TEST(SlotStore, ResolutionTolerance) {
    auto grid = marker(42.0);
    ASSERT_EQ(QLR_STORE(3, grid.get()), 1);
    EXPECT_EQ(read_through(3.0), 42.0);
    EXPECT_EQ(read_through(3.000001), 42.0);
    EXPECT_EQ(read_through(3.0000099), 42.0);
    EXPECT_TRUE(is_error(read_through(3.0 - 0.00001)));  // 2.99999 is not slot 2 or 3
    EXPECT_TRUE(is_error(read_through(3.00002)));
    EXPECT_TRUE(is_error(read_through(3.5)));
    EXPECT_TRUE(is_error(read_through(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(is_error(read_through(1e300)));
    // Storing again replaces the slot; the slot keeps its own copy.
    auto other = marker(7.0);
    ASSERT_EQ(QLR_STORE(3, other.get()), 1);
    other.get()->values[3] = 99.0;
    EXPECT_EQ(read_through(3.0), 7.0);
}

// A slot inside the stored range that was never stored reads as an empty
// table; a refused store does not widen the range.
TEST(SlotStore, NeverStoredSlotInsideTheRange) {
    auto grid = marker(1.0);
    ASSERT_EQ(QLR_STORE(20, grid.get()), 1);
    ASSERT_EQ(QLR_STORE(22, grid.get()), 1);
    EXPECT_TRUE(is_error(read_through(21.0)));
    auto times = array(1, 1, {21.0}), values = column({1, 2}), points = column({1.5});
    EXPECT_TRUE(qlr::is_empty_result(QLR_LOOKUP(points.get(), times.get(), values.get(), 0)));
    kedo::OwnedArray big(201, 1);
    EXPECT_EQ(QLR_STORE(23, big.get()), 0);
    EXPECT_TRUE(is_error(read_through(23.0)));  // 23 stays a plain number: a 1 x 1 grid
}

// Curves stored in slots serve QLR_LOOKUP and QLR_LOOKUP_COLS; a value
// argument that is a slot reference admits column 1 only.
TEST(SlotStore, StoredCurvesInLookups) {
    auto curve = qlr::table({1, 2, 4}, {{10, 20, 0}});
    ASSERT_EQ(QLR_STORE(0, curve.get()), 1);  // large slot: times and values side by side
    auto times = column({1, 2, 4}), values = column({10, 20, 0});
    ASSERT_EQ(QLR_STORE(10, times.get()), 1);
    ASSERT_EQ(QLR_STORE(11, values.get()), 1);
    auto points = column({0.0, 1.5, 3.0, 5.0});
    auto ref10 = array(1, 1, {10}), ref11 = array(1, 1, {11}), ref0 = array(1, 1, {0});

    EXPECT_EQ(qlr::values_of(QLR_LOOKUP(points.get(), ref10.get(), ref11.get(), 4)),
              (std::vector<double>{0, 15, 10, -10}));
    // Times from the slot, values passed directly.
    EXPECT_EQ(qlr::values_of(QLR_LOOKUP(points.get(), ref10.get(), values.get(), 0)),
              (std::vector<double>{10, 15, 10, 0}));
    // Column 2 of the stored table is out of reach through a slot reference...
    EXPECT_TRUE(qlr::is_empty_result(QLR_LOOKUP_COLS(points.get(), ref0.get(), ref0.get(), 0, 0.0, 2)));
    // ...column 1 reads the stored times themselves.
    EXPECT_EQ(qlr::values_of(QLR_LOOKUP_COLS(points.get(), ref0.get(), ref0.get(), 4, 0.0, 1)),
              (std::vector<double>{0.0, 1.5, 3.0, 5.0}));
    // The table passed whole reaches column 2.
    EXPECT_EQ(qlr::values_of(QLR_LOOKUP_COLS(points.get(), ref0.get(), curve.get(), 4, 0.0, 2)),
              (std::vector<double>{0, 15, 10, -10}));
}

}  // namespace
