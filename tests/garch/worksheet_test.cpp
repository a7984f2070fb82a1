// The example worksheets examples/garch.csv and examples/garch_pricing.csv
// evaluated by the kedo machinery with KEDGARCH loaded by file name: their
// cells hold what direct calls give.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/num_array.h"
#include "garch/qhr_api.h"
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
    void SetUp() override { load("garch.csv"); }
    void load(const std::string& name) {
        addin_under_test();
        host_state().clear_records();
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
        functions_ = std::make_unique<FunctionTable>(host_state());
        std::string csv, error;
        ASSERT_TRUE(read_file(std::string(KEDO_EXAMPLES_DIR "/") + name, csv));
        sheet_ = Sheet();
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

using CalcPriceFn = decltype(QHR_CALC_PRICE);
using SimulatorFn = decltype(QHR_SIMULATOR);

TEST_F(GarchWorksheet, PricingSheetHoldsTheDirectResults) {
    // The OGARCH estimate the pricing sheet starts from is the fit of the
    // estimation sheet's closes.
    std::vector<double> closes;
    for (int r = 41; r <= 290; ++r) closes.push_back(number(r, 1));
    const OwnedArray p = qhr::optional_array(closes, 1);
    const NumArray* fit = export_of<EstimatorFn>("QHR_ESTIMATOR")(p.get(), 1, 0.05, 252, 0.16, 0, nullptr);
    ASSERT_EQ(fit->rows, 8);
    std::vector<double> column;
    for (int r = 0; r < 8; ++r) column.push_back(fit->values[2 * r]);

    load("garch_pricing.csv");
    EXPECT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();
    for (int r = 0; r < 8; ++r) EXPECT_EQ(bits(number(11 + r, 2)), bits(column[r])) << r;
    const OwnedArray estimator = qhr::optional_array(column, 1), rate = qhr::optional_array({0.05});
    const double forecast = number(19, 2);
    const OwnedArray vol = qhr::optional_array({forecast});

    // The paths: a time row and 6 paths of 11 points.
    const NumArray* paths = export_of<SimulatorFn>("QHR_SIMULATOR")(rate.get(), 100, estimator.get(), 0.5, 0, 0, 42, 0,
                                                                    0, 10, 6, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
    ASSERT_EQ(paths->rows, 7);
    ASSERT_EQ(paths->columns, 11);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 11; ++c) EXPECT_EQ(bits(number(28 + r, 2 + c)), bits(paths->values[11 * r + c]));

    auto* price = export_of<CalcPriceFn>("QHR_CALC_PRICE");
    const auto expect_column = [&](int row, int column, const NumArray* result) {
        ASSERT_EQ(result->rows, 3);
        EXPECT_EQ(result->values[2], 0) << row << "," << column;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(number(row + i, column)), bits(result->values[i])) << row << "," << column;
    };
    // The vanilla call under GARCH, on constant-volatility paths, in closed form.
    const OwnedArray vanilla = qhr::optional_array({-1, 0, 0, 0, 42});
    struct Method {
        int16_t model;
        int32_t steps, simulations;
    };
    const Method methods[] = {{0, 126, 5000}, {10, 126, 5000}, {1, 0, 0}};
    for (int m = 0; m < 3; ++m)
        expect_column(38, 2 + m,
                      price(rate.get(), 100, 100, estimator.get(), 0.5, 0, 1, methods[m].model, vanilla.get(),
                            methods[m].steps, methods[m].simulations, nullptr, nullptr, 0, 0, 0, 0, 0, 0));
    // The down-and-out call at its forecast volatility, watched 0, 1, 2, 12
    // and 52 times.
    const OwnedArray barrier = qhr::optional_array({4, 92, 1, 0, 42});
    const int32_t watched[] = {0, 1, 2, 12, 52};
    for (int i = 0; i < 5; ++i)
        expect_column(44, 2 + i,
                      price(rate.get(), 100, 100, vol.get(), 0.5, 0, 1, 1, barrier.get(), watched[i], 0, nullptr,
                            nullptr, 0, 0, 0, 0, 0, 0));
    // The compound, the American call with its dividend in closed form and
    // on the lattice, and the European call.
    const OwnedArray compound = qhr::optional_array({8, 100, 1, 1, 42}), american = qhr::optional_array({-2});
    const OwnedArray dividend = qhr::optional_array({2}), dividend_time = qhr::optional_array({0.25});
    expect_column(49, 2, price(rate.get(), 100, 4, vol.get(), 0.5, 0, 1, 1, compound.get(), 0, 0, nullptr, nullptr, 0,
                               0, 0, 0, 0, 0));
    expect_column(49, 3, price(rate.get(), 100, 100, vol.get(), 0.5, 0, 1, 1, american.get(), 0, 0, dividend.get(),
                               dividend_time.get(), 1, 0, 0, 0, 0, 0));
    expect_column(49, 4, price(rate.get(), 100, 100, vol.get(), 0.5, 0, 1, 20, american.get(), 500, 0, dividend.get(),
                               dividend_time.get(), 1, 0, 0, 0, 0, 0));
    expect_column(49, 5, price(rate.get(), 100, 100, vol.get(), 0.5, 0, 1, 1, vanilla.get(), 0, 0, dividend.get(),
                               dividend_time.get(), 1, 0, 0, 0, 0, 0));
    // The American call is worth more than the European one.
    EXPECT_GT(number(49, 3), number(49, 5));
}

}  // namespace
}  // namespace kedo::host
