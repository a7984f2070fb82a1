// KEDOINT's utility exports: version, multithread switch, release and the
// pointer readers. The add-in hands out no heap blocks, so its release
// function frees nothing whatever the flag says.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "frame/error_value.h"
#include "interp/qlr_api.h"

namespace {

bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(kedo::ERROR_VALUE); }

class MultithreadOn {
public:
    MultithreadOn() { EXPECT_EQ(QLR_MULTITHREAD(1), 1); }
    ~MultithreadOn() { QLR_MULTITHREAD(0); }
};

NumArray* some_result() {
    static kedo::OwnedArray t = qlr::column({0, 1}), v = qlr::column({0, 2}), p = qlr::column({0.5, 1});
    return QLR_LOOKUP(p.get(), t.get(), v.get(), 0);
}

TEST(InterpUtility, VersionAndSwitch) {
    EXPECT_EQ(QLR_GETVERSION(), 800);
    EXPECT_EQ(QLR_MULTITHREAD(5), 1);
    EXPECT_EQ(QLR_MULTITHREAD(0), 0);
}

// Results stay in the static buffer whatever the flag, and release refuses it.
TEST(InterpUtility, ReleaseRefusesTheResultBuffer) {
    NumArray* off = some_result();
    EXPECT_EQ(QLR_FREE(off), 0);
    MultithreadOn on;
    NumArray* r = some_result();
    EXPECT_EQ(r, off);
    EXPECT_EQ(QLR_FREE(r), 0);
    EXPECT_EQ(qlr::values_of(r), (std::vector<double>{1, 2}));
    EXPECT_EQ(QLR_FREE(nullptr), 1);
}

// A caller's array is never released: on the stack or on the heap (the heap
// block is freed once more by its owner below; a release here would show as
// a double free under the sanitizer build).
TEST(InterpUtility, ReleaseFreesNoCallerArray) {
    kedo::FixedArray<4> stack(2, 2);
    stack.fill(3.0);
    kedo::OwnedArray heap = qlr::array(1, 3, {1, 2, 3});
    EXPECT_EQ(QLR_FREE(stack.get()), 0);
    EXPECT_EQ(QLR_FREE(heap.get()), 0);
    MultithreadOn on;
    EXPECT_EQ(QLR_FREE(stack.get()), 0);
    EXPECT_EQ(QLR_FREE(heap.get()), 0);
    EXPECT_EQ(stack[3], 3.0);
    EXPECT_EQ(heap.get()->values[2], 3.0);
}

TEST(InterpUtility, PointerReaders) {
    const NumArray* r = some_result();
    EXPECT_EQ(QLR_KEDOAPTOD(r, 1), 1.0);
    EXPECT_EQ(QLR_KEDOAPTOD(r, 2), 2.0);
    for (int16_t index : {0, 3, -1}) EXPECT_TRUE(is_error(QLR_KEDOAPTOD(r, index))) << index;
    EXPECT_TRUE(is_error(QLR_KEDOAPTOD(nullptr, 1)));
    const double held = 4.5;
    EXPECT_EQ(QLR_KEDODPTOD(&held), 4.5);
    EXPECT_TRUE(is_error(QLR_KEDODPTOD(nullptr)));
}

}  // namespace
