// Every row of KEDOOPT's registration table: its order, its export, and a call
// through the kedo machinery that gives the same bits as a direct call.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frame/num_array.h"
#include "host/formula.h"
#include "host/invoke.h"
#include "host_fixture.h"

namespace kedo::host {
namespace {

using testing::export_of;
using testing::addin_under_test;
using testing::array;
using testing::expect_same_bits;
using testing::from_array;
using testing::num;
using testing::omitted;

// Worksheet names in table order.
const char* const table_order[] = {
    "QPR_PRICE", "QPR_DELTA", "QPR_ELASTICITY", "QPR_GAMMA", "QPR_RHO", "QPR_PHI", "QPR_THETA", "QPR_THETA2",
    "QPR_DELTA_DECAY", "QPR_DELTA_DECAY2", "QPR_KAPPA", "QPR_VEGA", "QPR_FUGIT", "QPR_IMPLIEDVOL",
    "QPR_IMPLIED_STRIKE", "QPR_ARRAY", "QPR_SINGLE", "QPR_DPRICE", "QPR_DDELTA", "QPR_DELASTICITY",
    "QPR_DGAMMA", "QPR_DRHO", "QPR_DPHI", "QPR_DTHETA", "QPR_DTHETA2", "QPR_DDELTA_DECAY", "QPR_DDELTA_DECAY2",
    "QPR_DKAPPA", "QPR_DVEGA", "QPR_DFUGIT", "QPR_DIMPLIEDVOL", "QPR_DIMPLIED_STRIKE", "QPR_DARRAY",
    "QPR_DSINGLE", "QPR_XPRICE", "QPR_XDELTA", "QPR_XELASTICITY", "QPR_XGAMMA", "QPR_XRHO", "QPR_XPHI",
    "QPR_XTHETA", "QPR_XTHETA2", "QPR_XDELTA_DECAY", "QPR_XDELTA_DECAY2", "QPR_XKAPPA", "QPR_XVEGA",
    "QPR_XFUGIT", "QPR_XIMPLIEDVOL", "QPR_XIMPLIED_STRIKE", "QPR_XARRAY", "QPR_XSINGLE",
    "QPR_WARRANT_DILUTION", "QPR_SETOPTSTEP", "QPR_VOL_TOL", "QPR_INTRINSIC_VALUE", "QPR_NORMAL",
    "QPR_FWD_VOL", "QPR_CONTCOMP", "QPR_DISPLAY_NUMBER", "QPR_IMPLY_DIVRATE", "QPR_IMPLY_FUTURE",
    "QPR_IMPLY_CASH", "QPR_MROUND", "QPR_FRACT_TO_DEC"};

// Checks the rows the add-in registers at xlAutoOpen, first as data and then by calling them. The
// fixture reopens the add-in before each test, so the tests read the registrations of one opening.
// cases() pairs each worksheet name with an argument list for the host and a closure that calls
// the export directly on the same numbers. The last test walks table_order, finds each name in
// both the function table and that map, and compares the two results.
class RegistrationTable : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        // The first test demands exactly as many registrations as table_order has names, so
        // records of an earlier opening have to go before xlAutoOpen runs again.
        host_state().clear_records();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a table that
        // was not registered.
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
    }
};

