// The utility exports every add-in carries, through the options add-in's
// copies: version, error value, pointer readers, multithread switch, release.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using kedo::FixedArray;

bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(kedo::ERROR_VALUE); }

// Switches multithread mode for one test and switches it off again.
class MultithreadOn {
public:
    MultithreadOn() { EXPECT_EQ(QPR_MULTITHREAD(1), 1); }
    ~MultithreadOn() { QPR_MULTITHREAD(0); }
};

TEST(Utility, VersionIs800) { EXPECT_EQ(QPR_GETVERSION(), 800); }

// The error value is the double -99999999.9, tested by all 64 bits.
TEST(Utility, ErrorValueBitPattern) {
    EXPECT_EQ(std::bit_cast<uint64_t>(kedo::ERROR_VALUE), 0xC197D783FF99999Aull);
    EXPECT_EQ(std::bit_cast<uint64_t>(kedo::ERROR_VALUE), std::bit_cast<uint64_t>(-99999999.9));
    EXPECT_EQ(std::bit_cast<uint64_t>(QPR_KEDODPTOD(nullptr)), 0xC197D783FF99999Aull);
    // The positive twin and the neighbouring doubles are ordinary numbers.
    EXPECT_FALSE(kedo::is_error(99999999.9));
    EXPECT_FALSE(kedo::is_error(std::nextafter(kedo::ERROR_VALUE, 0.0)));
    EXPECT_FALSE(kedo::is_error(std::nextafter(kedo::ERROR_VALUE, -1e9)));
    EXPECT_TRUE(kedo::is_error(-99999999.9));
}

TEST(PointerReaders, DoubleReader) {
    for (double v : {0.0, -0.0, 1.5, -99999999.9, std::numeric_limits<double>::infinity()}) {
        const double held = v;
        EXPECT_EQ(std::bit_cast<uint64_t>(QPR_KEDODPTOD(&held)), std::bit_cast<uint64_t>(v)) << v;
    }
    EXPECT_TRUE(is_error(QPR_KEDODPTOD(nullptr)));
}

// Element numbers are 1-based over the row-major order; anything outside
// 1..rows*columns is the error value.
TEST(PointerReaders, ArrayReader) {
    FixedArray<6> a(2, 3);
    for (int i = 0; i < 6; ++i) a[i] = 10.0 + i;  // row 2, column 3 holds 15
    struct Case {
        int16_t index;
        double expected;  // 0: the error value
    };
    const Case cases[] = {{1, 10.0}, {3, 12.0}, {4, 13.0}, {6, 15.0}, {7, 0}, {0, 0}, {-1, 0}, {INT16_MAX, 0},
                          {INT16_MIN, 0}};
    for (const Case& c : cases) {
        const double v = QPR_KEDOAPTOD(a.get(), c.index);
        if (c.expected == 0) {
            EXPECT_TRUE(is_error(v)) << c.index;
        } else {
            EXPECT_EQ(v, c.expected) << c.index;
        }
    }
    EXPECT_TRUE(is_error(QPR_KEDOAPTOD(nullptr, 1)));
    const FixedArray<1> empty;
    EXPECT_TRUE(is_error(QPR_KEDOAPTOD(empty.get(), 1)));
    // A column of three: element 3 is the last row.
    FixedArray<3> column(3, 1);
    column[2] = 7.0;
    EXPECT_EQ(QPR_KEDOAPTOD(column.get(), 3), 7.0);
}

TEST(Multithread, SwitchReturnsTheNewFlag) {
    struct Case {
        int32_t flag, result;
    };
    const Case cases[] = {{5, 1}, {0, 0}, {1, 1}, {-1, 1}, {INT32_MIN, 1}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(QPR_MULTITHREAD(c.flag), c.result) << c.flag;
}

// With multithread off nothing is released.
TEST(Release, RefusedWithMultithreadOff) {
    ASSERT_EQ(QPR_MULTITHREAD(0), 0);
    FixedArray<4> caller(2, 2);
    caller.fill(3.0);
    EXPECT_EQ(QPR_FREE(caller.get()), 0);
    EXPECT_EQ(QPR_FREE(nullptr), 0);
    EXPECT_EQ(caller.get()->rows, 2);
    EXPECT_EQ(caller[3], 3.0);
}

// With multithread on a null pointer is a no-op that reports success, and an
// array the add-in did not hand out is never released.
TEST(Release, OnlyOwnBlocksWithMultithreadOn) {
    MultithreadOn on;
    EXPECT_EQ(QPR_FREE(nullptr), 1);
    FixedArray<4> caller(2, 2);
    caller.fill(3.0);
    EXPECT_EQ(QPR_FREE(caller.get()), 0);
    kedo::OwnedArray owned(1, 3);
    EXPECT_EQ(QPR_FREE(owned.get()), 0);
    EXPECT_EQ(caller.get()->rows, 2);
    EXPECT_EQ(caller.get()->columns, 2);
    EXPECT_EQ(caller[3], 3.0);
}

}  // namespace
