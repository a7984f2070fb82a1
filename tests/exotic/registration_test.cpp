// KEDOEXOT loaded by file name into the host stand-in: its 22 registration
// rows in table order with their aliases, categories and help texts, the
// exported-only functions, every row called through the host's conversion
// path against a direct call, and the add-in's own texts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/error_value.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/host_state.h"
#include "host/value.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;
using testing::array;
using testing::expect_same_bits;
using testing::export_of;
using testing::from_array;
using testing::num;
using testing::omitted;

// The leading blank belongs to the text: the category is compared exactly with what the host
// recorded, so trimming it here would make the order test fail for the rows that use this default.
constexpr const char* category = " qelt Zentrik Exotics Add-in";
constexpr const char* multi_asset_category = " qelt Zentrik MultiAsset M-C";
// These are 18 names, one for each letter of KBBBBBBIIKJJKKJJBBB after the first. The literals are
// joined by the compiler, so the comma that ends the first of them is what keeps steps and
// simulations apart.
constexpr const char* all_args =
    "interest rate,underlying inst price,strike,vol,Expiry Date,Div Rate,class,model,exotic array,steps,"
    "simulations,dividend array,dividend Dates,Dividend Type,Interest Basis,Today's Date,Spot Date,Value Date";
// These are 13 names for the 14 letters of BBBBBBBIIKJJKK. The list ends with dividend times in
// years and has none of the dividend type, basis or date arguments of the longer list.
constexpr const char* single_args =
    "interest rate,underlying inst price,strike,vol,time,Div Rate,class,model,exotic array,steps,simulations,"
    "dividend array,dividend time (years)";
constexpr const char* statistic_args = "Data array,Time interval (years),TimeSeries(1=Y 0=N)";
constexpr const char* build_help =
    "Returns an array containing the values Parameters 1-8.  This is very useful for building the Exotic Array "
    "when the cells are not adjacent.";

// One expected registration. The name a formula uses and the exported symbol behind it are kept
// apart because two rows are aliases: QXR_PRICE runs QXR_CALC_ALL, and QXR_CALC_VEGA runs
// QXR_CALC_KAPPA.
struct Row {
    const char* function_text;
    const char* procedure;
    const char* type_text;
    const char* argument_text;
    // Rows without a help text are expected to register an empty string, so the default is
    // compared like any other value.
    const char* function_help = "";
    // The qualified name is needed because inside the struct a plain category means this member,
    // not the constant of the namespace.
    const char* category = ::kedo::host::category;
};

// Position matters: row i is compared with the i-th registration, so a row inserted or moved in
// the add-in has to be inserted or moved here too.
const Row table_order[] = {
    {"QXR_PRICE", "QXR_CALC_ALL", "KBBBBBBIIKJJKKJJBBB", all_args},
    {"QXR_CALC_ALL", "QXR_CALC_ALL", "KBBBBBBIIKJJKKJJBBB", all_args},
    {"QXR_RAINBOW", "QXR_RAINBOW", "KBBBBBIBBBBIBJ",
     "int rate 1,inst px 1,vol 1,time,ext disc rate 1,model 1,int rate 2,inst px 2,vol 2,ext disc rate 2,model 2,"
     "correlation,steps"},
    {"QELT_MULTIASSET_MC", "QELT_MULTIASSET_MC", "KKKK", "Forward Prices,Var/Covar Table,Random Draws",
     "Calculates a simultion for multiple assets", multi_asset_category},
    {"QXR_CALC_PRICE", "QXR_CALC_PRICE", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_DELTA", "QXR_CALC_DELTA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_GAMMA", "QXR_CALC_GAMMA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_RHO", "QXR_CALC_RHO", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_THETA", "QXR_CALC_THETA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_THETA2", "QXR_CALC_THETA2", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_KAPPA", "QXR_CALC_KAPPA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_VEGA", "QXR_CALC_KAPPA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_FUGIT", "QXR_CALC_FUGIT", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_VOL", "QXR_CALC_VOL", "BKBI", statistic_args},
    {"QXR_CALC_SKEW", "QXR_CALC_SKEW", "BKBI", statistic_args},
    {"QXR_CALC_KURTOSIS", "QXR_CALC_KURTOSIS", "BKBI", statistic_args},
    {"QXR_CONTCOMP", "QXR_CONTCOMP", "BBBBBBB",
     "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"},
    {"QXR_IMPLIEDVOL", "QXR_IMPLIEDVOL", "BBBBBBBIIKJJKKJJBBBB",
     "interest rate,underlying inst price,strike,Option Px,Expiry Date,Div Rate,class,model,exotic array,steps,"
     "simulations,Div array,Div Dates,Div Type,Interest Basis,Today's Date,Spot Date,Value Date,Vol Tol"},
    {"QXR_VOL_TOL", "QXR_VOL_TOL", "BB", "Tolerance %"},
    {"QXR_INITIALISE_COVAR", "QXR_INITIALISE_COVAR", "JJ", "Rows"},
    {"QXR_STORE_IN_COVAR", "QXR_STORE_IN_COVAR", "JJJB", "Row,Col,Value"},
    {"QXR_BUILD_ARRAY", "QXR_BUILD_ARRAY", "KBBBBBBBB",
     "Parameter1,Parameter2,Parameter3,Parameter4,Parameter5,Parameter6,Parameter7,Parameter8", build_help},
};

