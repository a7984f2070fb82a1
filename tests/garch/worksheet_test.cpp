// The example worksheet examples/garch.csv evaluated by the kedo machinery
// with KEDGARCH loaded by file name: its cells hold what direct calls give.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/num_array.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/session.h"
#include "host/sheet.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;
using testing::export_of;

using EstimatorFn = NumArray*(const NumArray*, int32_t, double, double, double, double, const NumArray*);
using ResVolFn = NumArray*(const NumArray*, double, const NumArray*, double, double, int16_t);
using ArrayFn = NumArray*(const NumArray*);

class GarchWorksheet : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        host_state().clear_records();
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
        functions_ = std::make_unique<FunctionTable>(host_state());
        std::string csv, error;
        ASSERT_TRUE(read_file(KEDO_EXAMPLES_DIR "/garch.csv", csv));
        ASSERT_TRUE(sheet_.read_csv(csv, error)) << error;
        sheet_.evaluate(*functions_);
    }
    // Cell (row, column), both 1-based as the sheet shows them.
    double number(int row, int column) const {
        const Value v = sheet_.value(row - 1, column - 1);
        EXPECT_EQ(v.kind, Value::Kind::number) << row << "," << column << ": " << format_value(v);
        return v.number;
    }
    std::unique_ptr<FunctionTable> functions_;
    Sheet sheet_;
};

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

TEST_F(GarchWorksheet, CellsHoldTheDirectResults) {
    EXPECT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();
    // The closes in A41:A290.
    std::vector<double> closes;
    for (int r = 41; r <= 290; ++r) closes.push_back(number(r, 1));
    OwnedArray p(closes.size(), 1);
    ASSERT_TRUE(p);
    std::copy(closes.begin(), closes.end(), p.get()->values);

    // Each model's estimate spills over two columns from row 9.
    auto* estimate = export_of<EstimatorFn>("QHR_ESTIMATOR");
    for (int code = 1; code <= 3; ++code) {
        SCOPED_TRACE(code);
        const NumArray* fit = estimate(p.get(), code, 0.05, 252, 0.16, 0, nullptr);
        ASSERT_EQ(fit->rows, 8);
        const int column = 2 * code;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(bits(number(9 + r, column + c)), bits(fit->values[2 * r + c])) << r << "," << c;
        // The forecast from T1 = T2 is the estimate's long-run volatility.
        EXPECT_EQ(bits(number(24, 3 + code)), bits(fit->values[5]));
    }

    // Returns, residuals and volatilities beside the closes, and the normality
    // test of the residual column.
    const NumArray* returns = export_of<ArrayFn>("QHR_CLOSE_TO_RETURN")(p.get());
    ASSERT_EQ(returns->rows, 249);
    for (int r = 0; r < 249; r += 31) EXPECT_EQ(bits(number(41 + r, 2)), bits(returns->values[r]));
    const NumArray* fit = estimate(p.get(), 1, 0.05, 252, 0.16, 0, nullptr);
    OwnedArray estimator(8, 2);
    std::copy(fit->values, fit->values + 16, estimator.get()->values);
    const NumArray* rv = export_of<ResVolFn>("QHR_RES_VOL")(p.get(), 0.05, estimator.get(), 0.16, 0, 0);
    ASSERT_EQ(rv->rows, 249);
    OwnedArray z(249, 1);
    for (int r = 0; r < 249; ++r) {
        z.get()->values[r] = rv->values[2 * r];
        EXPECT_EQ(bits(number(41 + r, 3)), bits(rv->values[2 * r]));
        EXPECT_EQ(bits(number(41 + r, 4)), bits(rv->values[2 * r + 1]));
    }
    const NumArray* test = export_of<ArrayFn>("QHR_NORMALITY_TEST")(z.get());
    for (int r = 0; r < 6; ++r) EXPECT_EQ(bits(number(26 + r, 2)), bits(test->values[r])) << r;
}

}  // namespace
}  // namespace kedo::host
