// The example worksheet examples/exotics_more.csv evaluated by the host
// stand-in with KEDOEXOT, KEDOOPT and KEDOINT: the implied volatility of a
// barrier price, an exchange option from rainbow rows by a weighted sum
// against Margrabe's value, correlated draws from a table and from the store,
// and the statistics of a price series.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "frame/error_value.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/host_state.h"
#include "host/sheet.h"
#include "host/value.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;

const LoadedAddin& loaded(const char* path) {
    for (const LoadedAddin& a : host_state().addins())
        if (a.path == path) return a;
    std::string error;
    const LoadedAddin* a = host_state().load(path, error);
    EXPECT_NE(a, nullptr) << error;
    return *a;
}

class ExoticWorksheet : public ::testing::Test {
protected:
    void SetUp() override {
        const LoadedAddin& exotics = addin_under_test();
        const LoadedAddin& options = loaded(KEDO_OPTIONS_FILE);
        const LoadedAddin& interpolation = loaded(KEDO_INTERP_FILE);
        host_state().clear_records();
        for (const LoadedAddin* a : {&exotics, &options, &interpolation})
            ASSERT_TRUE(host_state().call_entry(*a, "xlAutoOpen"));
        const FunctionTable functions(host_state());
        std::ifstream in(KEDO_EXAMPLES_DIR "/exotics_more.csv");
        ASSERT_TRUE(in.good());
        std::stringstream csv;
        csv << in.rdbuf();
        std::string error;
        ASSERT_TRUE(sheet_.read_csv(csv.str(), error)) << error;
        sheet_.evaluate(functions);
    }
    double number(const std::string& name) {
        CellRef r;
        EXPECT_TRUE(parse_cell_ref(name, r)) << name;
        const Value v = sheet_.value(r.row, r.column);
        EXPECT_EQ(v.kind, Value::Kind::number) << name << " holds " << format_value(v);
        EXPECT_FALSE(kedo::is_error(v.number)) << name;
        return v.number;
    }

    Sheet sheet_;
};

TEST_F(ExoticWorksheet, EvaluatesEverySectionWithoutErrors) {
    EXPECT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();
    // The barrier's implied volatility recovers 0.25 within the 0.01 % price tolerance.
    EXPECT_NEAR(number("B15"), 0.25, 1e-4);
    EXPECT_GT(number("B16"), 0.25);
    // The expectation is the weighted sum of the rows' payoffs.
    double sum = 0.0;
    for (int row = 27; row <= 75; ++row) {
        const std::string r = std::to_string(row);
        sum += number("D" + r) * std::max(number("B" + r) - number("C" + r), 0.0);
    }
    EXPECT_NEAR(number("C25") / sum, 1.0, 1e-13);
    EXPECT_NEAR(number("E25") / number("B22"), 1.0, 0.005);
    // The store filled cell by cell gives the table's draws, bit for bit.
    EXPECT_EQ(number("B85"), 3);
    for (const char* c : {"C85", "D85", "E85", "F85", "G85", "H85"}) EXPECT_EQ(number(c), 1) << c;
    for (const char* c : {"B", "C", "D"})
        EXPECT_EQ(std::bit_cast<uint64_t>(number(std::string(c) + "84")),
                  std::bit_cast<uint64_t>(number(std::string(c) + "86")));
    for (const char* c : {"B91", "B92", "B93", "D91", "D92", "D93"}) EXPECT_GT(number(c), 0) << c;
}

}  // namespace
}  // namespace kedo::host