// The order test takes its expected count from this same array, so only this check ties the table
// to a fixed number; a row dropped here stops the build.
static_assert(std::size(table_order) == 22, "KEDOEXOT registers 22 rows");

// Every test starts from an add-in that has just been opened, so none depends on what another test
// registered.
class ExoticRegistration : public ::testing::Test {
protected:
    // The add-in is fetched first, the records are cleared next and only then does xlAutoOpen run,
    // because the order test wants registrations() to hold exactly the rows of one open. The fatal
    // assertion keeps a test body from running when the open fails.
    void SetUp() override {
        addin_under_test();
        host().clear_records();
        ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoOpen"));
    }
    HostState& host() { return host_state(); }
};

TEST_F(ExoticRegistration, OpenRegistersTheRowsInTableOrderWithTheirAliases) {
    const auto& regs = host().registrations();
    // This has to be fatal: the loop indexes table_order by the registration's position, and a
    // longer list would read past its end.
    ASSERT_EQ(regs.size(), std::size(table_order));
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registration& r = regs[i];
        const Row& want = table_order[i];
        SCOPED_TRACE(want.function_text);
        EXPECT_EQ(r.function_text(), want.function_text);
        EXPECT_EQ(r.procedure(), want.procedure);
        EXPECT_EQ(r.type_text(), want.type_text);
        EXPECT_EQ(r.argument_text(), want.argument_text);
        EXPECT_EQ(r.category(), want.category);
        // In the order of Excel's REGISTER arguments, counted from the procedure, slot 4 is the
        // macro type, where 1 makes a worksheet function, and slot 8 is the function's help.
        EXPECT_EQ(r.texts[4], "1");
        EXPECT_EQ(r.texts[8], want.function_help);
        // Fifteen texts are slots 0 to 14, which bounds the slots read at the end of this loop.
        EXPECT_EQ(r.text_count, 15u);
        EXPECT_NE(r.address, nullptr);
        // The address must be that of the procedure, not of the function text, so both rows of an
        // alias pair are expected to hold the same pointer.
        EXPECT_EQ(r.address, dlsym(addin_under_test().handle, want.procedure));
        // Names are counted as commas plus one and compared with the type letters less the return
        // letter. For BKBI the list has two commas, hence three names, and four letters less one
        // is also three.
        const std::size_t names =
            static_cast<std::size_t>(std::count(r.argument_text().begin(), r.argument_text().end(), ',') + 1);
        EXPECT_EQ(names, r.type_text().size() - 1);
        // The remaining optional slots are passed as empty texts rather than left out, which is
        // how the count above stays at 15 for rows with and without help.
        for (std::size_t k : {6, 7, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(r.texts[k], "") << k;
    }
}

TEST_F(ExoticRegistration, ExportedOnlyFunctionsHaveNoRow) {
    for (const char* name : {"QXR_CALC_ALL_SHORT", "QXR_GETVERSION", "QXR_KEDODPTOD", "QXR_KEDOAPTOD"}) {
        // Both halves are needed: the symbol can be loaded from the library, yet the host knows no
        // function of that name, so a formula cannot reach it.
        EXPECT_NE(dlsym(addin_under_test().handle, name), nullptr) << name;
        EXPECT_EQ(host().find(name), nullptr) << name;
    }
}

using AllFn = NumArray*(double, double, double, double, double, double, int16_t, int16_t, const NumArray*, int32_t,
                        int32_t, const NumArray*, const NumArray*, int32_t, int32_t, double, double, double);
using SingleFn = double(QXR_SINGLE_ARGS);
using ContCompFn = double(double, double, double, double, double, double);
using ImpliedFn = double(double, double, double, double, double, double, int16_t, int16_t, const NumArray*, int32_t,
                         int32_t, const NumArray*, const NumArray*, int32_t, int32_t, double, double, double, double);
using RainbowFn = NumArray*(double, double, double, double, double, int16_t, double, double, double, double, int16_t,
                            double, int32_t);
using MultiAssetFn = NumArray*(const NumArray*, const NumArray*, const NumArray*);
using StatisticFn = double(const NumArray*, double, int16_t);
using ToleranceFn = double(double);
using InitialiseFn = int32_t(int32_t);
using StoreFn = int32_t(int32_t, int32_t, double);
using BuildFn = NumArray*(double, double, double, double, double, double, double, double);

// One comparison: the arguments as a formula would hand them over, and the same call made straight
// on the export. The direct call is stored, not made, so that it runs next to its host call and in
// the order of the list.
struct Case {
    const char* name;
    std::vector<Value> args;
    std::function<Value()> direct;
};

// The cases are only collected at first and run in one loop at the end. The set of names gathered
// there is then held against table_order, so a newly registered row without a case fails the test.
TEST_F(ExoticRegistration, EveryRowCalledThroughTheHostGivesWhatADirectCallGives) {
    // A down-and-out call on the lattice with a dividend, and a Monte Carlo
    // average-price call with a fixed seed; the steps do not fit 16 bits' worth
    // of meaning but travel as long codes.
    const std::vector<double> barrier = {4, 90, 1, 0, 7}, average = {0, 0.25, 12, 0, 11};
    // These holders own the arrays. The stored calls capture only raw pointers from them, so the
    // holders must stay in this scope until the loop at the end has run.
    const auto b_array = qxr::row(barrier), a_array = qxr::row(average);
    const auto amounts_array = qxr::row({2.0}), times_array = qxr::row({0.5});
    const NumArray *b = b_array.get(), *a = a_array.get(), *amounts = amounts_array.get(), *times = times_array.get();
    auto* all = export_of<AllFn>("QXR_CALC_ALL");
    auto* contcomp = export_of<ContCompFn>("QXR_CONTCOMP");
    std::vector<Case> cases;
    // The alias and its target get identical arguments and the same direct call, so both names are
    // shown to reach the one procedure.
    for (const char* name : {"QXR_PRICE", "QXR_CALC_ALL"}) {
        cases.push_back({name,
                         {num(0.05), num(100), num(100), num(0.2), num(1), num(0.01), num(1), num(1),
                          array(1, 5, barrier), num(60), num(0), array(1, 1, {2.0}), array(1, 1, {0.5}), num(-1),
                          num(0), num(0), num(0), num(0)},
                         [=] {
                             return from_array(all(0.05, 100, 100, 0.2, 1, 0.01, 1, 1, b, 60, 0, amounts,
                                                   times, -1, 0, 0, 0, 0));
                         }});
    }
    // The omitted dividend arguments are paired with null pointers in the direct call, so the two
    // sides agree only if the host passes an omitted array on as null. The seed 11 sits in element
    // 4 and makes both simulations repeatable.
    cases.push_back({"QXR_CALC_ALL",
                     {num(0.05), num(100), num(100), num(0.2), num(1), num(0.01), num(1), num(100),
                      array(1, 5, average), num(50), num(-300), omitted(), omitted(), num(1), num(4), num(0), num(0),
                      num(0)},
                     [=] {
                         return from_array(all(0.05, 100, 100, 0.2, 1, 0.01, 1, 100, a, 50, -300, nullptr,
                                               nullptr, 1, 4, 0, 0, 0));
                     }});
    for (const char* name : {"QXR_CALC_PRICE", "QXR_CALC_DELTA", "QXR_CALC_GAMMA", "QXR_CALC_RHO", "QXR_CALC_THETA",
                             "QXR_CALC_THETA2", "QXR_CALC_KAPPA", "QXR_CALC_VEGA", "QXR_CALC_FUGIT"}) {
        // The alias is resolved by hand because the table gives the row QXR_CALC_KAPPA as its
        // procedure; the host side still looks up the name QXR_CALC_VEGA.
        const std::string procedure = std::string(name) == "QXR_CALC_VEGA" ? "QXR_CALC_KAPPA" : name;
        auto* f = export_of<SingleFn>(procedure.c_str());
        cases.push_back({name,
                         {num(0.05), num(100), num(100), num(0.2), num(1), num(0.01), num(0), num(1),
                          array(1, 5, barrier), num(40), num(0), array(1, 1, {2.0}), array(1, 1, {0.5})},
                         [=] {
                             return num(f(0.05, 100, 100, 0.2, 1, 0.01, 0, 1, b, 40, 0, amounts,
                                          times));
                         }});
    }
    cases.push_back({"QXR_CONTCOMP",
                     {num(0), num(365), num(182), num(360), num(0.05), num(365)},
                     [=] { return num(contcomp(0, 365, 182, 360, 0.05, 365)); }});

    // A dated implied volatility of the barrier's price at volatility 0.25.
    const double target = all(0.05, 100, 100, 0.25, 1, 0.01, 1, 1, b, 60, 0, amounts, times, 1, 0, 0, 0, 0)->values[0];
    auto* implied = export_of<ImpliedFn>("QXR_IMPLIEDVOL");
    // The dates restate the yearly request above: expiry 45365 less today 45000 is 365 days, or
    // one year, and the dividend at 45182.5 falls after 182.5 days, or 0.5 years.
    const auto dates_array = qxr::row({45000 + 182.5});
    const NumArray* dates = dates_array.get();
    cases.push_back({"QXR_IMPLIEDVOL",
                     {num(0.05), num(100), num(100), num(target), num(45365), num(0.01), num(1), num(1),
                      array(1, 5, barrier), num(60), num(0), array(1, 1, {2.0}), array(1, 1, {45000 + 182.5}),
                      num(1), num(0), num(45000), num(45000), num(45000), num(0.01)},
                     [=] {
                         return num(implied(0.05, 100, 100, target, 45365, 0.01, 1, 1, b, 60, 0, amounts, dates, 1,
                                            0, 45000, 45000, 45000, 0.01));
                     }});
    auto* tolerance = export_of<ToleranceFn>("QXR_VOL_TOL");
    cases.push_back({"QXR_VOL_TOL", {num(0)}, [=] { return num(tolerance(0)); }});

    auto* rainbow = export_of<RainbowFn>("QXR_RAINBOW");
    cases.push_back({"QXR_RAINBOW",
                     {num(0.05), num(100), num(0.3), num(1), num(0.02), num(1), num(0.05), num(90), num(0.2),
                      num(0.01), num(11), num(-0.5), num(9)},
                     [=] {
                         return from_array(rainbow(0.05, 100, 0.3, 1, 0.02, 1, 0.05, 90, 0.2, 0.01, 11, -0.5, 9));
                     }});

    // Correlated draws from a table, then from the store filled cell by cell.
    const std::vector<double> forwards = {100, 50, 20}, z = {0.3, -1.2, 0.7};
    // The table is written row by row and is symmetric: 0.01 stands at (1,2) and (2,1), 0.02 at
    // (2,3) and (3,2). Its order of three matches the three forwards and the three draws.
    const std::vector<double> covariance = {0.04, 0.01, 0.0, 0.01, 0.09, 0.02, 0.0, 0.02, 0.16};
    const auto f_array = qxr::row(forwards), c_array = qxr::array(3, 3, covariance), z_array = qxr::row(z);
    const NumArray *f = f_array.get(), *c = c_array.get(), *zs = z_array.get();
    auto* multi = export_of<MultiAssetFn>("QELT_MULTIASSET_MC");
    cases.push_back({"QELT_MULTIASSET_MC", {array(1, 3, forwards), array(3, 3, covariance), array(1, 3, z)},
                     [=] { return from_array(multi(f, c, zs)); }});
    // The order of the next three cases matters. The store is set up for three rows, then one cell
    // is written, and only then does the multi-asset call without a table read it. Both calls of a
    // pair act on that same store, so repeating a step must give the same return value.
    auto* initialise = export_of<InitialiseFn>("QXR_INITIALISE_COVAR");
    cases.push_back({"QXR_INITIALISE_COVAR", {num(3)}, [=] { return num(initialise(3)); }});
    auto* store = export_of<StoreFn>("QXR_STORE_IN_COVAR");
    cases.push_back({"QXR_STORE_IN_COVAR", {num(2), num(1), num(0.5)}, [=] { return num(store(2, 1, 0.5)); }});
    cases.push_back({"QELT_MULTIASSET_MC", {array(1, 3, forwards), omitted(), array(1, 3, z)},
                     [=] { return from_array(multi(f, nullptr, zs)); }});

    const std::vector<double> prices = {100, 103, 99, 104, 101, 108};
    const auto p_array = qxr::row(prices);
    const NumArray* p = p_array.get();
    // The three statistics share one signature, so one loop serves them. The interval is written
    // as the same expression on both sides, which gives the same double and leaves the bit
    // comparison meaningful.
    for (const char* name : {"QXR_CALC_VOL", "QXR_CALC_SKEW", "QXR_CALC_KURTOSIS"}) {
        auto* statistic = export_of<StatisticFn>(name);
        cases.push_back({name, {array(1, 6, prices), num(1.0 / 252), num(1)},
                         [=] { return num(statistic(p, 1.0 / 252, 1)); }});
    }
    auto* build = export_of<BuildFn>("QXR_BUILD_ARRAY");
    cases.push_back({"QXR_BUILD_ARRAY", {num(4), num(90), num(1), num(0), num(7), num(0), num(0.25), num(0.75)},
                     [=] { return from_array(build(4, 90, 1, 0, 7, 0, 0.25, 0.75)); }});

    // The lookup is made from the host after SetUp has opened the add-in, so the rows are already
    // registered.
    const FunctionTable functions(host());
    std::set<std::string> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        covered.insert(c.name);
        const Callable* fn = functions.find(c.name);
        // Fatal, since the next statement calls through this pointer.
        ASSERT_NE(fn, nullptr);
        // Array results live in the add-in's result block: each side is copied
        // before the other call overwrites it.
        const Value via_host = fn->call(c.args.data(), c.args.size());
        const Value direct = c.direct();
        // Bits are compared, not values within a tolerance, because the host's conversion may not
        // change an argument or a result at all.
        expect_same_bits(via_host, direct);
        // Two equal errors would pass the bit comparison, so the direct result is also required to
        // be a real number.
        if (direct.kind == Value::Kind::number) {
            EXPECT_FALSE(kedo::is_error(direct.number));
        } else {
            ASSERT_EQ(direct.kind, Value::Kind::array);
            // Only the first element is checked here, because a price vector holds errors in its
            // unused slots even when the call succeeds.
            EXPECT_FALSE(kedo::is_error(direct.elements()[0].number));
        }
    }
    // A set counts a name once however many cases it has, so QELT_MULTIASSET_MC with its two cases
    // also gives 1 and a row without any gives 0.
    for (const Row& r : table_order) EXPECT_EQ(covered.count(r.function_text), 1u) << r.function_text;
}

TEST_F(ExoticRegistration, AlertsAndManagerCarryTheExoticsTexts) {
    // The count is taken after the open in SetUp, so alerts already on record do not disturb the
    // test.
    const std::size_t alerts_before = host().alerts().size();
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoAdd"));
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoRemove"));
    // One new alert is expected from each entry. The check is fatal because the lines below index
    // the list: the add message stands at alerts_before and the remove message is last.
    ASSERT_EQ(host().alerts().size(), alerts_before + 2);
    // The text is searched for, not compared whole, so whatever surrounds it in the alert is free;
    // the leading blanks are part of what must be found.
    EXPECT_NE(host().alerts()[alerts_before].message.find("     KEDOEXOT - Zentrik Exotics Add-in"),
              std::string::npos);
    EXPECT_NE(host().alerts().back().message.find(" Thank you for using KEDOEXOT - Zentrik Exotics Add-in"),
              std::string::npos);
}

}  // namespace
}  // namespace kedo::host
