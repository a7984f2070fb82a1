// The example worksheets of swap curves and swap options evaluated by the
// kedo machinery with KEDOSWAP loaded by file name: cash curves and the final
// curve built under storage keys, then queries, caps, a rate guarantee, bond
// options and a constant-maturity swap that pass the keys as 1 x 1 ranges,
// each checked against a direct call on the same key; and the kedo command
// run on the same sheets.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frame/num_array.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/session.h"
#include "host/sheet_fixture.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;
using testing::export_of;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

using testing::SheetFixture;

class SwapSheet : public SheetFixture {
protected:
    void SetUp() override { load("swap_curves.csv"); }
};

class SwapOptionsSheet : public SheetFixture {
protected:
    void SetUp() override { load("swap_options.csv"); }
};

using SwapFn = double(double, double, double, const NumArray*, int16_t, int16_t);
using ExactFn = double(double, double, int16_t, int16_t, int16_t, int16_t, int16_t, const NumArray*, int16_t, int16_t,
                       int16_t, const NumArray*);
using DfFn = NumArray*(const NumArray*, const NumArray*, int16_t, int16_t);

TEST_F(SwapSheet, CurvesBuiltUnderKeysAreReadThroughKeyCells) {
    ASSERT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();
    // The deposit curve's factor to the first IMM date: 1 / (1 + 5.38% 65/360).
    EXPECT_NEAR(number("B12"), 1 / (1 + 0.0538 * 65 / 360), 1e-15);
    // The final curve spills from B40: the spot row, then one row per
    // deposit, future, blend date inside the strip and swap.
    EXPECT_EQ(number("B40"), 45306);
    EXPECT_EQ(number("C40"), 1.0);
    EXPECT_EQ(number("B58"), 56264);
    EXPECT_EQ(number("B59"), 0.0);

    // Each query against a direct call on the key the sheet stored under.
    const ScalarArray key(103);
    EXPECT_NEAR(number("G41"), 0.0412, 1e-6);  // the 10Y quote repriced
    EXPECT_EQ(bits(number("G41")),
              bits(export_of<ExactFn>("QWR_SWAP_EXACT")(45306, 48959, 1, 1, 1, 1, 0, key.get(), 2, 1, 3, nullptr)));
    EXPECT_EQ(bits(number("G42")), bits(export_of<SwapFn>("QWR_CALC_SWAP")(45306, 48959, 1, key.get(), 2, 1)));
    EXPECT_NEAR(number("G47"), 0.0, 1e-6 * 1e7);  // a floater with both exchanges on spot
    OwnedArray dates(1, 3);
    dates.get()->values[0] = 45672;
    dates.get()->values[1] = 47133;
    dates.get()->values[2] = 56264;
    const NumArray* df = export_of<DfFn>("QWR_CALC_DF")(dates.get(), key.get(), 2, 1);
    ASSERT_EQ(element_count(df), 3u);
    EXPECT_EQ(bits(number("G52")), bits(df->values[0]));
    EXPECT_EQ(bits(number("H52")), bits(df->values[1]));
    EXPECT_EQ(bits(number("I52")), bits(df->values[2]));
    EXPECT_EQ(bits(number("I52")), bits(number("C58")));  // the 30Y node
}

using IrgFn = double(double, double, double, const NumArray*, int16_t, int16_t, double, double, int16_t, int16_t,
                     double, double);
using BondOptionFn = double(double, double, int16_t, double, double, int16_t, double, const NumArray*, int16_t, int16_t,
                            int16_t, const NumArray*, double, double, int16_t, const NumArray*);
using VariableFn = double(double, double, int16_t, const NumArray*, const NumArray*, int16_t, int16_t, int16_t,
                          const NumArray*, double, double, int16_t, const NumArray*);
using CmsFn = double(double, double, double, const NumArray*, int16_t, int16_t, int16_t, double, const NumArray*);
using CapFn = NumArray*(double, double, int16_t, int16_t, double, int16_t, double, double, double, const NumArray*,
                        int16_t, int16_t, double);