// Walks the registrations and table_order side by side, so a missing, extra or swapped row shows
// up at its own position.
TEST_F(RegistrationTable, RowsComeInTableOrderAndResolveToExports) {
    const auto& regs = host_state().registrations();
    // Must be fatal: the loop is bounded by regs.size() and indexes table_order with the same i,
    // which would run past its end if there were more rows than names.
    ASSERT_EQ(regs.size(), std::size(table_order));
    // The three vega names have no export under their own name here. Their rows name the kappa
    // export instead, so QPR_XVEGA must give the procedure QPR_XKAPPA. For the other rows,
    // worksheet name and procedure are equal.
    const std::map<std::string, std::string> aliases = {
        {"QPR_VEGA", "QPR_KAPPA"}, {"QPR_DVEGA", "QPR_DKAPPA"}, {"QPR_XVEGA", "QPR_XKAPPA"}};
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registration& r = regs[i];
        EXPECT_EQ(r.function_text(), table_order[i]);
        const auto alias = aliases.find(r.function_text());
        EXPECT_EQ(r.procedure(), alias == aliases.end() ? r.function_text() : alias->second);
        // The address the host recorded must be the one the dynamic linker gives for the procedure
        // name. Two null pointers would also compare equal, so the next check rules that out.
        EXPECT_EQ(r.address, dlsym(addin_under_test().handle, r.procedure().c_str())) << r.procedure();
        EXPECT_NE(r.address, nullptr) << r.procedure();
        // One argument name per argument letter.
        const std::size_t names = static_cast<std::size_t>(
            std::count(r.argument_text().begin(), r.argument_text().end(), ',') + 1);
        // The type text holds one letter for the result and one for each argument, hence the minus
        // one. A row with one argument has no comma, which counts as one name, and a type text of
        // two letters. The count gives 1 for an empty argument text as well, so a row without
        // arguments would not fit this rule.
        EXPECT_EQ(names, r.type_text().size() - 1) << r.function_text();
    }
}

// Gathers the non-empty help texts by worksheet name and accounts for all ten: three are compared
// by their text and seven are only required to exist.
TEST_F(RegistrationTable, HelpTextsOfTheRowsThatHaveOne) {
    std::map<std::string, std::string> help;
    for (const Registration& r : host_state().registrations())
        if (!r.function_help().empty()) help[r.function_text()] = r.function_help();
    // The size is checked before the lookups below, because operator[] on a map inserts an empty
    // entry for a name it does not find and would change the count.
    EXPECT_EQ(help.size(), 10u);
    // Two missing texts would compare equal as empty strings; the comparison with the full
    // sentence that follows excludes that.
    EXPECT_EQ(help["QPR_XSINGLE"], help["QPR_DSINGLE"]);
    EXPECT_EQ(help["QPR_DSINGLE"],
              "Returns a chosen parameter for an option (e.g. 1 = price, 2 = delta, 3 = Gamma etc)");
    EXPECT_EQ(help["QPR_MROUND"], "Rounds a number to a nearest fraction (if Fraction is negative, it rounds down to Zero).");
    // Uses count() and not operator[], which would create the very entry whose absence is tested.
    EXPECT_EQ(help.count("QPR_DARRAY"), 0u);
    for (const char* name : {"QPR_XARRAY", "QPR_ARRAY", "QPR_SINGLE", "QPR_IMPLY_DIVRATE", "QPR_IMPLY_FUTURE",
                             "QPR_IMPLY_CASH", "QPR_FRACT_TO_DEC"})
        EXPECT_EQ(help.count(name), 1u) << name;
}

// ---- calls through the kedo machinery against direct calls ----

// The same arrays as the host passes them, for the direct calls.
struct Arrays {
    // The numbers here repeat those in d_args() and x_args(). A change on one side needs the same
    // change on the other, or the host call and the direct call are given different inputs.
    OwnedArray rate, vol, div_rate, amounts, dates, times;
    Arrays() {
        rate.reset(2, 2);
        const double curve[] = {0.5, 0.04, 2.0, 0.05};
        // Filled row by row, so the 2 x 2 array has the rows (0.5, 0.04) and (2.0, 0.05), like the
        // first argument in x_args().
        for (int i = 0; i < 4; ++i) rate.get()->values[i] = curve[i];
        set(vol, 0.25);
        set(div_rate, 0.01);
        set(amounts, 1.5);
        set(dates, 45100);
        set(times, 0.4);
    }
    // Makes a 1 x 1 array, the shape x_args() and d_args() use for their single values.
    static void set(OwnedArray& a, double x) {
        a.reset(1, 1);
        a.get()->values[0] = x;
    }
};

using SimpleFn = double(double, double, double, double, double, double, int16_t, int16_t);
using DFn = double(double, double, double, double, double, double, int16_t, int16_t, const NumArray*,
                   const NumArray*);
