// The run-time binding to the GARCH add-in. Each case loads its own copy of
// KEDOEXOT (with KEDOOPT beside it) from a folder of its own, so that each
// binding starts unmade: without a KEDGARCH in that folder, with one that lacks
// the pricing export, and with one that has it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>

#include "frame/error_value.h"
#include "frame/num_array.h"

namespace {

namespace fs = std::filesystem;
using kedo::ERROR_VALUE;
using kedo::NumArray;

using Single = double (*)(double, double, double, double, double, double, int16_t, int16_t, const NumArray*,
                          int32_t, int32_t, const NumArray*, const NumArray*);
using CalcAll = NumArray* (*)(double, double, double, double, double, double, int16_t, int16_t, const NumArray*,
                              int32_t, int32_t, const NumArray*, const NumArray*, int32_t, int32_t, double, double,
                              double);

struct Copy {
    void* handle = nullptr;
    Single price = nullptr;
    CalcAll all = nullptr;
};

// KEDOEXOT and KEDOOPT copied into `folder`, with `garch` (if any) beside them.
Copy load_copy(const std::string& folder, const char* garch) {
    const fs::path dir = fs::path(KEDO_SCRATCH_DIR) / folder;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(KEDO_EXOT_FILE, dir / "KEDOEXOT.so");
    fs::copy_file(KEDO_OPT_FILE, dir / "KEDOOPT.so");
    if (garch) fs::copy_file(garch, dir / "KEDGARCH.so");
    Copy c;
    c.handle = dlopen((dir / "KEDOEXOT.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!c.handle) {
        ADD_FAILURE() << dlerror();
        return c;
    }
    c.price = reinterpret_cast<Single>(dlsym(c.handle, "QXR_CALC_PRICE"));
    c.all = reinterpret_cast<CalcAll>(dlsym(c.handle, "QXR_CALC_ALL"));
    return c;
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

struct Request {
    int16_t model;
    int32_t steps = 100;
    int32_t simulations = -500;
    double call(const Copy& c) const {
        kedo::FixedArray<5> e(1, 5);
        e[0] = -1;
        e[1] = e[2] = e[3] = 0;
        e[4] = 7;
        return c.price(0.05, 100, 95, 0.2, 1.0, 0.01, 1, model, e.get(), steps, simulations, nullptr, nullptr);
    }
};

TEST(GarchBinding, WithoutTheLibraryGarchModelsFailAndOthersAreUndisturbed) {
    const Copy c = load_copy("absent", nullptr);
    ASSERT_NE(c.price, nullptr);
    const double plain_before = Request{1}.call(c);
    for (int16_t model : {1000, 1001, 1012, 1103}) EXPECT_TRUE(kedo::is_error(Request{model}.call(c))) << model;
    EXPECT_TRUE(same_bits(Request{1}.call(c), plain_before));
    EXPECT_FALSE(kedo::is_error(plain_before));

    // The full vector of a GARCH request: no price, and no Greek the lattice
    // would have to give; nothing past the vector is touched.
    kedo::FixedArray<5> e(1, 5);
    e[0] = -1;
    e[4] = 3;
    const NumArray* r = c.all(0.05, 100, 95, 0.2, 1.0, 0.01, 1, 1000, e.get(), 100, 0, nullptr, nullptr, 1, 0, 0, 0, 0);
    ASSERT_EQ(r->rows, 1);
    ASSERT_EQ(r->columns, 13);
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(kedo::is_error(r->values[i])) << i;
}

TEST(GarchBinding, ALibraryWithoutThePricingExportIsNoBinding) {
    const Copy c = load_copy("without_price", KEDO_GARCH_WITHOUT_PRICE);
    ASSERT_NE(c.price, nullptr);
    EXPECT_TRUE(kedo::is_error(Request{1001}.call(c)));
    EXPECT_TRUE(kedo::is_error(Request{1001}.call(c)));  // asked again: still no binding
    EXPECT_FALSE(kedo::is_error(Request{1}.call(c)));
}

TEST(GarchBinding, TheBoundExportReceivesTheRequestAsGiven) {
    const Copy c = load_copy("with_price", KEDO_GARCH_WITH_PRICE);
    ASSERT_NE(c.price, nullptr);
    // The stand-in answers model * 1e6 + steps * 1e3 + simulations + the rest:
    // model less 1000, steps and simulations with their signs, times in years.
    const Request rq{1012, -40, -500};
    const double expected = 12 * 1e6 + -40 * 1e3 + -500 + (100 + 95 + 1.0 + 0.01) * 1e-3 + 0.05 + 0.2 + 0.1 +
                            5 * 0.01 + 0 + 0 + 1 + 0 + 0 + 0 + 0 + 0;
    EXPECT_DOUBLE_EQ(rq.call(c), expected);
    // The binding is kept: a second request gives the same bits.
    EXPECT_TRUE(same_bits(rq.call(c), rq.call(c)));
    EXPECT_FALSE(kedo::is_error(Request{1}.call(c)));
}

}  // namespace
