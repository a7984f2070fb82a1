// KEDOINT loaded by file name into the host stand-in: its eleven rows, each
// function under its own and its compatibility name, and calls through the
// host that give the same bits as direct calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/host_state.h"
#include "host/value.h"
#include "interp/qlr_api.h"

namespace kedo::host {
namespace {

using testing::addin_under_test;
using testing::array;
using testing::expect_same_bits;
using testing::from_array;
using testing::num;

// The leading space belongs to the category text, which is compared exactly.
constexpr const char* compatibility = " QELT - compatibility calls";
constexpr const char* own = " qelt Zentrik Interpolating Add-in";
constexpr const char* technique_help =
    "0,4=Straight Line, 1 = Cubic Splining, 2,3 = Exponential, -1 to -20 = Polynomial Least Squares";
constexpr const char* two_way_technique_help =
    "0=Straight Line (no extrapolation), 2 = Exponential (constant forwards),3 = Exponential (interpolated "
    "forwards), 4=Straight Line (extrapolation)";

// What one registration must carry. Several rows may name the same procedure, since the two
// function names of a pair lead to one export.
struct Row {
    const char* function_text;
    const char* procedure;
    const char* category;
    std::size_t technique_argument;  // 1-based, 0 when the row has none
};

// Order matters twice: rows are compared with the registrations index by index, and rows 0 to 4
// pair with rows 5 to 9 at a fixed distance of five. The two-way lookup has no compatibility name,
// so it stands last, outside the pairs.
const Row table_order[] = {
    {"QMR_Zero_Sens", "QLR_ZERO_SENS", compatibility, 6},
    {"QMR_Zero_PV", "QLR_ZERO_PV", compatibility, 6},
    {"QMR_Zero_Store", "QLR_STORE", compatibility, 0},
    {"QMR_Zero_Lookup", "QLR_LOOKUP", compatibility, 4},
    {"QMR_Lookup_Cols", "QLR_LOOKUP_COLS", compatibility, 4},
    {"QLR_Zero_Sens", "QLR_ZERO_SENS", own, 6},
    {"QLR_Zero_PV", "QLR_ZERO_PV", own, 6},
    {"QLR_Store", "QLR_STORE", own, 0},
    {"QLR_Lookup", "QLR_LOOKUP", own, 4},
    {"QLR_Lookup_Cols", "QLR_LOOKUP_COLS", own, 4},
    {"QLR_TWO_WAY_LOOKUP", "QLR_TWO_WAY_LOOKUP", own, 4},
};

// Each test starts from a freshly opened add-in with the host's earlier records cleared, so the
// tests do not depend on the order they run in.
class InterpRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        // Clearing has to come before xlAutoOpen: the other way round it would wipe the
        // registrations the tests read, and without it rows from an earlier open would spoil the
        // count.
        host().clear_records();
        ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoOpen"));
    }
    HostState& host() { return host_state(); }
};

TEST_F(InterpRegistration, OpenRegistersBothNamesOfEachFunctionInOrder) {
    const auto& regs = host().registrations();
    // A fatal check, because the loop below indexes table_order by the number of registrations and
    // would run past its end if there were more.
    ASSERT_EQ(regs.size(), std::size(table_order));
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registration& r = regs[i];
        const Row& want = table_order[i];
        SCOPED_TRACE(want.function_text);
        EXPECT_EQ(r.function_text(), want.function_text);
        EXPECT_EQ(r.procedure(), want.procedure);
        EXPECT_EQ(r.category(), want.category);
        EXPECT_EQ(r.texts[4], "1");
        EXPECT_EQ(r.address, dlsym(addin_under_test().handle, want.procedure));
        EXPECT_NE(r.address, nullptr);
        // Commas plus one gives the number of argument names. The type text has one further
        // character for the return value: QLR_Lookup takes four arguments, so three commas must go
        // with five type characters.
        const std::size_t names =
            static_cast<std::size_t>(std::count(r.argument_text().begin(), r.argument_text().end(), ',') + 1);
        EXPECT_EQ(names, r.type_text().size() - 1);
        EXPECT_FALSE(r.function_help().empty());
        // Help for argument k sits at texts[8 + k], and six is the longest argument list here. For
        // QLR_Lookup, with its technique in position 4, only texts[12] may hold text and the other
        // five must be empty.
        for (std::size_t k = 1; k <= 6; ++k) {
            const std::string& help = r.texts[8 + k];
            if (k != want.technique_argument) {
                EXPECT_EQ(help, "") << k;
            }
        }
        if (want.technique_argument != 0) {
            // The two-way lookup gives the codes other meanings than the other functions do, so it
            // has a help text of its own.
            const bool two_way = r.procedure() == "QLR_TWO_WAY_LOOKUP";
            EXPECT_EQ(r.texts[8 + want.technique_argument], two_way ? two_way_technique_help : technique_help);
        }
    }
    // The compatibility and the own row of a function carry the same help.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(regs[i].function_help(), regs[i + 5].function_help());
}