using XFn = double(const NumArray*, double, double, const NumArray*, double, const NumArray*, int16_t, int16_t,
                   const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t, int32_t, double, double,
                   double);

// One row's test data. The direct call is held as a closure so that it runs only when the test
// asks for it, after the host call, and its result is already wrapped as a Value for comparison.
struct Case {
    std::vector<Value> args;
    std::function<Value()> direct;
};

// Arguments of the families: the simple eight, the D ten, the X seventeen.
std::vector<Value> simple_args() { return {num(0.05), num(100), num(95), num(0.25), num(0.75), num(0.01), num(1), num(0)}; }
// Extends the simple eight to ten: index 7 changes from 0 to 1, and two 1 x 1 arrays follow that
// match amounts and times in Arrays.
std::vector<Value> d_args() {
    auto a = simple_args();
    a[7] = num(1);  // the tree
    a.push_back(array(1, 1, {1.5}));
    a.push_back(array(1, 1, {0.4}));
    return a;
}
// The seventeen X arguments in export order. The omitted one at index 10 corresponds to the
// nullptr in the direct calls, and div_type lands at index 13. The array test passes -1 there, the
// others keep 1.
std::vector<Value> x_args(int32_t div_type = 1) {
    return {array(2, 2, {0.5, 0.04, 2.0, 0.05}), num(100), num(95), array(1, 1, {0.25}), num(45365),
            array(1, 1, {0.01}), num(0), num(1), array(1, 1, {1.5}), array(1, 1, {45100}), omitted(),
            num(0), num(0), num(div_type), num(45000), num(45002), num(45367)};
}
// Takes the list by value, so the caller's list stays as it was. The index is not checked and must
// lie inside the list.
std::vector<Value> with(std::vector<Value> a, std::size_t at, Value v) {
    a[at] = std::move(v);
    return a;
}
// Appends the one extra trailing argument that the implied volatility and implied strike functions
// take after their family's usual list.
std::vector<Value> plus(std::vector<Value> a, Value v) {
    a.push_back(std::move(v));
    return a;
}
// Puts the selector of the SINGLE functions in front, which moves the family's usual arguments up
// by one.
std::vector<Value> first(Value v, std::vector<Value> a) {
    a.insert(a.begin(), std::move(v));
    return a;
}

