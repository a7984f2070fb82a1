// KEDOCONV loaded by file name into the host stand-in: its two registration
// rows, each called through the host's conversion path against a direct call
// of the export, its utility exports unregistered, and the add-in's own
// texts in menus, alerts and the add-in manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "convertible/qvr_api.h"
#include "frame/host_binding.h"
#include "frame/host_interface.h"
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
using testing::from_array;
using testing::HostCall;
using testing::num;
using testing::omitted;

// The leading space belongs to the expected text.
constexpr const char* category = " qelt Zentrik Convertibles";

const std::vector<testing::RegisteredRow> table_order = {
    {"QVR_CONVERTIBLE_OPTION", "KCBBBIKKIIIKBBIKBKKBBBBKBKK",
     "ReturnReq,ValueDate,YldVol,MeanRev,steps,Call_Put_array,TrsYield/Curr,Tech,Curve(1=df/2=Yd),CPA,Cpn,Mat_Date,"
     "redem_px,Accrued_Type,Credit Spread,SharePx,ConvSch,ShareVol,Div,FX,FXVol,FXCorr,BondCorr,call_notice,PVDivs,"
     "DTimes",
     "Calculates the price and sensitivities of a convertible bond. Returns an Array"},
    {"QVR_IMPLIEDVOL", "BBBBIKKIIIKBBIKBKBBBBBKBKKBB",
     "ValDate,YldVol,MeanRev,steps,Call_Puts,TrsYield/Curr,Tech,Curve(1=df/2=Yd),CPA,Cpn,Mat_Date,redem_px,Acc_Type,"
     "Credit Spread,SharePx,ConvSch,ConvertiblePx,Div,FX,FXVol,FXCorr,BondCorr,call_notice,PVDivs,DTimes,VolTol,"
     "VolGuess",
     "Calculates the share implied volatility for a convertible bond, starting form the clean price of the "
     "convertible"},
};

// Adds nothing to the shared fixture; the name only groups these tests.
class ConvertibleRegistration : public testing::AddinFixture {};

TEST_F(ConvertibleRegistration, OpenRegistersTheTwoRowsInTableOrderEachOnItsExport) {
    open();
    expect_registered_rows(table_order, category);
}

TEST_F(ConvertibleRegistration, UtilityExportsHaveNoRow) {
    open();
    // Each name must be found in the library and yet be unknown to the host, which tells an export
    // left unregistered on purpose from one that is simply absent.
    for (const char* name : {"QVR_GETVERSION", "QVR_MULTITHREAD", "QVR_FREE"}) {
        EXPECT_NE(dlsym(addin_under_test().handle, name), nullptr) << name;
        EXPECT_EQ(host().find(name), nullptr) << name;
    }
    // This name must not even be exported, a stronger condition than having no row.
    EXPECT_EQ(dlsym(addin_under_test().handle, "QVR_KEDOAPTOD"), nullptr);
    // Called straight from the library, since the host has no row to call it through.
    EXPECT_EQ(export_of<int32_t()>("QVR_GETVERSION")(), 800);
}

// ---- calls through the host against direct calls ----

OwnedArray owned(std::size_t rows, std::size_t columns, const std::vector<double>& values) {
    // The copy runs to the end of values, so values must not hold more than rows x columns
    // numbers.
    OwnedArray a(rows, columns);
    std::copy(values.begin(), values.end(), a.get()->values);
    return a;
}