// These names can be resolved in the library, yet the host must not know them as functions.
TEST_F(InterpRegistration, ExportedOnlyFunctionsHaveNoRow) {
    for (const char* name : {"QLR_ARRAY_ROWS", "QLR_ARRAY_COLS", "QLR_GETVERSION", "QLR_FREE"}) {
        EXPECT_NE(dlsym(addin_under_test().handle, name), nullptr) << name;
        EXPECT_EQ(host().find(name), nullptr) << name;
    }
}

// The direct call is stored as a callable so that it runs only when the loop reaches it, after the
// host call. The lambdas capture the test's local arrays by reference, so a Case must not outlive
// them.
struct Case {
    const char* name;
    std::vector<Value> args;
    std::function<Value()> direct;
};

TEST_F(InterpRegistration, CallsThroughTheHostGiveTheBitsOfDirectCalls) {
    // Every input exists twice, as a vector for the host's values and as an owned array for the
    // direct call. Change both together, or the two sides compute different things.
    const std::vector<double> times = {0.5, 1, 2, 5}, yields = {4.0, 4.5, 5.0, 5.5}, points = {0.75, 3};
    const std::vector<double> curve = {0.5, 4.0, 1, 4.5, 2, 5.0, 5, 5.5};  // times and yields side by side
    // The lookup at 100 and 1.5 falls midway between the headings 90 and 110 and between 1 and 2,
    // so all four body values count; straight lines both ways give their mean, 0.2.
    const std::vector<double> grid = {0, 90, 110, 1, 0.2, 0.18, 2, 0.22, 0.2};
    const std::vector<double> flows = {5, 5, 105}, flow_times = {1, 2, 3};
    const auto t = qlr::array(4, 1, {0.5, 1, 2, 5}), y = qlr::array(4, 1, {4.0, 4.5, 5.0, 5.5});
    const auto p = qlr::array(2, 1, {0.75, 3});
    const auto c = qlr::array(4, 2, {0.5, 4.0, 1, 4.5, 2, 5.0, 5, 5.5});
    const auto g = qlr::array(3, 3, {0, 90, 110, 1, 0.2, 0.18, 2, 0.22, 0.2});
    const auto f = qlr::array(3, 1, {5, 5, 105}), ft = qlr::array(3, 1, {1, 2, 3});
    // Arguments, technique codes and slot numbers must match between the host list and the lambda.
    // For QLR_Store only the returned number is compared, not the contents of slot 5, which both
    // calls write.
    const std::vector<Case> cases = {
        {"QLR_Lookup",
         {array(2, 1, points), array(4, 1, times), array(4, 1, yields), num(1)},
         [&] { return from_array(QLR_LOOKUP(p.get(), t.get(), y.get(), 1)); }},
        {"QMR_Lookup_Cols",
         {array(2, 1, points), array(4, 2, curve), array(4, 2, curve), num(0), num(0), num(2)},
         [&] { return from_array(QLR_LOOKUP_COLS(p.get(), c.get(), c.get(), 0, 0, 2)); }},
        {"QLR_TWO_WAY_LOOKUP",
         {num(100), num(1.5), array(3, 3, grid), num(0)},
         [&] { return num(QLR_TWO_WAY_LOOKUP(100, 1.5, g.get(), 0)); }},
        {"QLR_Zero_PV",
         {num(1), array(3, 1, flow_times), array(3, 1, flows), array(4, 1, times), array(4, 1, yields), num(0)},
         [&] { return from_array(QLR_ZERO_PV(1, ft.get(), f.get(), t.get(), y.get(), 0)); }},
        {"QMR_Zero_Sens",
         {num(1), array(3, 1, flow_times), array(3, 1, flows), array(4, 1, times), array(4, 1, yields), num(0)},
         [&] { return from_array(QLR_ZERO_SENS(1, ft.get(), f.get(), t.get(), y.get(), 0)); }},
        {"QLR_Store", {num(5), array(4, 1, times)}, [&] { return num(QLR_STORE(5, t.get())); }},
    };
    // Built after SetUp has opened the add-in, so the registered names are there to be found.
    const FunctionTable functions(host());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Callable* fn = functions.find(k.name);
        ASSERT_NE(fn, nullptr);
        // Array results share one static buffer: each side is copied at once.
        const Value via_host = fn->call(k.args.data(), k.args.size());
        const Value direct = k.direct();
        expect_same_bits(via_host, direct);
        // Equal bits alone would also pass if both sides returned the same error value, so numeric
        // results must be real numbers too.
        if (direct.kind == Value::Kind::number) {
            EXPECT_FALSE(kedo::is_error(direct.number));
        }
    }
}

TEST_F(InterpRegistration, RemoveAlertCarriesTheInterpolationTitle) {
    // Alerts are counted from this point, so ones raised earlier do not matter and removal must
    // add exactly one.
    const std::size_t alerts_before = host().alerts().size();
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoRemove"));
    ASSERT_EQ(host().alerts().size(), alerts_before + 1);
    // A substring search leaves the rest of the message free to differ.
    EXPECT_NE(host().alerts().back().message.find(" Thank you for using KEDOINT - Zentrik Interpolating Add-in"),
              std::string::npos);
}

}  // namespace
}  // namespace kedo::host