// Builds the map from worksheet name to Case. The closures copy the raw array pointers taken from
// m, not the arrays, so m must outlive the map and every call made from it. The thirteen
// quantities in three families give 39 entries, and the blocks after the loop add 25, which makes
// the 64 names of table_order.
std::map<std::string, Case> cases(const Arrays& m) {
    std::map<std::string, Case> c;
    const NumArray *rate = m.rate.get(), *vol = m.vol.get(), *dr = m.div_rate.get(), *amt = m.amounts.get(),
                   *dates = m.dates.get(), *times = m.times.get();
    const char* quantities[] = {"PRICE", "DELTA", "ELASTICITY", "GAMMA", "RHO", "PHI", "THETA", "THETA2",
                                "DELTA_DECAY", "DELTA_DECAY2", "KAPPA", "FUGIT", "VEGA"};
    for (const std::string q : quantities) {
        // Only the export name is replaced. The map key keeps the worksheet name, so QPR_DVEGA
        // gets its own entry whose direct call goes to QPR_DKAPPA.
        const std::string proc = q == "VEGA" ? "KAPPA" : q;
        auto* s = export_of<SimpleFn>(("QPR_" + proc).c_str());
        auto* d = export_of<DFn>(("QPR_D" + proc).c_str());
        auto* x = export_of<XFn>(("QPR_X" + proc).c_str());
        c["QPR_" + q] = {simple_args(), [=] { return num(s(0.05, 100, 95, 0.25, 0.75, 0.01, 1, 0)); }};
        // The D family takes its third-last to last values as 1, amounts and times; the X family
        // below takes dates where this one takes times.
        c["QPR_D" + q] = {d_args(), [=] { return num(d(0.05, 100, 95, 0.25, 0.75, 0.01, 1, 1, amt, times)); }};
        c["QPR_X" + q] = {x_args(), [=] {
                              return num(x(rate, 100, 95, vol, 45365, dr, 0, 1, amt, dates, nullptr, 0, 0, 1,
                                           45000, 45002, 45367));
                          }};
    }
    using SImp = double(double, double, double, double, double, double, int16_t, int16_t, double);
    using DImp = double(double, double, double, double, double, double, int16_t, int16_t, const NumArray*,
                        const NumArray*, double);
    using XVol = double(const NumArray*, double, double, double, double, const NumArray*, int16_t, int16_t,
                        const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t, int32_t, double,
                        double, double, double);
    using XStrike = double(const NumArray*, double, double, const NumArray*, double, const NumArray*, int16_t,
                           int16_t, const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t, int32_t,
                           double, double, double, double);
    auto* iv = export_of<SImp>("QPR_IMPLIEDVOL");
    auto* div = export_of<DImp>("QPR_DIMPLIEDVOL");
    // This export has its own signature because the fourth parameter, an array in the other X
    // functions, is a plain number here.
    auto* xiv = export_of<XVol>("QPR_XIMPLIEDVOL");
    auto* is = export_of<SImp>("QPR_IMPLIED_STRIKE");
    auto* dis = export_of<DImp>("QPR_DIMPLIED_STRIKE");
    auto* xis = export_of<XStrike>("QPR_XIMPLIED_STRIKE");
    // Index 3, where the volatility 0.25 stood, now carries the price 9.0, and a ninth argument is
    // appended.
    c["QPR_IMPLIEDVOL"] = {plus(with(simple_args(), 3, num(9.0)), num(0)),
                           [=] { return num(iv(0.05, 100, 95, 9.0, 0.75, 0.01, 1, 0, 0)); }};
    // The trailing argument is 0.1 here and 0 in the other implied cases, so a nonzero value is
    // also carried through that last position.
    c["QPR_DIMPLIEDVOL"] = {plus(with(d_args(), 3, num(9.0)), num(0.1)),
                            [=] { return num(div(0.05, 100, 95, 9.0, 0.75, 0.01, 1, 1, amt, times, 0.1)); }};
    c["QPR_XIMPLIEDVOL"] = {plus(with(x_args(), 3, num(6.0)), num(0)), [=] {
                                return num(xiv(rate, 100, 95, 6.0, 45365, dr, 0, 1, amt, dates, nullptr, 0, 0, 1,
                                               45000, 45002, 45367, 0));
                            }};
    // For the strike the price takes index 2, in place of 95, and the volatility stays at index 3.
    c["QPR_IMPLIED_STRIKE"] = {plus(with(simple_args(), 2, num(9.0)), num(0)),
                               [=] { return num(is(0.05, 100, 9.0, 0.25, 0.75, 0.01, 1, 0, 0)); }};
    c["QPR_DIMPLIED_STRIKE"] = {plus(with(d_args(), 2, num(9.0)), num(0)),
                                [=] { return num(dis(0.05, 100, 9.0, 0.25, 0.75, 0.01, 1, 1, amt, times, 0)); }};
    // Only the strike position changes, so the volatility is still passed as an array, unlike in
    // QPR_XIMPLIEDVOL.
    c["QPR_XIMPLIED_STRIKE"] = {plus(with(x_args(), 2, num(6.0)), num(0)), [=] {
                                    return num(xis(rate, 100, 6.0, vol, 45365, dr, 0, 1, amt, dates, nullptr, 0, 0,
                                                   1, 45000, 45002, 45367, 0));
                                }};

    using SArr = NumArray*(double, double, double, double, double, double, int16_t, int16_t);
    using DArr = NumArray*(double, double, double, double, double, double, int16_t, int16_t, const NumArray*,
                           const NumArray*);
    using XArr = NumArray*(const NumArray*, double, double, const NumArray*, double, const NumArray*, int16_t,
                           int16_t, const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t, int32_t,
                           double, double, double);
    auto* sa = export_of<SArr>("QPR_ARRAY");
    auto* da = export_of<DArr>("QPR_DARRAY");
    auto* xa = export_of<XArr>("QPR_XARRAY");
    c["QPR_ARRAY"] = {simple_args(), [=] { return from_array(sa(0.05, 100, 95, 0.25, 0.75, 0.01, 1, 0)); }};
    c["QPR_DARRAY"] = {d_args(), [=] { return from_array(da(0.05, 100, 95, 0.25, 0.75, 0.01, 1, 1, amt, times)); }};
    // The -1 given to x_args() and the -1 in the direct call are the same argument, index 13, and
    // have to be changed together.
    c["QPR_XARRAY"] = {x_args(-1), [=] {
                           return from_array(xa(rate, 100, 95, vol, 45365, dr, 0, 1, amt, dates, nullptr, 0, 0, -1,
                                                45000, 45002, 45367));
                       }};

    using SSel = double(int16_t, double, double, double, double, double, double, int16_t, int16_t);
    using DSel = double(int16_t, double, double, double, double, double, double, int16_t, int16_t,
                        const NumArray*, const NumArray*);
    using XSel = double(int16_t, const NumArray*, double, double, const NumArray*, double, const NumArray*,
                        int16_t, int16_t, const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t,
                        int32_t, double, double, double);
    auto* ss = export_of<SSel>("QPR_SINGLE");
    auto* ds = export_of<DSel>("QPR_DSINGLE");
    auto* xs = export_of<XSel>("QPR_XSINGLE");
    // With the selector in front the list has nine entries: 2 is the selector, and the rate 0.05
    // moves from index 0 to index 1.
    c["QPR_SINGLE"] = {first(num(2), simple_args()),
                       [=] { return num(ss(2, 0.05, 100, 95, 0.25, 0.75, 0.01, 1, 0)); }};
    c["QPR_DSINGLE"] = {first(num(3), d_args()),
                        [=] { return num(ds(3, 0.05, 100, 95, 0.25, 0.75, 0.01, 1, 1, amt, times)); }};
    c["QPR_XSINGLE"] = {first(num(1), x_args()), [=] {
                            return num(xs(1, rate, 100, 95, vol, 45365, dr, 0, 1, amt, dates, nullptr, 0, 0, 1,
                                          45000, 45002, 45367));
                        }};

    using Warrant = double(double, double, double, const NumArray*, double, double, const NumArray*, double,
                           const NumArray*, int16_t, const NumArray*, const NumArray*, int32_t, int32_t, int32_t,
                           double, double, double);
    auto* w = export_of<Warrant>("QPR_WARRANT_DILUTION");
    // Written out because it is not the X list with a prefix. Three numbers come first, and after
    // them the second int16_t flag and the omitted array of the X list are absent, so 3 + 17 - 2
    // gives 18 arguments.
    c["QPR_WARRANT_DILUTION"] = {{num(1000), num(1), num(10000), array(2, 2, {0.5, 0.04, 2.0, 0.05}), num(100),
                                  num(95), array(1, 1, {0.25}), num(45365), array(1, 1, {0.01}), num(0),
                                  array(1, 1, {1.5}), array(1, 1, {45100}), num(0), num(0), num(1), num(45000),
                                  num(45002), num(45367)},
                                 [=] {
                                     return num(w(1000, 1, 10000, rate, 100, 95, vol, 45365, dr, 0, amt, dates, 0,
                                                  0, 1, 45000, 45002, 45367));
                                 }};

    auto* steps = export_of<int32_t(int32_t)>("QPR_SETOPTSTEP");
    // The test makes this call twice, first through the host and then directly. An argument whose
    // first call changed what the second returns would break the comparison.
    c["QPR_SETOPTSTEP"] = {{num(0)}, [=] { return num(steps(0)); }};
    auto* tol = export_of<double(double)>("QPR_VOL_TOL");
    c["QPR_VOL_TOL"] = {{num(0)}, [=] { return num(tol(0)); }};
    auto* intrinsic = export_of<double(double, double, int16_t)>("QPR_INTRINSIC_VALUE");
    c["QPR_INTRINSIC_VALUE"] = {{num(100), num(95), num(2)}, [=] { return num(intrinsic(100, 95, 2)); }};
    auto* normal = export_of<double(double)>("QPR_NORMAL");
    c["QPR_NORMAL"] = {{num(0.3)}, [=] { return num(normal(0.3)); }};
    auto* fwd = export_of<double(double, double, double, double)>("QPR_FWD_VOL");
    c["QPR_FWD_VOL"] = {{num(1), num(0.2), num(2), num(0.25)}, [=] { return num(fwd(1, 0.2, 2, 0.25)); }};
    auto* cc = export_of<double(double, double, double, double, double, double)>("QPR_CONTCOMP");
    c["QPR_CONTCOMP"] = {{num(0), num(365), num(365), num(2), num(0.05), num(365)},
                         [=] { return num(cc(0, 365, 365, 2, 0.05, 365)); }};
    auto* display = export_of<const char*(double, int16_t)>("QPR_DISPLAY_NUMBER");
    // The export returns a C string, so the direct result is wrapped as text and not as a number.
    c["QPR_DISPLAY_NUMBER"] = {{num(10.5), num(2)}, [=] { return Value::of_text(display(10.5, 2)); }};
    using Four = double(double, double, double, double);
    auto* idr = export_of<Four>("QPR_IMPLY_DIVRATE");
    auto* ifu = export_of<Four>("QPR_IMPLY_FUTURE");
    auto* ica = export_of<Four>("QPR_IMPLY_CASH");
    // The third argument differs within this group: 100 for the first two functions and 103 for
    // QPR_IMPLY_CASH, whose third argument is the future level.
    c["QPR_IMPLY_DIVRATE"] = {{num(0.05), num(1), num(100), num(103)}, [=] { return num(idr(0.05, 1, 100, 103)); }};
    c["QPR_IMPLY_FUTURE"] = {{num(0.05), num(1), num(100), num(0.01)}, [=] { return num(ifu(0.05, 1, 100, 0.01)); }};
    c["QPR_IMPLY_CASH"] = {{num(0.05), num(1), num(103), num(0.01)}, [=] { return num(ica(0.05, 1, 103, 0.01)); }};
    auto* mround = export_of<double(double, double)>("QPR_MROUND");
    auto* fract = export_of<double(double, double)>("QPR_FRACT_TO_DEC");
    c["QPR_MROUND"] = {{num(7.3), num(0.5)}, [=] { return num(mround(7.3, 0.5)); }};
    c["QPR_FRACT_TO_DEC"] = {{num(10.16), num(32)}, [=] { return num(fract(10.16, 32)); }};
    return c;
}

// Ties the pieces together for each worksheet name: the registered function, its argument count,
// and the equality of both results. The loop follows table_order, so a name added there without an
// entry in cases() fails here.
TEST_F(RegistrationTable, EveryRowCalledThroughTheHostGivesTheBitsOfADirectCall) {
    // Declared before the table because the closures in it point into these arrays; being
    // destroyed in reverse order, the arrays go last.
    const Arrays market;
    const auto table = cases(market);
    const FunctionTable functions(host_state());
    for (const char* name : table_order) {
        SCOPED_TRACE(name);
        const auto it = table.find(name);
        // Fatal because the iterator is dereferenced below. It ends the whole test, so the rows
        // after a missing one are not tried.
        ASSERT_NE(it, table.end());
        const Callable* fn = functions.find(name);
        ASSERT_NE(fn, nullptr);
        // The arity must equal the number of arguments prepared, so a case list that is too short
        // or too long is reported by itself and not only as a wrong result.
        EXPECT_EQ(fn->arity(), it->second.args.size());
        const Value via_host = fn->call(it->second.args.data(), it->second.args.size());
        const Value direct = it->second.direct();
        expect_same_bits(via_host, direct);
    }
}

}  // namespace
}  // namespace kedo::host