TEST_F(ConvertibleRegistration, EveryRowCalledThroughTheHostGivesWhatADirectCallGives) {
    open();
    // decltype takes only the signature from the header, while the address comes from the loaded
    // library. The test therefore calls the same code as the host does, and a header that
    // disagrees with the export would make the call undefined.
    auto* option = export_of<decltype(QVR_CONVERTIBLE_OPTION)>("QVR_CONVERTIBLE_OPTION");
    auto* implied = export_of<decltype(QVR_IMPLIEDVOL)>("QVR_IMPLIEDVOL");
    // The example's convertible: calls with a soft call, two dividends, a
    // flat yield, 30 steps averaged.
    const std::vector<double> calls = {103, 46037, 1, 130, 102, 46402, 1, 0};
    const std::vector<double> divs = {0.9, 0.9}, dates = {45791, 46156};
    // These are the direct call's side of the arguments. Where the host is given a plain number
    // for an array argument, the direct call gets a 1 x 1 array: 0.05 against flat, and 0 for
    // BondCorr against zero. The omitted credit spread is matched by a null pointer.
    const OwnedArray cp = owned(2, 4, calls), flat = owned(1, 1, {0.05}), cpn = owned(1, 1, {4});
    const OwnedArray ratio = owned(1, 1, {2}), vol = owned(1, 1, {0.3}), zero = owned(1, 1, {0});
    const OwnedArray pv = owned(2, 1, divs), dt = owned(2, 1, dates);
    // The arguments from ValueDate to ConvSch and from Div to DTimes, which
    // both functions take.
    const std::vector<Value> terms = {num(45397), num(0.1),  num(0.1), num(30), array(2, 4, calls), num(0.05),
                                      num(2),     num(1),    num(2),   num(4),  num(47133),         num(100),
                                      num(4),     omitted(), num(45),  num(2)};
    // The fifth value, 0, is BondCorr, an array argument, unlike the FXVol and FXCorr zeros before
    // it.
    const std::vector<Value> share = {num(0.01),         num(1), num(0), num(0), num(0), num(30), array(2, 1, divs),
                                      array(2, 1, dates)};
    // Joins argument groups in the order given, so the shared terms are written once and only the
    // differing slots are spelled out.
    auto joined = [](std::initializer_list<std::vector<Value>> parts) {
        std::vector<Value> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // One request, 16 terms, the volatility and 8 share values make the 26 arguments of the
    // export.
    auto option_args = [&](Value codes) { return joined({{codes}, terms, {num(0.3)}, share}); };
    // Repeats the host's arguments by hand; a change to terms or share must be made here and in
    // the implied volatility case too, or the two sides would price different convertibles.
    auto direct_option = [&](const char* codes) {
        return from_array(option(codes, 45397, 0.1, 0.1, 30, cp.get(), flat.get(), 2, 1, 2, cpn.get(), 47133, 100, 4,
                                 nullptr, 45, ratio.get(), vol.get(), 0.01, 1, 0, 0, zero.get(), 30, pv.get(),
                                 dt.get()));
    };
    // Each case pairs a function name and its host arguments with a function that makes the
    // equivalent direct call.
    const std::vector<HostCall> cases = {
        {"QVR_CONVERTIBLE_OPTION", option_args(Value::of_text("PTmDgKkZYAH")),
         [&] { return direct_option("PTmDgKkZYAH"); }},
        // An omitted request is an empty text: the price alone.
        {"QVR_CONVERTIBLE_OPTION", option_args(omitted()), [&] { return direct_option(""); }},
        {"QVR_IMPLIEDVOL", joined({terms, {num(112)}, share, {num(0.0001), num(0.2)}}),
         [&] {
             // The price of 112 sits between the 16 terms and the share values, where the option
             // call has its volatility, and the last two numbers are the tolerance and the guess.
             return num(implied(45397, 0.1, 0.1, 30, cp.get(), flat.get(), 2, 1, 2, cpn.get(), 47133, 100, 4, nullptr,
                                45, ratio.get(), 112, 0.01, 1, 0, 0, zero.get(), 30, pv.get(), dt.get(), 0.0001, 0.2));
         }},
    };
    // Agreement alone would also hold if both calls failed alike, so the direct result is checked
    // as well. The range from 0.1 to 1 shuts out the error value for the implied volatility, and
    // no element of a price array may be that value.
    const std::set<std::string> covered = expect_host_calls_match(cases, [](const Value& direct) {
        if (direct.kind == Value::Kind::number) {
            EXPECT_GT(direct.number, 0.1);
            EXPECT_LT(direct.number, 1.0);
        } else {
            ASSERT_EQ(direct.kind, Value::Kind::array);
            for (const Value& e : direct.elements()) EXPECT_NE(e.number, -99999999.9);
        }
    });
    // Each registered row must have been called by some case, so a row added to table_order fails
    // here until it gets one.
    for (const auto& r : table_order) EXPECT_EQ(covered.count(r.name), 1u) << r.name;
}

// ---- lifecycle texts ----

TEST_F(ConvertibleRegistration, MenuCarriesTheConvertiblesVersionCommandOnBothBars) {
    open();
    // Both texts begin with a space, which is part of what is expected.
    expect_version_command(" QELT KEDOCONV version 8h attached", " QELT KEDOCONV");
}

TEST_F(ConvertibleRegistration, AddAndRemoveAlertsCarryTheConvertiblesTitle) {
    // Two leading spaces are expected here, unlike the single one in the menu texts.
    expect_add_and_remove_alerts("  KEDOCONV - Zentrik Convertibles Add-in");
}

TEST_F(ConvertibleRegistration, AddInManagerGivesTheConvertiblesDisplayName) {
    // The trailing space is part of the expected name.
    expect_display_name("QELT - Zentrik Convertibles Add-in (ver 8) ");
}

TEST_F(ConvertibleRegistration, AutoRegisterFindsOnlyTheConvertiblesProcedures) {
    // The mixed-case names must be found, so case does not count, but the whole name does: one
    // extra letter in QVR_IMPLIEDVOLS is a miss. QVR_FREE is exported but has no row, so it must
    // not be found either.
    expect_auto_register({{"qvr_convertible_option", true},
                          {"QVR_ImpliedVol", true},
                          {"QVR_FREE", false},
                          {"QPR_PRICE", false},
                          {"QVR_IMPLIEDVOLS", false}});
}

TEST_F(ConvertibleRegistration, CloseRemovesTheConvertiblesWorksheetNames) {
    // The name given is the last row of table_order.
    expect_close_removes_names("QVR_IMPLIEDVOL");
}

}  // namespace
}  // namespace kedo::host
