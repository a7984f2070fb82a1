// KEDOEXOT loaded by file name into the host stand-in: its registration rows
// in table order with their aliases, the exported-only functions, every row
// called through the host's conversion path against a direct call, and the
// add-in's own texts.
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

constexpr const char* category = " qelt Zentrik Exotics Add-in";
constexpr const char* all_args =
    "interest rate,underlying inst price,strike,vol,Expiry Date,Div Rate,class,model,exotic array,steps,"
    "simulations,dividend array,dividend Dates,Dividend Type,Interest Basis,Today's Date,Spot Date,Value Date";
constexpr const char* single_args =
    "interest rate,underlying inst price,strike,vol,time,Div Rate,class,model,exotic array,steps,simulations,"
    "dividend array,dividend time (years)";

struct Row {
    const char* function_text;
    const char* procedure;
    const char* type_text;
    const char* argument_text;
};

const Row table_order[] = {
    {"QXR_PRICE", "QXR_CALC_ALL", "KBBBBBBIIKJJKKJJBBB", all_args},
    {"QXR_CALC_ALL", "QXR_CALC_ALL", "KBBBBBBIIKJJKKJJBBB", all_args},
    {"QXR_CALC_PRICE", "QXR_CALC_PRICE", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_DELTA", "QXR_CALC_DELTA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_GAMMA", "QXR_CALC_GAMMA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_RHO", "QXR_CALC_RHO", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_THETA", "QXR_CALC_THETA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_THETA2", "QXR_CALC_THETA2", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_KAPPA", "QXR_CALC_KAPPA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_VEGA", "QXR_CALC_KAPPA", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CALC_FUGIT", "QXR_CALC_FUGIT", "BBBBBBBIIKJJKK", single_args},
    {"QXR_CONTCOMP", "QXR_CONTCOMP", "BBBBBBB",
     "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"},
};

class ExoticRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        host().clear_records();
        ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoOpen"));
    }
    HostState& host() { return host_state(); }
};

TEST_F(ExoticRegistration, OpenRegistersTheRowsInTableOrderWithTheirAliases) {
    const auto& regs = host().registrations();
    ASSERT_EQ(regs.size(), std::size(table_order));
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registration& r = regs[i];
        const Row& want = table_order[i];
        SCOPED_TRACE(want.function_text);
        EXPECT_EQ(r.function_text(), want.function_text);
        EXPECT_EQ(r.procedure(), want.procedure);
        EXPECT_EQ(r.type_text(), want.type_text);
        EXPECT_EQ(r.argument_text(), want.argument_text);
        EXPECT_EQ(r.category(), category);
        EXPECT_EQ(r.texts[4], "1");
        EXPECT_EQ(r.text_count, 15u);
        EXPECT_NE(r.address, nullptr);
        EXPECT_EQ(r.address, dlsym(addin_under_test().handle, want.procedure));
        const std::size_t names =
            static_cast<std::size_t>(std::count(r.argument_text().begin(), r.argument_text().end(), ',') + 1);
        EXPECT_EQ(names, r.type_text().size() - 1);
        for (std::size_t k = 6; k < 15; ++k) EXPECT_EQ(r.texts[k], "") << k;
    }
}

TEST_F(ExoticRegistration, ExportedOnlyFunctionsHaveNoRow) {
    for (const char* name : {"QXR_CALC_ALL_SHORT", "QXR_GETVERSION", "QXR_KEDODPTOD", "QXR_KEDOAPTOD"}) {
        EXPECT_NE(dlsym(addin_under_test().handle, name), nullptr) << name;
        EXPECT_EQ(host().find(name), nullptr) << name;
    }
}

using AllFn = NumArray*(double, double, double, double, double, double, int16_t, int16_t, const NumArray*, int32_t,
                        int32_t, const NumArray*, const NumArray*, int32_t, int32_t, double, double, double);
using SingleFn = double(QXR_SINGLE_ARGS);
using ContCompFn = double(double, double, double, double, double, double);

struct Case {
    const char* name;
    std::vector<Value> args;
    std::function<Value()> direct;
};

TEST_F(ExoticRegistration, EveryRowCalledThroughTheHostGivesWhatADirectCallGives) {
    // A down-and-out call on the lattice with a dividend, and a Monte Carlo
    // average-price call with a fixed seed; the steps do not fit 16 bits' worth
    // of meaning but travel as long codes.
    const std::vector<double> barrier = {4, 90, 1, 0, 7}, average = {0, 0.25, 12, 0, 11};
    const auto b_array = qxr::row(barrier), a_array = qxr::row(average);
    const auto amounts_array = qxr::row({2.0}), times_array = qxr::row({0.5});
    const NumArray *b = b_array.get(), *a = a_array.get(), *amounts = amounts_array.get(), *times = times_array.get();
    auto* all = export_of<AllFn>("QXR_CALC_ALL");
    auto* contcomp = export_of<ContCompFn>("QXR_CONTCOMP");
    std::vector<Case> cases;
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

    const FunctionTable functions(host());
    std::set<std::string> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        covered.insert(c.name);
        const Callable* fn = functions.find(c.name);
        ASSERT_NE(fn, nullptr);
        // Array results live in the add-in's result block: each side is copied
        // before the other call overwrites it.
        const Value via_host = fn->call(c.args.data(), c.args.size());
        const Value direct = c.direct();
        expect_same_bits(via_host, direct);
        if (direct.kind == Value::Kind::number) {
            EXPECT_FALSE(kedo::is_error(direct.number));
        } else {
            ASSERT_EQ(direct.kind, Value::Kind::array);
            EXPECT_FALSE(kedo::is_error(direct.elements()[0].number));
        }
    }
    for (const Row& r : table_order) EXPECT_EQ(covered.count(r.function_text), 1u) << r.function_text;
}

TEST_F(ExoticRegistration, AlertsAndManagerCarryTheExoticsTexts) {
    const std::size_t alerts_before = host().alerts().size();
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoAdd"));
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoRemove"));
    ASSERT_EQ(host().alerts().size(), alerts_before + 2);
    EXPECT_NE(host().alerts()[alerts_before].message.find("     KEDOEXOT - Zentrik Exotics Add-in"),
              std::string::npos);
    EXPECT_NE(host().alerts().back().message.find(" Thank you for using KEDOEXOT - Zentrik Exotics Add-in"),
              std::string::npos);
}

}  // namespace
}  // namespace kedo::host
