// KEDGARCH loaded by file name into the host stand-in: its registration rows,
// a call of every row through the host's conversion path against a direct
// call of the export, and the add-in's own texts in menus, alerts and the
// add-in manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "frame/host_binding.h"
#include "frame/host_interface.h"
#include "frame/num_array.h"
#include "garch/qhr_api.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/host_state.h"
#include "host/value.h"

namespace kedo::host {
namespace {


using testing::addin_under_test;
using testing::array;
using testing::expect_add_and_remove_alerts;
using testing::expect_auto_register;
using testing::expect_close_removes_names;
using testing::expect_display_name;
using testing::expect_host_calls_match;
using testing::expect_registered_rows;
using testing::expect_version_command;
using testing::export_of;
using testing::HostCall;
using testing::from_array;
using testing::num;

constexpr const char* category = " qelt Zentrik Garch Add-in";

const std::vector<testing::RegisteredRow> table_order = {
    {"QHR_CLOSE_TO_RETURN", "KK", "Closing Prices", ""},
    {"QHR_ESTIMATOR", "KKJBBBBK",
     "Closing prices, model, interest rate, Closes per year, v0 (initial vol), z0 (init residual), Initial Guess",
     "Calculates Garch estimates"},
    {"QHR_RES_VOL", "KKBKBBI",
     "Closing prices, interest rate, estimator, v0 (initial vol), z0 (init residual), ResultReq",
     "Calculates residuals and volatilities from previous closes "},
    {"QHR_CALC_PRICE", "KKBBKBBIIKJJKKIJBBBB",
     "Int Rate, Und Inst Px, strike, Vol or Garch Params, Expiry Date, Div Rate, class, model, exotic array, steps, "
     "simulations, Div Array, Div Date Array, Div Type, Int Convent, Today's Date, Spot Date, Value Date, Trading Hours",
     ""},
    {"QHR_VOL", "BKBB", "Estimator, Time 1, Time 2",
     "Estimates future volatility between two days.  If both days are te same, returns a long term volatility"},
    {"QHR_NORMALITY_TEST", "KK", "Random Variables",
     "Calculates the probability that an array of random variables follow a normal distribution"},
    {"QHR_NORMAL_RANDOM", "KJJ", "No. of Variables, Seed",
     "Generates an array of random variables which follow a normal distribution with a mean of 1 and a Standard "
     "Deviation of 1."},
    {"QHR_SIMULATOR", "KKBKBBIJBBJJKKIJBBBB",
     "Int Rate, Und Inst Px, Vol or Garch Params, Expiry Date, Div Rate, model, seed, Window Start, Windows End, "
     "steps, simulations, Div Array, Div Date Array, Div Type, Int Convent, Today's Date, Spot Date, Value Date, "
     "Trading Hours",
     ""},
};

class GarchRegistration : public testing::AddinFixture {};

TEST_F(GarchRegistration, OpenRegistersTheRowsInTableOrderEachOnItsExport) {
    open();
    expect_registered_rows(table_order, category);
}

// Looks at both sides: dlsym proves that the library exports the name, and the host lookup proves
// that no row was registered for it. Without the first check a misspelt name would pass the
// second.
TEST_F(GarchRegistration, UtilityExportsHaveNoRow) {
    open();
    for (const char* name : {"QHR_GETVERSION", "QHR_MULTITHREAD", "QHR_FREE"}) {
        EXPECT_NE(dlsym(addin_under_test().handle, name), nullptr) << name;
        EXPECT_EQ(host().find(name), nullptr) << name;
    }
    // The GARCH add-in has no pointer readers.
    EXPECT_EQ(dlsym(addin_under_test().handle, "QHR_KEDOAPTOD"), nullptr);
    using VersionFn = int32_t();
    EXPECT_EQ(export_of<VersionFn>("QHR_GETVERSION")(), 800);
}

// ---- calls through the host against direct calls ----

using ArrayFn = NumArray*(const NumArray*);
using EstimatorFn = NumArray*(const NumArray*, int32_t, double, double, double, double, const NumArray*);
using ResVolFn = NumArray*(const NumArray*, double, const NumArray*, double, double, int16_t);
using VolFn = double(const NumArray*, double, double);
using RandomFn = NumArray*(int32_t, int32_t);
using CalcPriceFn = decltype(QHR_CALC_PRICE);
using SimulatorFn = decltype(QHR_SIMULATOR);

// A short price series with GARCH-like clustering: enough returns for every
// model, few enough for a quick fit.
std::vector<double> prices() {
    // Builds 401 prices, hence 400 returns, with no random source, so each run fits the same data.
    // The variance is updated before the shock is replaced, which makes it depend on the previous
    // shock: the first step gives h = 2e-6 + (0.08 * 0.09 + 0.9) * 1e-4 = 9.272e-5, then z = 0.4,
    // and the price moves to about 100.39. The exponential keeps prices positive.
    std::vector<double> p = {100};
    double h = 1e-4, z = 0.3;
    for (int t = 0; t < 400; ++t) {
        h = 2e-6 + (0.08 * z * z + 0.9) * h;
        z = std::sin(1.7 * t) * 1.6 + 0.4 * std::cos(0.37 * t * t);
        p.push_back(p.back() * std::exp(std::sqrt(h) * z));
    }
    return p;
}

// Copies the values in the order given. The copy has no bounds check, so the caller must pass no
// more than rows * columns values.
OwnedArray owned(std::size_t rows, std::size_t columns, const std::vector<double>& values) {
    OwnedArray a(rows, columns);
    std::copy(values.begin(), values.end(), a.get()->values);
    return a;
}

TEST_F(GarchRegistration, EveryRowCalledThroughTheHostGivesWhatADirectCallGives) {
    open();
    const std::vector<double> closes = prices();
    const std::size_t n = closes.size();
    // The column layout for model code 1: code, closes per year, volatility, then the parameters
    // with a zero row after 2e-6. Persistence is 0.08 + 0.9 = 0.98, below 1, so a long-run
    // variance exists.
    const std::vector<double> estimator = {1, 252, 0.18, 2e-6, 0, 0.08, 0.9, 0.05};
    const std::vector<double> egarch_guess = {-0.3, 0.97, -0.03, 0.15, 0.01};
    const OwnedArray p = owned(n, 1, closes), e = owned(8, 1, estimator), g = owned(5, 1, egarch_guess);
    // A residual column to test, taken once from a direct call.
    auto* res_vol = export_of<ResVolFn>("QHR_RES_VOL");
    // The result has two columns stored row by row, so the residual of row i is at 2 * i: row 3 is
    // read from values[6]. The numbers are copied into a vector, so the later cases do not depend
    // on the returned block.
    const std::vector<double> residuals = [&] {
        const NumArray* r = res_vol(p.get(), 0.05, e.get(), 0.16, 0, 0);
        std::vector<double> z;
        for (std::size_t i = 0; i < r->rows; ++i) z.push_back(r->values[2 * i]);
        return z;
    }();
    const OwnedArray z = owned(residuals.size(), 1, residuals);

    // A symbol found by name carries no signature, so the function types written out above must
    // match the exports by hand. The last two take theirs from the header with decltype.
    auto* close_to_return = export_of<ArrayFn>("QHR_CLOSE_TO_RETURN");
    auto* estimate = export_of<EstimatorFn>("QHR_ESTIMATOR");
    auto* vol = export_of<VolFn>("QHR_VOL");
    auto* normality = export_of<ArrayFn>("QHR_NORMALITY_TEST");
    auto* normal_random = export_of<RandomFn>("QHR_NORMAL_RANDOM");
    auto* calc_price = export_of<CalcPriceFn>("QHR_CALC_PRICE");
    auto* simulator = export_of<SimulatorFn>("QHR_SIMULATOR");
    // A down-and-out call under the estimator's GARCH model on 200 antithetic
    // pairs, in dates with a discrete dividend; and paths of the same model.
    const std::vector<double> barrier = {4, 90, 1, 0, 11};
    // These are array parameters, so a direct call needs 1 x 1 arrays where the host side passes a
    // plain number.
    const OwnedArray rate = owned(1, 1, {0.05}), kind = owned(1, 5, barrier);
    const OwnedArray div = owned(1, 1, {1.5}), div_date = owned(1, 1, {45200});
    const Value closes_value = array(static_cast<uint32_t>(n), 1, closes);
    // Each case pairs host arguments with a lambda that makes the same call directly, so an edit
    // to one side needs the same edit to the other. An omitted host argument stands against
    // nullptr. QHR_ESTIMATOR appears twice, to cover a call without an initial guess and one with
    // five guess values.
    const std::vector<HostCall> cases = {
        {"QHR_CLOSE_TO_RETURN", {closes_value}, [&] { return from_array(close_to_return(p.get())); }},
        {"QHR_ESTIMATOR",
         {closes_value, num(1), num(0.05), num(252), num(0.16), num(0), testing::omitted()},
         [&] { return from_array(estimate(p.get(), 1, 0.05, 252, 0.16, 0, nullptr)); }},
        {"QHR_ESTIMATOR",
         {closes_value, num(3), num(0.05), num(252), num(-1), num(0), array(5, 1, egarch_guess)},
         [&] { return from_array(estimate(p.get(), 3, 0.05, 252, -1, 0, g.get())); }},
        {"QHR_RES_VOL",
         {closes_value, num(0.05), array(8, 1, estimator), num(0.16), num(0), num(2)},
         [&] { return from_array(res_vol(p.get(), 0.05, e.get(), 0.16, 0, 2)); }},
        {"QHR_VOL", {array(8, 1, estimator), num(0.25), num(1.5)}, [&] { return num(vol(e.get(), 0.25, 1.5)); }},
        {"QHR_NORMALITY_TEST",
         {array(static_cast<uint32_t>(residuals.size()), 1, residuals)},
         [&] { return from_array(normality(z.get())); }},
        {"QHR_CALC_PRICE",
         {num(0.05), num(100), num(100), array(8, 1, estimator), num(45292), num(0.01), num(1), num(0),
          array(1, 5, barrier), num(0), num(200), num(1.5), num(45200), num(1), num(0), num(45100), num(45100),
          num(45100), num(6)},
         [&] {
             // With today at 45100, expiry at 45292 is 192 days away and the dividend at 45200
             // falls 100 days in, so it lies inside the option's life.
             return from_array(calc_price(rate.get(), 100, 100, e.get(), 45292, 0.01, 1, 0, kind.get(), 0, 200,
                                          div.get(), div_date.get(), 1, 0, 45100, 45100, 45100, 6));
         }},
        {"QHR_SIMULATOR",
         {num(0.05), num(100), array(8, 1, estimator), num(0.5), num(0.01), num(0), num(70000), num(0.1),
          num(0.4), num(30), num(-6), testing::omitted(), testing::omitted(), num(-4), num(0), num(0), num(0), num(0), num(0)},
         [&] {
             // The seed of 70000 does not fit 16 bits, -6 asks for six single paths, and the
             // window 0.1 to 0.4 lies inside the half-year expiry.
             return from_array(simulator(rate.get(), 100, e.get(), 0.5, 0.01, 0, 70000, 0.1, 0.4, 30, -6, nullptr,
                                         nullptr, -4, 0, 0, 0, 0, 0));
         }},
        // A count and a seed beyond the short-code range travel as long codes.
        {"QHR_NORMAL_RANDOM", {num(40000), num(123456789)}, [&] { return from_array(normal_random(40000, 123456789)); }},
    };
    // Two equal error results would count as a match, so the callback also rejects a direct result
    // that is a status. A scalar status carries its code in the decimals: -99999999.25 truncates
    // to -99999999.
    const std::set<std::string> covered = expect_host_calls_match(cases, [](const Value& direct) {
        if (direct.kind == Value::Kind::number) {
            EXPECT_FALSE(std::trunc(direct.number) == -99999999.0) << direct.number;
        } else {
            // A failed assertion here leaves only the callback, and it keeps elements() from being
            // read on a value that is not an array.
            ASSERT_EQ(direct.kind, Value::Kind::array);
            EXPECT_GT(direct.elements().size(), 1u);  // not a 1 x 1 status
        }
    });
    // The set holds a name once however many cases use it, so the count is 0 or 1, and a table row
    // without a case fails by name.
    for (const auto& r : table_order) EXPECT_EQ(covered.count(r.name), 1u) << r.name;
}

// ---- lifecycle texts ----

TEST_F(GarchRegistration, MenuCarriesTheGarchVersionCommandOnBothBars) {
    open();
    expect_version_command(" QELT KEDOGARCH version 8d attached", " QELT KEDOGARCH");
}

// This test does not call open() itself; it leaves the sequence to the helper.
TEST_F(GarchRegistration, AddAndRemoveAlertsCarryTheGarchTitle) {
    expect_add_and_remove_alerts(" KEDOGARCH - Zentrik Garch Add-in");
}

TEST_F(GarchRegistration, AddInManagerGivesTheGarchDisplayName) {
    expect_display_name("QELT - Zentrik Garch Add-in");
}

TEST_F(GarchRegistration, AutoRegisterFindsOnlyTheGarchTablesProcedures) {
    // Mixed-case names must be found, so the lookup ignores case. QHR_FREE is exported but has no
    // row, which shows that the table decides and not the library's symbols.
    expect_auto_register({{"qhr_Estimator", true}, {"QHR_NORMAL_RANDOM", true}, {"QHR_FREE", false},
                          {"qhr_calc_price", true}, {"QHR_SIMULATOR", true}, {"QPR_PRICE", false}});
}

TEST_F(GarchRegistration, CloseRemovesTheGarchWorksheetNames) {
    expect_close_removes_names("QHR_ESTIMATOR");
}

}  // namespace
}  // namespace kedo::host