TEST_F(SwapOptionsSheet, CapsGuaranteesAndBondOptionsOffTheStoredCurve) {
    ASSERT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();
    const ScalarArray key(103), coupon(5), no_spread(0);
    // The curve is the curves sheet's: its 10Y factor, the 10Y quote repriced.
    const ScalarArray ten_years(48959);
    EXPECT_EQ(bits(number("B40")), bits(export_of<DfFn>("QWR_CALC_DF")(ten_years.get(), key.get(), 2, 1)->values[0]));
    EXPECT_NEAR(export_of<ExactFn>("QWR_SWAP_EXACT")(45306, 48959, 1, 1, 1, 1, 0, key.get(), 2, 1, 3, nullptr), 0.0412,
                1e-6);

    EXPECT_EQ(bits(number("B43")),
              bits(export_of<IrgFn>("QWR_REVAL_IRG")(45736, 45826, 360, key.get(), 2, 1, 0.045, 1e7, 1, 0, 1.18, 0.2)));
    EXPECT_GT(number("B43"), 0.0);

    auto* bond_option = export_of<BondOptionFn>("QWR_BOND_OPTION");
    EXPECT_EQ(bits(number("B48")),
              bits(bond_option(0.25, 0.1, 200, 100, 3, 1, 99, key.get(), 2, 1, 2, coupon.get(), 10, 100, 3,
                               no_spread.get())));
    // Calls and puts: American at least Bermudan at least European.
    EXPECT_GE(number("B49"), number("B48"));
    EXPECT_GE(number("B50"), number("B49"));
    EXPECT_GE(number("B52"), number("B51"));
    EXPECT_GT(number("B51"), 0.0);
    // The issuer's calls cost the holder no more than the American call.
    const double callable = number("B53");
    EXPECT_LT(callable, 0.0);
    EXPECT_GT(callable, -number("B50"));
    OwnedArray calls(3, 4);
    const double rows[] = {101, 1, 1, -1, 100.5, 2, 1, -1, 100, 3, 1, -1};
    std::copy(std::begin(rows), std::end(rows), calls.get()->values);
    EXPECT_EQ(bits(callable), bits(export_of<VariableFn>("QWR_VARIABLE_OPTION")(
                                  0.25, 0.1, 200, calls.get(), key.get(), 2, 1, 2, coupon.get(), 10, 100, 3,
                                  no_spread.get())));
    EXPECT_EQ(bits(number("B58")),
              bits(export_of<CmsFn>("QWR_CONST_MAT_SWAP")(0.25, 0.1, 5, key.get(), 2, 1, 4, 10, no_spread.get())));

    // The term tree's Arrow-Debreu prices at 3 years discount to the curve.
    double prices = 0;
    for (int r = 61; r < 61 + 13; ++r) {
        const std::string cell = "C" + std::to_string(r);
        prices += number(cell.c_str());
    }
    const ScalarArray three_years(45306 + 3 * 365);
    EXPECT_NEAR(prices, export_of<DfFn>("QWR_CALC_DF")(three_years.get(), key.get(), 2, 1)->values[0], 1e-13);

    // The cap table: eight caplets, the end date, the totals row.
    const NumArray* cap = export_of<CapFn>("QWR_CALC_CAPCOLFLR")(45371, 46101, 4, 1, 0.2, 0, 0.04, 0.045, 360,
                                                                  key.get(), 2, 1, 0);
    const char* columns = "BCDEFGHI";
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c) {
            const std::string cell = std::string(1, columns[c]) + std::to_string(81 + r);
            EXPECT_EQ(bits(number(cell.c_str())), bits(cap->values[r * 8 + c])) << cell;
        }
    EXPECT_EQ(number("B89"), 46101);
    EXPECT_EQ(number("B90"), 0.0);
    EXPECT_GT(number("D90"), 0.0);  // the cap's value
    EXPECT_GT(number("M90"), 0.0);  // the floor's
}

std::string run_kedo(const char* sheet) {
    const std::string command = std::string(KEDO_COMMAND) + " --addin " KEDO_ADDIN_FILE " sheet " KEDO_EXAMPLES_DIR
                                "/" + sheet + " -o - 2>&1";
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return out;
}

TEST(SwapSheetCommand, TheKedoCommandEvaluatesTheSheets) {
    const std::string curves = run_kedo("swap_curves.csv");
    EXPECT_EQ(curves.find('#'), std::string::npos) << curves;  // no error value anywhere
    EXPECT_NE(curves.find("10Y par rate on its schedule (the quote),0.0411999"), std::string::npos) << curves;
    const std::string options = run_kedo("swap_options.csv");
    EXPECT_EQ(options.find('#'), std::string::npos) << options;
    EXPECT_EQ(options.find("-99999999.9"), std::string::npos) << options;
    EXPECT_NE(options.find("American call,9.05"), std::string::npos) << options;
}

}  // namespace
}  // namespace kedo::host
