// The convertible worksheet evaluated by the kedo machinery with KEDOCONV
// loaded by file name: its results against direct calls and against one
// another, and the kedo command run on it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convertible/qvr_api.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/sheet_fixture.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;
using testing::export_of;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

class ConvertibleSheet : public testing::SheetFixture {
protected:
    void SetUp() override { load("convertible.csv"); }
};

TEST_F(ConvertibleSheet, TheConvertibleItsPartsAndItsImpliedVolatility) {
    ASSERT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();
    // The results row against a direct call with the sheet's arguments.
    OwnedArray calls(4, 4), pv(2, 1), dates(2, 1);
    const double rows[] = {103, 46037, 1, 130, 102.5, 46218, 1, 130, 102, 46402, 1, 0, 101, 46767, 1, 0};
    std::copy(std::begin(rows), std::end(rows), calls.get()->values);
    pv.get()->values[0] = pv.get()->values[1] = 0.9;
    dates.get()->values[0] = 45791;
    dates.get()->values[1] = 46156;
    const ScalarArray flat(0.05), coupon(4), ratio(2), vol(0.3), zero(0);
    auto* option = export_of<decltype(QVR_CONVERTIBLE_OPTION)>("QVR_CONVERTIBLE_OPTION");
    const NumArray* r =
        option("PTmMDdGgKkYyAH", 45397, 0.1, 0.1, 60, calls.get(), flat.get(), 2, 1, 2, coupon.get(), 47133, 100, 4,
               nullptr, 45, ratio.get(), vol.get(), 0.01, 1, 0, 0, zero.get(), 30, pv.get(), dates.get());
    ASSERT_EQ(r->rows, 1);
    ASSERT_EQ(r->columns, 13);
    const char* columns = "BCDEFGHIJKLMN";
    for (int c = 0; c < 13; ++c) {
        const std::string cell = std::string(1, columns[c]) + "34";
        EXPECT_EQ(bits(number(cell.c_str())), bits(r->values[c])) << cell;
    }
    const double price = number("B34"), parity = number("C34");
    EXPECT_EQ(parity, 90);
    EXPECT_EQ(number("D34"), price - parity);
    EXPECT_EQ(number("N34"), 1.0);  // 91 of 182 days of a coupon of 2
    // The issuer's calls take value from the straight bond and the
    // conversion option, and from the straight bond alone.
    EXPECT_LT(price, number("B38") + number("C38"));
    EXPECT_GT(price, number("D38"));
    EXPECT_LE(number("D38"), number("B38"));
    EXPECT_NEAR(number("E38"), price - number("D38"), 1e-12);
    // The implied volatility of the sheet's own price is the sheet's 0.3.
    EXPECT_NEAR(number("B41"), 0.3, 1e-3);
    EXPECT_GT(number("B42"), number("B41"));
}

TEST(ConvertibleSheetCommand, TheKedoCommandEvaluatesTheSheet) {
    const std::string command = std::string(KEDO_COMMAND) + " --addin " KEDO_ADDIN_FILE " sheet " KEDO_EXAMPLES_DIR
                                                            "/convertible.csv -o - 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
    EXPECT_EQ(out.find('#'), std::string::npos) << out;
    EXPECT_EQ(out.find("-99999999.9"), std::string::npos) << out;
    EXPECT_NE(out.find("Convertible,price,parity"), std::string::npos) << out;
}

}  // namespace
}  // namespace kedo::host
