// The example worksheet of swap curves evaluated by the kedo machinery with
// KEDOSWAP loaded by file name: cash curves and the final curve built under
// storage keys, then queries that pass the keys as 1 x 1 ranges, each
// checked against a direct call on the same key; and the kedo command run
// on the same sheet.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "frame/num_array.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/session.h"
#include "host/sheet.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;
using testing::export_of;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

class SwapSheet : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        host_state().clear_records();
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
        functions_ = std::make_unique<FunctionTable>(host_state());
        std::string csv, error;
        ASSERT_TRUE(read_file(KEDO_EXAMPLES_DIR "/swap_curves.csv", csv));
        ASSERT_TRUE(sheet_.read_csv(csv, error)) << error;
        sheet_.evaluate(*functions_);
    }
    double number(const char* name) {
        CellRef r;
        EXPECT_TRUE(parse_cell_ref(name, r)) << name;
        const Value v = sheet_.value(r.row, r.column);
        EXPECT_EQ(v.kind, Value::Kind::number) << name << " holds " << format_value(v);
        return v.number;
    }

    std::unique_ptr<FunctionTable> functions_;
    Sheet sheet_;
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

TEST(SwapSheetCommand, TheKedoCommandEvaluatesTheSheet) {
    const std::string command = std::string(KEDO_COMMAND) + " --addin " KEDO_ADDIN_FILE " sheet " KEDO_EXAMPLES_DIR
                                "/swap_curves.csv -o - 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(out.find('#'), std::string::npos) << out;  // no error value anywhere
    EXPECT_NE(out.find("10Y par rate on its schedule (the quote),0.0411999"), std::string::npos) << out;
}

}  // namespace
}  // namespace kedo::host
