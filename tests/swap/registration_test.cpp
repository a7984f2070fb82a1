// KEDOSWAP loaded by file name into the host stand-in: its registration rows,
// a call of every row through the host's conversion path against a direct
// call of the export, and the add-in's own texts in menus, alerts and the
// add-in manager.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "frame/host_binding.h"
#include "frame/host_interface.h"
#include "frame/num_array.h"
#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/host_state.h"
#include "host/invoke.h"
#include "host/value.h"

namespace kedo::host {
namespace {

using host_api::Cell;
using host_api::CellKind;

using testing::addin_under_test;
using testing::array;
using testing::expect_same_bits;
using testing::from_array;
using testing::num;
using testing::number_cell;
using testing::omitted;
using testing::text_cell;
using testing::export_of;

// The category texts are compared whole with what the host recorded, so the leading blank and the
// letter case are part of the expected value.
constexpr const char* compatibility = " QELT - compatibility calls";
constexpr const char* swap_category = " qelt Zentrik Swap Add-in";
constexpr const char* tree_category = " qelt Swaption/Bond Options";

// One expected registration. The worksheet name and the exported procedure are kept apart because
// they may differ: the deposit row shows QWR_CALC_FRA on the worksheet but is bound to
// QWR_CALC_DEPOSIT.
struct Row {
    const char* name;  // worksheet name
    const char* category;
    const char* procedure = nullptr;  // null: the worksheet name
    // The key used wherever rows must be told apart, since a worksheet name can occur twice. For
    // QWR_DISCF it gives QWR_DISCF, for the deposit row QWR_CALC_DEPOSIT.
    const char* proc() const { return procedure ? procedure : name; }
};

// Worksheet names in table order, each with its category; the deposit rate
// is a second procedure under the FRA rate's name.
const Row table_order[] = {
    {"QWR_DATESPOT", compatibility},       {"QWR_DISCF", compatibility},
    {"QWR_DPA", compatibility},            {"QWR_FRA", compatibility},
    {"QWR_FX", compatibility},             {"QWR_SWAP", compatibility},
    {"QWR_WORK_DAY", compatibility},       {"QWR_ZERO", compatibility},
    {"QWR_VOL", compatibility},            {"QWR_CALCZERO", compatibility},
    {"QWR_CALC_FINALZERO", compatibility}, {"QWR_CREATE_TERM_TREE", tree_category},
    {"QWR_BOND_OPTION", tree_category},    {"QWR_VARIABLE_OPTION", tree_category},
    {"QWR_CONST_MAT_SWAP", tree_category}, {"QWR_DAYS_ACCRUED", swap_category},
    {"QWR_ACCRUED", swap_category},        {"QWR_DAY_OF_WEEK", swap_category},
    {"QWR_DAY_NAME", swap_category},       {"QWR_DISPLAY_NUMBER", swap_category},
    {"QWR_ISHOLIDAY", swap_category},      {"QWR_ADJUSTDATE", swap_category},
    {"QWR_JUMPDAYS", swap_category},       {"QWR_DAYS_BETWEEN", swap_category},
    {"QWR_JUMPCPNS", swap_category},       {"QWR_CREATEDATES", swap_category},
    {"QWR_CREATEALL", swap_category},      {"QWR_REVAL_SWAP_LEG", swap_category},
    {"QWR_CONVERTDATE", swap_category},    {"QWR_CONTCOMP", swap_category},
    {"QWR_CALC_DF", swap_category},        {"QWR_CALC_DF_SPREAD", swap_category},
    {"QWR_CALC_FRA", swap_category},       {"QWR_CALC_FRA", swap_category, "QWR_CALC_DEPOSIT"},
    {"QWR_CALC_FTR", swap_category},       {"QWR_CALC_ZERO", swap_category},
    {"QWR_CALC_SWAP", swap_category},      {"QWR_CALC_SWAP_SL", swap_category},
    {"QWR_SWAP_EXACT", swap_category},     {"QWR_BLEND", swap_category},
    {"QWR_CREATE_ZERO", swap_category},    {"QWR_CREATE_SWAPZERO", swap_category},
    {"QWR_CALC_CAPCOLFLR", swap_category}, {"QWR_ANNUITY", swap_category},
    {"QWR_ANNUITY_SL", swap_category},     {"QWR_ANNUITY_EXACT", swap_category},
    {"QWR_CALC_MARGIN", swap_category},    {"QWR_REVAL_FRA", swap_category},
    {"QWR_REVAL_IRG", swap_category},      {"QWR_CALC_IRG", swap_category},
    {"QWR_RATEVOL", swap_category},
};

// The rows with a function help text, by procedure.
const std::map<std::string, std::string> help_texts = {
    {"QWR_CREATEALL", "Creates an array of dates and cash flows for a fixed leg of a swap"},
    {"QWR_CALCZERO", "For building zero curves from term rates.  Use QWR_CREATE_ZERO instead."},
    {"QWR_CALC_FINALZERO", "Use QWR_CREATE_SWAPZERO instead."},
    {"QWR_CREATE_ZERO", "Creates a zero-curve array from either deposits, futures, FRAs or Bills."},
    {"QWR_CREATE_SWAPZERO", "Creates the final blended zero-curve array for a currency from the swap and cash curves."},
    {"QWR_CALC_FRA", "Calculates a FRA rate (up to 1 year).   This returns the same value as function "
                     "QWR_CALC_DEPOSIT.  Over 1 year, use QWR_CALC_SWAP or QWR_SWAP_EXACT."},
    {"QWR_CALC_DEPOSIT", "Calculates a deposit rate (up to 1 year).   This returns the same value as function "
                         "QWR_CALC_FRA.  Over 1 year, use QWR_CALC_SWAP or QWR_SWAP_EXACT."},
    {"QWR_CALC_SWAP", "See also QWR_SWAP_EXACT."},
    {"QWR_CALC_SWAP_SL", "For Short Last period swaps.  See also QWR_SWAP_EXACT."},
    {"QWR_ANNUITY", "Present value an annuity of a 1% coupon with a nominal of 100. See QWR_ANNUITY_EXACT."},
    {"QWR_ANNUITY_SL", "Present value an annuity of a 1% coupon with a nominal of 100. See QWR_ANNUITY_EXACT."},
    {"QWR_ANNUITY_EXACT", "Present value an annuity of a 1% coupon with a nominal of 100"},
    {"QWR_REVAL_SWAP_LEG",
     "Revalues one leg of swap (set Equal Coupon to -1 for Floating, 0 for fixed leg, 1 for equal coupon)"},
    {"QWR_REVAL_FRA",
     "Revalues a FRA trade. If FRA Type = 0 it discounts from end, else if Type = 1 it discounts from start"},
    {"QWR_CREATE_TERM_TREE",
     "Calculates the terminal weighted probabilities for a trinomial tree.   See sample spreadsheet 'QELTCMS.XLS'."},
    {"QWR_BOND_OPTION", "Calculates the price of a European, Bermudan and American Style option on a bond. See "
                        "sample spreadsheet 'QELTCMS.XLS'."},
    {"QWR_VARIABLE_OPTION", "Calculates the price of a European, Bermudan and American Style option on a bond.  "
                            "See sample spreadsheet 'QELTCMS.XLS'."},
    {"QWR_CONST_MAT_SWAP", "Calculates the price of a European, Bermudan and American Style option on a bond. See "
                           "sample spreadsheet 'QELTCMS.XLS'."},
    {"QWR_REVAL_IRG", "Revalues an IRG trade."},
    {"QWR_CALC_IRG", "Calculates an IRG price and sensitivities (price as annualised percentage)."},
    {"QWR_RATEVOL", "Calculates the volatility of a forward interest rate for option analysis."},
};

// Argument names are separated by commas; "Curve(1=df,2=Yd)" is one name.
std::size_t argument_names(const std::string& text) {
    // Counting starts at 1 because n names have n - 1 commas between them. An empty text therefore
    // counts as one name too, which does no harm here, as the functions of this table all take at
    // least one argument.
    std::size_t names = 1;
    // Open parentheses at this point of the text. In "Date,Curve(1=df,2=Yd)" the first comma is
    // met at depth 0 and counts, the second at depth 1 and does not, which gives 2 names.
    int depth = 0;
    for (char ch : text) {
        depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        if (ch == ',' && depth == 0) ++names;
    }
    return names;
}

// Worksheet names after duplicates fall together: the 51 rows of the table give 50, because the
// FRA and deposit rows share one.
std::size_t distinct_names() {
    std::set<std::string> names;
    for (const Row& r : table_order) names.insert(r.name);
    return names.size();
}

// Adds nothing to the shared fixture; the type of its own groups these tests under the swap
// add-in's name.
class SwapRegistration : public testing::AddinFixture {};

// Walks the recorded registrations and the expected table side by side, so a row that is right in
// itself but out of place fails as well. The order matters to callers, because the later of two
// rows with one worksheet name is the one a formula reaches.
TEST_F(SwapRegistration, OpenRegistersTheRowsInTableOrderEachOnItsExport) {
    open();
    const auto& regs = host().registrations();
    // Has to stop the test on a mismatch: the loop indexes table_order with positions of regs, and
    // a surplus registration would read past its end.
    ASSERT_EQ(regs.size(), std::size(table_order));
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registration& r = regs[i];
        SCOPED_TRACE(table_order[i].name);
        EXPECT_EQ(r.function_text(), table_order[i].name);
        EXPECT_EQ(r.procedure(), table_order[i].proc());
        EXPECT_EQ(r.category(), table_order[i].category);
        EXPECT_EQ(r.text_count, 15u);
        // In the order of Excel's REGISTER arguments after the module name, this place is the
        // macro type, and "1" makes the procedure a worksheet function.
        EXPECT_EQ(r.texts[4], "1");
        // Checked apart from the comparison that follows, because dlsym gives null for a name it
        // can't find: a misspelt procedure could otherwise compare null with null and pass.
        EXPECT_NE(r.address, nullptr);
        EXPECT_EQ(r.address, dlsym(addin_under_test().handle, r.procedure().c_str()));
        EXPECT_EQ(r.addin, addin_under_test().path);
        // The type text has one letter for the result ahead of those for the arguments. QWR_DISCF
        // with a date and an array therefore needs 3 letters and 2 argument names. A name added
        // without its letter, or the reverse, fails here.
        EXPECT_EQ(argument_names(r.argument_text()), r.type_text().size() - 1);
        // Looked up by procedure and not by worksheet name, as the FRA and deposit rows carry
        // different help under the same name. A row missing from the map must have an empty help
        // text, so new help has to be entered there too.
        const auto help = help_texts.find(r.procedure());
        EXPECT_EQ(r.function_help(), help == help_texts.end() ? "" : help->second);
        for (std::size_t k = 6; k < 15; ++k) {
            // Place 8 is the function help in Excel's order, compared just before; the other
            // places from 6 to 14 have to stay empty.
            if (k != 8) {
                EXPECT_EQ(r.texts[k], "") << k;
            }
        }
    }
    // Fewer names than registrations: the second QWR_CALC_FRA row takes over the existing name
    // instead of adding one, so 51 registrations leave 50 names.
    EXPECT_EQ(host().names().size(), distinct_names());
    EXPECT_EQ(host().outstanding(), 0u);
}

// These functions can be called by other programs but not from a worksheet. The export is looked
// up first, so that the absence from the host's list can't be explained by the function not
// existing at all.
TEST_F(SwapRegistration, ExportedOnlyFunctionsHaveNoRow) {
    open();
    for (const char* name : {"QWR_RATIO", "QWR_SZERO", "QWR_SSWAP", "QWR_ROUND", "QWR_ROUNDDOWN", "QWR_GETVERSION"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(dlsym(addin_under_test().handle, name), nullptr);
        EXPECT_EQ(host().find(name), nullptr);
    }
}

// ---- calls through the host against direct calls ----

Value text(const char* s) { return Value::of_text(s); }
// Copies the values in the order given. The copy runs to the end of the vector without looking at
// the dimensions, so the caller must pass no more than rows x columns numbers: 40 for an 8 x 5
// array.
OwnedArray owned(std::size_t rows, std::size_t columns, const std::vector<double>& values) {
    OwnedArray a(rows, columns);
    std::copy(values.begin(), values.end(), a.get()->values);
    return a;
}

// An older-interface currency array of 40 values (8 x 5): zero and swap
// polynomials, band weights, money-market basis 360, spot 3 January 2000,
// FX rate 1.25, a volatility polynomial.
const std::vector<double> interface_values = {
    0, 0, 0, 1e-9, 1e-6, 0.05,     // zero polynomial B
    0.2,                           // weight below 365 days
    360,                           // money-market days per annum
    0, 0, 0, 2e-9, 2e-6, 0.052,    // zero polynomial A
    0.6,                           // weight 365..730
    0,                             //
    0, 0, 0, 1e-9, 3e-6, 0.055,    // swap polynomial B
    0.9,                           // weight 730..1095
    36528,                         // spot date
    0, 0, 0, 1e-9, 4e-6, 0.056,    // swap polynomial A
    0,                             //
    1.25,                          // FX rate
    0, 0, 0, 0, 1e-5, 0.2,         // volatility polynomial
    0, 0};

// Holidays 3 January and 14 April 2000, 25 and 28 December 2000.
const std::vector<double> holiday_values = {36528, 36630, 36885, 36888};

// Deposits and futures from spot 3 January 2000, swaps to 5 years, and a
// blend of the three classes; the cash curves and the final curve are kept
// under keys beyond the 16-bit range.
const std::vector<double> deposit_values = {36528, 36559, 5.0, 36528, 36619, 5.1, 36528, 36710, 5.2};
// The third column holds prices, where the deposits hold rates: in the usual quotation of 100 less
// the rate, 94.8 means 5.2 percent. The first contract starts on 36619, the end date of the second
// deposit, and the second starts where the first one ends.
const std::vector<double> futures_values = {36619, 36710, 94.8, 36710, 36801, 94.7};
// The maturities count from the spot date 36528: 37259 is 731 days on, two years with the leap
// year 2000 in them, and 38354 is 1826 days on.
const std::vector<double> swap_values = {37259, 5.5, 1, 36528, 0, 0, 1, 1, 1,   // 2 years
                                         38354, 5.8, 1, 36528, 0, 0, 1, 1, 1};  // 5 years
// A date followed by five weights, in the order of the five curve arguments. The third and fourth
// weights stay 0 because those two curves are passed as null. From 36619 deposits and futures both
// count, from 36801 futures and swaps, and from 37259 swaps alone.
const std::vector<double> blend_values = {36528, 1, 0, 0, 0, 0, 36619, 1, 1, 0, 0, 0,
                                          36801, 0, 1, 0, 0, 1, 37259, 0, 0, 0, 0, 1};
// All four days lie between the spot date 36528 and the last swap maturity 38354, so the discount
// factors are read inside the curve and not beyond its end.
const std::vector<double> day_values = {36600, 36900, 37500, 38000};
// A short would turn 700001 into another number and the lookup would miss. The cases that create
// curves use 700004 and 700005, so running them leaves the three curves under these keys as they
// were.
constexpr int32_t deposit_key = 700001, futures_key = 700002, curve_key = 700003;

using CreateZeroFn = NumArray*(const NumArray*, double, double, double, int16_t, const NumArray*, int32_t);
using CreateSwapZeroFn = NumArray*(const NumArray*, const NumArray*, const NumArray*, const NumArray*, const NumArray*,
                                   const NumArray*, int16_t, int16_t, int16_t, const NumArray*, const NumArray*,
                                   int32_t);

// The arrays for the direct calls, along with the curves stored inside the add-in. The cases keep
// raw pointers into this object, so it has to outlive them.
struct Arrays {
    OwnedArray interface = owned(8, 5, interface_values);
    OwnedArray hols = owned(2, 2, holiday_values);
    OwnedArray deposits = owned(3, 3, deposit_values);
    OwnedArray futures = owned(2, 3, futures_values);
    OwnedArray swaps = owned(2, 9, swap_values);
    OwnedArray blend = owned(4, 6, blend_values);
    OwnedArray days = owned(2, 2, day_values);
    // One-cell arrays holding a key. Passed where a function expects a curve, such a cell makes it
    // read the curve stored under that key. They are members so that they exist before the
    // constructor body, which already uses two of them.
    ScalarArray deposit_cell{deposit_key}, futures_cell{futures_key}, curve_cell{curve_key};

    // The order is fixed: the final curve reads the deposit and futures curves through their key
    // cells, so both must be stored before it is built. The returned arrays are dropped, as later
    // calls reach the curves by key.
    Arrays() {
        auto* create_zero = export_of<CreateZeroFn>("QWR_CREATE_ZERO");
        create_zero(deposits.get(), 36528, 360, 0, 0, nullptr, deposit_key);
        create_zero(futures.get(), 36528, 360, 0.987, 1, nullptr, futures_key);  // from a stub
        export_of<CreateSwapZeroFn>("QWR_CREATE_SWAPZERO")(deposit_cell.get(), futures_cell.get(), nullptr, nullptr,
                                                           swaps.get(), blend.get(), 2, 1, 3, hols.get(), nullptr,
                                                           curve_key);
    }
};

// The host-side twins of the members of Arrays. They are built from the same vectors, so a
// difference between the two calls can't come from different inputs.
Value interface_value() { return array(8, 5, interface_values); }
Value hols_value() { return array(2, 2, holiday_values); }
// A key reaches the host as a number in a cell, hence as a double, which holds integers of this
// size exactly.
Value key_value(int32_t key) { return array(1, 1, {static_cast<double>(key)}); }

// Each case is one call with valid arguments, chosen to give a result that is
// neither 0 nor the error value; where a code travels as a long code its
// value does not fit 16 bits, so a short-code letter in its place shows.
struct Case {
    // The exported procedure, not the worksheet name; it is matched against the registration's
    // procedure to find the row to call.
    const char* name;
    // In worksheet order. Trailing arguments may be missing, but one in the middle needs omitted()
    // to keep the later ones in place.
    std::vector<Value> args;
    // Deferred, so that it runs after the host's result has been taken. Its literals repeat those
    // of args by hand, and a change to one has to be made in the other.
    std::function<Value()> direct;
};

using DateFn = double(double);
using IfaceFn = double(const NumArray*);
using DateIfaceFn = double(double, const NumArray*);
using SpanIfaceFn = double(double, double, const NumArray*);
using DaysAccruedFn = double(double, double, int16_t);
using AccruedFn = double(double, double, int16_t, double, double, int16_t, double, int32_t, int16_t);
using DayOfWeekFn = int16_t(double);
using DayNameFn = const char*(double);
using DisplayFn = const char*(double, int16_t);
using IsHolidayFn = int16_t(double, int16_t, const NumArray*, const NumArray*, const NumArray*);
using AdjustFn = double(int16_t, int16_t, int16_t, int16_t, int16_t, const NumArray*, const NumArray*,
                        const NumArray*);
using JumpDaysFn = double(double, int16_t, int16_t, int16_t, const NumArray*, const NumArray*, const NumArray*);
using DaysBetweenFn = int32_t(double, double, int16_t, int16_t, const NumArray*, const NumArray*, const NumArray*);
using JumpCpnsFn = double(double, int16_t, int16_t, int16_t, int16_t, const NumArray*, const NumArray*,
                          const NumArray*);
using CreateDatesFn = NumArray*(double, double, double, double, int16_t, int16_t, int16_t, int16_t, const NumArray*,
                                const NumArray*, const NumArray*, int16_t);
using CreateAllFn = NumArray*(double, double, double, double, int16_t, int16_t, int16_t, int16_t, const NumArray*,
                              const NumArray*, const NumArray*, int16_t, int16_t, double, double, int16_t, double,
                              int32_t, int16_t, double, double);
using ConvertFn = double(double, const char*, int16_t, const NumArray*);
using ContCompFn = double(double, double, double, double, double, double);
using CalcZeroFn = NumArray*(const NumArray*, double, double, double, int16_t);
using FinalZeroFn = NumArray*(const NumArray*, const NumArray*, const NumArray*, const NumArray*, const NumArray*,
                              const NumArray*, int16_t, int16_t, int16_t, const NumArray*);
using BlendFn = NumArray*(const NumArray*, const NumArray*, const NumArray*, const NumArray*, const NumArray*,
                          const NumArray*, int16_t, int16_t);
using CalcDfFn = NumArray*(const NumArray*, const NumArray*, int16_t, int16_t);
using CalcDfSpreadFn = NumArray*(const NumArray*, const NumArray*, int16_t, int16_t, double);
using CurveRateFn = double(double, double, double, const NumArray*, int16_t, int16_t);
using SwapExactFn = double(double, double, int16_t, int16_t, int16_t, int16_t, int16_t, const NumArray*, int16_t,
                           int16_t, int16_t, const NumArray*);
using AnnuityExactFn = double(double, double, int16_t, int16_t, int16_t, int16_t, int16_t, const NumArray*, int16_t,
                              int16_t, int16_t, const NumArray*, double);
using MarginFn = double(double, double, int16_t, int16_t, int16_t, int16_t, int16_t, const NumArray*, int16_t,
                        int16_t, int16_t, const NumArray*, double, double);
using RevalLegFn = double(double, double, double, double, int16_t, int16_t, int16_t, int16_t, const NumArray*,
                          const NumArray*, const NumArray*, int16_t, int16_t, double, double, int16_t, double, int16_t,
                          int16_t, double, double, const NumArray*, int16_t, int16_t, double, double, double);
using RevalFraFn = double(double, double, double, const NumArray*, int16_t, int16_t, double, double, int16_t);
using CapFn = NumArray*(double, double, int16_t, int16_t, double, int16_t, double, double, double, const NumArray*,
                        int16_t, int16_t, double);
using RevalIrgFn = double(double, double, double, const NumArray*, int16_t, int16_t, double, double, int16_t, int16_t,
                          double, double);
using CalcIrgFn = NumArray*(double, double, double, const NumArray*, int16_t, int16_t, double, int16_t, int16_t, double,
                            double);
using RateVolFn = double(double, double, double, double, int16_t, double, const NumArray*, int16_t, int16_t);
using TermTreeFn = NumArray*(double, double, const NumArray*, int16_t, int16_t, int16_t, const NumArray*, int16_t,
                             int16_t, int16_t, const NumArray*, double, double, int16_t, const NumArray*);
using BondOptionFn = double(double, double, int16_t, double, double, int16_t, double, const NumArray*, int16_t, int16_t,
                            int16_t, const NumArray*, double, double, int16_t, const NumArray*);
using VariableOptionFn = double(double, double, int16_t, const NumArray*, const NumArray*, int16_t, int16_t, int16_t,
                                const NumArray*, double, double, int16_t, const NumArray*);
using CmsFn = double(double, double, double, const NumArray*, int16_t, int16_t, int16_t, double, const NumArray*);

// Builds one or more calls for each row of the table. The lambdas capture pointers and numbers by
// value but not the arrays behind the pointers, so the result may be used only while m exists.
std::vector<Case> cases(const Arrays& m) {
    const NumArray* iface = m.interface.get();
    const NumArray* hols = m.hols.get();
    std::vector<Case> c;

    // A symbol looked up by name carries no type, so the alias has to match the exported signature
    // exactly. A wrong one would still compile and then pass the arguments in the wrong registers.
    auto* datespot = export_of<IfaceFn>("QWR_DATESPOT");
    auto* dpa = export_of<IfaceFn>("QWR_DPA");
    auto* fx = export_of<IfaceFn>("QWR_FX");
    c.push_back({"QWR_DATESPOT", {interface_value()}, [=] { return num(datespot(iface)); }});
    c.push_back({"QWR_DPA", {interface_value()}, [=] { return num(dpa(iface)); }});
    c.push_back({"QWR_FX", {interface_value()}, [=] { return num(fx(iface)); }});
    auto* discf = export_of<DateIfaceFn>("QWR_DISCF");
    auto* vol = export_of<DateIfaceFn>("QWR_VOL");
    c.push_back({"QWR_DISCF", {num(36800), interface_value()}, [=] { return num(discf(36800, iface)); }});
    c.push_back({"QWR_VOL", {num(36800), interface_value()}, [=] { return num(vol(36800, iface)); }});
    // Counted from the spot date 36528, the FRA runs from day 322 to day 412 and so crosses day
    // 365, where the band weight changes from 0.2 to 0.6. The zero runs from day 272 to day 672,
    // and the swap covers 1200 days.
    auto* fra = export_of<SpanIfaceFn>("QWR_FRA");
    auto* zero = export_of<SpanIfaceFn>("QWR_ZERO");
    auto* swap = export_of<SpanIfaceFn>("QWR_SWAP");
    // A FRA period across the 365-day band boundary, a forward zero, and a
    // forward swap longer than 1.25 years.
    c.push_back({"QWR_FRA", {num(36850), num(36940), interface_value()}, [=] { return num(fra(36850, 36940, iface)); }});
    c.push_back({"QWR_ZERO", {num(36800), num(37200), interface_value()}, [=] { return num(zero(36800, 37200, iface)); }});
    c.push_back({"QWR_SWAP", {num(36800), num(38000), interface_value()}, [=] { return num(swap(36800, 38000, iface)); }});
    auto* work_day = export_of<DateFn>("QWR_WORK_DAY");
    c.push_back({"QWR_WORK_DAY", {num(36526.25)}, [=] { return num(work_day(36526.25)); }});  // a Saturday

    // The dates are 29 January and 31 March 2000, 62 calendar days apart, with 29 February between
    // them and a 31st at the end, where day-count conventions part.
    auto* days_accrued = export_of<DaysAccruedFn>("QWR_DAYS_ACCRUED");
    c.push_back({"QWR_DAYS_ACCRUED", {num(36554), num(36616), num(1)}, [=] { return num(days_accrued(36554, 36616, 1)); }});
    auto* accrued = export_of<AccruedFn>("QWR_ACCRUED");
    // Actual/actual by coupon periods from the reference coupon date
    // 15 June 2099.
    c.push_back({"QWR_ACCRUED",
                 {num(36708), num(37073), num(4), num(0.06), num(1e6), num(0), num(0.25), num(72851), num(2)},
                 [=] { return num(accrued(36708, 37073, 4, 0.06, 1e6, 0, 0.25, 72851, 2)); }});
    // Complements the call before it over the same 365 days. There the sixth argument is 0 and the
    // seventh and eighth are not; here it is the other way round. An argument lost on the way
    // through the host is thus nonzero in one of the two calls.
    c.push_back({"QWR_ACCRUED",
                 {num(36708), num(37073), num(3), num(0.06), num(1e6), num(10210), num(0), num(0), num(2)},
                 [=] { return num(accrued(36708, 37073, 3, 0.06, 1e6, 10210, 0, 0, 2)); }});
    auto* day_of_week = export_of<DayOfWeekFn>("QWR_DAY_OF_WEEK");
    c.push_back({"QWR_DAY_OF_WEEK", {num(36528)}, [=] { return num(day_of_week(36528)); }});
    auto* day_name = export_of<DayNameFn>("QWR_DAY_NAME");
    // Serial 36532 is 7 January 2000, a Friday. A failed day name is a single blank, which
    // expect_same rejects, so two failures that agree do not pass.
    c.push_back({"QWR_DAY_NAME", {num(36532)}, [=] { return text(day_name(36532)); }});
    auto* display = export_of<DisplayFn>("QWR_DISPLAY_NUMBER");
    c.push_back({"QWR_DISPLAY_NUMBER", {num(-2.75), num(4)}, [=] { return text(display(-2.75, 4)); }});

    // 36630 is 14 April 2000, a date of the holiday list. The list goes into the second of three
    // places, with omitted cells around it, and the direct call has null pointers there.
    auto* is_holiday = export_of<IsHolidayFn>("QWR_ISHOLIDAY");
    c.push_back({"QWR_ISHOLIDAY", {num(36630), num(3), omitted(), hols_value(), omitted()},
                 [=] { return num(is_holiday(36630, 3, nullptr, hols, nullptr)); }});
    auto* adjust = export_of<AdjustFn>("QWR_ADJUSTDATE");
    c.push_back({"QWR_ADJUSTDATE", {num(100), num(4), num(14), num(0), num(3), hols_value(), omitted(), omitted()},
                 [=] { return num(adjust(100, 4, 14, 0, 3, hols, nullptr, nullptr)); }});
    // The jump goes backwards, so the sign of -3 has to survive the change from a cell's double to
    // a short.
    auto* jump_days = export_of<JumpDaysFn>("QWR_JUMPDAYS");
    c.push_back({"QWR_JUMPDAYS", {num(36630), num(-3), num(0), num(3), hols_value(), omitted(), omitted()},
                 [=] { return num(jump_days(36630, -3, 0, 3, hols, nullptr, nullptr)); }});
    // The first span, 36526 to 36900, contains all four listed holidays. The second counts 45000 -
    // 100 = 44900 days, above the 32767 a short can hold, and leaves out the three trailing lists,
    // for which the direct call passes null.
    auto* days_between = export_of<DaysBetweenFn>("QWR_DAYS_BETWEEN");
    c.push_back({"QWR_DAYS_BETWEEN", {num(36526), num(36900), num(0), num(3), hols_value(), omitted(), omitted()},
                 [=] { return num(days_between(36526, 36900, 0, 3, hols, nullptr, nullptr)); }});
    // A calendar count beyond the short-code range.
    c.push_back({"QWR_DAYS_BETWEEN", {num(100), num(45000), num(1), num(3)},
                 [=] { return num(days_between(100, 45000, 1, 3, nullptr, nullptr, nullptr)); }});
    auto* jump_cpns = export_of<JumpCpnsFn>("QWR_JUMPCPNS");
    c.push_back({"QWR_JUMPCPNS", {num(36556), num(1), num(12), num(3), num(3), hols_value(), omitted(), omitted()},
                 [=] { return num(jump_cpns(36556, 1, 12, 3, 3, hols, nullptr, nullptr)); }});

    // The leg began on 36326, 15 June 1999, so the valuation date falls inside a running period
    // and not on a coupon date.
    auto* create_dates = export_of<CreateDatesFn>("QWR_CREATEDATES");
    // Annual, backward from 15 June 2005, valued 1 March 2000.
    c.push_back({"QWR_CREATEDATES",
                 {num(36586), num(36326), num(38518), num(0), num(1), num(1), num(1), num(3), hols_value(), omitted(),
                  omitted(), num(0)},
                 [=] {
                     return from_array(create_dates(36586, 36326, 38518, 0, 1, 1, 1, 3, hols, nullptr, nullptr, 0));
                 }});
    // The same leg dates as for QWR_CREATEDATES, now with two coupons a year. The premium of 1500
    // is paid on 36692, 15 June 2000, which is itself a coupon date. The reference date 72851 does
    // not fit a short.
    auto* create_all = export_of<CreateAllFn>("QWR_CREATEALL");
    // Semi-annual actual/actual by coupon periods from the reference date
    // 15 June 2099, with both exchanges and a premium.
    c.push_back({"QWR_CREATEALL",
                 {num(36586), num(36326), num(38518), num(0), num(1), num(2), num(1), num(3), hols_value(), omitted(),
                  omitted(), num(0), num(4), num(0.05), num(1e6), num(0), num(0), num(72851), num(3), num(36692),
                  num(1500)},
                 [=] {
                     return from_array(create_all(36586, 36326, 38518, 0, 1, 2, 1, 3, hols, nullptr, nullptr, 0, 4,
                                                  0.05, 1e6, 0, 0, 72851, 3, 36692, 1500));
                 }});
    // Two forms of the text argument: a number with a unit letter, and a code of letters alone,
    // given in lower case.
    auto* convert = export_of<ConvertFn>("QWR_CONVERTDATE");
    c.push_back({"QWR_CONVERTDATE", {num(36528), text("3M"), num(3), hols_value()},
                 [=] { return num(convert(36528, "3M", 3, hols)); }});
    c.push_back({"QWR_CONVERTDATE", {num(36528), text("tn"), num(3), hols_value()},
                 [=] { return num(convert(36528, "tn", 3, hols)); }});
    auto* contcomp = export_of<ContCompFn>("QWR_CONTCOMP");
    c.push_back({"QWR_CONTCOMP", {num(0), num(365), num(182), num(360), num(0.05), num(365)},
                 [=] { return num(contcomp(0, 365, 182, 360, 0.05, 365)); }});

    // ---- curves: built under keys, read through key cells ----
    const NumArray* deposits = m.deposits.get();
    const NumArray* futures = m.futures.get();
    const NumArray* swaps = m.swaps.get();
    const NumArray* blend = m.blend.get();
    const NumArray* days = m.days.get();
    // From here on the curve arguments are these key cells, so the calls also depend on the add-in
    // finding the stored curves. The host side passes the same keys through key_value.
    const NumArray* dep_cell = m.deposit_cell.get();
    const NumArray* fut_cell = m.futures_cell.get();
    const NumArray* curve = m.curve_cell.get();
    const Value deposits_value = array(3, 3, deposit_values), swaps_value = array(2, 9, swap_values);
    const Value blend_value = array(4, 6, blend_values);

    auto* calczero = export_of<CalcZeroFn>("QWR_CALCZERO");
    c.push_back({"QWR_CALCZERO", {deposits_value, num(36528), num(360), num(0), num(0)},
                 [=] { return from_array(calczero(deposits, 36528, 360, 0, 0)); }});
    auto* create_zero = export_of<CreateZeroFn>("QWR_CREATE_ZERO");
    // Shifted by 0.1 percent, kept under a key of its own.
    c.push_back({"QWR_CREATE_ZERO",
                 {deposits_value, num(36528), num(360), num(0), num(0), array(1, 1, {0.1}), num(700004)},
                 [=] {
                     // Built inside the lambda because the call happens after cases has returned:
                     // a pointer to an array local to cases would dangle by then. The other
                     // lambdas that need small arrays do the same.
                     const ScalarArray shift(0.1);
                     return from_array(create_zero(deposits, 36528, 360, 0, 0, shift.get(), 700004));
                 }});
    auto* final_zero = export_of<FinalZeroFn>("QWR_CALC_FINALZERO");
    c.push_back({"QWR_CALC_FINALZERO",
                 {key_value(deposit_key), key_value(futures_key), omitted(), omitted(), swaps_value, blend_value,
                  num(2), num(1), num(3), hols_value()},
                 [=] { return from_array(final_zero(dep_cell, fut_cell, nullptr, nullptr, swaps, blend, 2, 1, 3, hols)); }});
    // The inputs of the curve that Arrays stores, plus a shift. With a key of its own the shifted
    // curve does not replace the one under curve_key, which the later cases read.
    auto* create_swapzero = export_of<CreateSwapZeroFn>("QWR_CREATE_SWAPZERO");
    c.push_back({"QWR_CREATE_SWAPZERO",
                 {key_value(deposit_key), key_value(futures_key), omitted(), omitted(), swaps_value, blend_value,
                  num(2), num(1), num(3), hols_value(), array(1, 2, {0.05, -0.05}), num(700005)},
                 [=] {
                     const OwnedArray shift = owned(1, 2, {0.05, -0.05});
                     return from_array(create_swapzero(dep_cell, fut_cell, nullptr, nullptr, swaps, blend, 2, 1, 3,
                                                       hols, shift.get(), 700005));
                 }});
    // Works on finished curves: the fifth place takes the key of the final curve, where the
    // functions that build one take the swap rows.
    auto* blend_fn = export_of<BlendFn>("QWR_BLEND");
    c.push_back({"QWR_BLEND",
                 {key_value(deposit_key), key_value(futures_key), omitted(), omitted(), key_value(curve_key),
                  blend_value, num(2), num(1)},
                 [=] { return from_array(blend_fn(dep_cell, fut_cell, nullptr, nullptr, curve, blend, 2, 1)); }});

    auto* calc_df = export_of<CalcDfFn>("QWR_CALC_DF");
    c.push_back({"QWR_CALC_DF", {array(2, 2, day_values), key_value(curve_key), num(2), num(1)},
                 [=] { return from_array(calc_df(days, curve, 2, 1)); }});
    auto* calc_df_spread = export_of<CalcDfSpreadFn>("QWR_CALC_DF_SPREAD");
    c.push_back({"QWR_CALC_DF_SPREAD", {array(2, 2, day_values), key_value(curve_key), num(0), num(2), num(0.01)},
                 [=] { return from_array(calc_df_spread(days, curve, 0, 2, 0.01)); }});
    // The quick queries from 1 March 2000, the money-market ones on a
    // negative basis over 400 days.
    const struct {
        // The procedure to export and to look for among the registrations, so the FRA and deposit
        // rows get a case each although they share a worksheet name.
        const char* name;
        double to, arg;
    } quick[] = {{"QWR_CALC_FRA", 37000, 360},     {"QWR_CALC_DEPOSIT", 37000, 360}, {"QWR_CALC_FTR", 36986, -360},
                 {"QWR_CALC_ZERO", 37500, 2},      {"QWR_CALC_SWAP", 38000, 2},      {"QWR_CALC_SWAP_SL", 38000, 4},
                 {"QWR_ANNUITY", 38000, 2},        {"QWR_ANNUITY_SL", 37900, 1}};
    for (const auto& q : quick) {
        auto* fn = export_of<CurveRateFn>(q.name);
        // The lambda captures these two numbers and the function pointer, nothing of the local
        // table, which is gone by the time the call is made.
        const double to = q.to, arg = q.arg;
        c.push_back({q.name, {num(36586), num(to), num(arg), key_value(curve_key), num(2), num(1)},
                     [=] { return num(fn(36586, to, arg, curve, 2, 1)); }});
    }
    // This call and the next two, annuity and margin, describe one swap from 1 March 2000 to 14
    // January 2004, which is no whole number of half-years. The first twelve arguments are the
    // same; the annuity adds 0.002, the margin 0 and 25000.
    auto* swap_exact = export_of<SwapExactFn>("QWR_SWAP_EXACT");
    c.push_back({"QWR_SWAP_EXACT",
                 {num(36586), num(38000), num(1), num(2), num(1), num(0), num(0), key_value(curve_key), num(2), num(1),
                  num(3), hols_value()},
                 [=] { return num(swap_exact(36586, 38000, 1, 2, 1, 0, 0, curve, 2, 1, 3, hols)); }});
    auto* annuity_exact = export_of<AnnuityExactFn>("QWR_ANNUITY_EXACT");
    c.push_back({"QWR_ANNUITY_EXACT",
                 {num(36586), num(38000), num(1), num(2), num(1), num(0), num(0), key_value(curve_key), num(2), num(1),
                  num(3), hols_value(), num(0.002)},
                 [=] { return num(annuity_exact(36586, 38000, 1, 2, 1, 0, 0, curve, 2, 1, 3, hols, 0.002)); }});
    auto* margin = export_of<MarginFn>("QWR_CALC_MARGIN");
    c.push_back({"QWR_CALC_MARGIN",
                 {num(36586), num(38000), num(1), num(2), num(1), num(0), num(0), key_value(curve_key), num(2), num(1),
                  num(3), hols_value(), num(0), num(25000)},
                 [=] { return num(margin(36586, 38000, 1, 2, 1, 0, 0, curve, 2, 1, 3, hols, 0, 25000)); }});
    // The longest list, with 27 arguments. The eighteenth is -1, which by the registered help text
    // makes the leg floating. It is a short here, while QWR_CREATEALL has the long reference date
    // in that place, so the two type texts can't be copied from each other.
    auto* reval_leg = export_of<RevalLegFn>("QWR_REVAL_SWAP_LEG");
    // A floating leg with a known first fixing, a margin, a premium and
    // both exchanges.
    c.push_back({"QWR_REVAL_SWAP_LEG",
                 {num(36586), num(36600), num(38000), num(0),       num(1),  num(4),       num(1),  num(3),
                  hols_value(), omitted(), omitted(), num(0),       num(2),  num(0.045),   num(1e6), num(0),
                  num(0),       num(-1),  num(3),     num(36700),   num(2500), key_value(curve_key), num(2), num(1),
                  num(0.001),   num(1),   num(0.002)},
                 [=] {
                     return num(reval_leg(36586, 36600, 38000, 0, 1, 4, 1, 3, hols, nullptr, nullptr, 0, 2, 0.045, 1e6,
                                          0, 0, -1, 3, 36700, 2500, curve, 2, 1, 0.001, 1, 0.002));
                 }});
    // The period is that of the first futures contract, 36619 to 36710 or 91 days. The final 0 is
    // the FRA type that, by the help text, discounts from the end.
    auto* reval_fra = export_of<RevalFraFn>("QWR_REVAL_FRA");
    c.push_back({"QWR_REVAL_FRA",
                 {num(36619), num(36710), num(360), key_value(curve_key), num(2), num(1), num(0.04), num(1e6), num(0)},
                 [=] { return num(reval_fra(36619, 36710, 360, curve, 2, 1, 0.04, 1e6, 0)); }});

    // ---- caps, guarantees and the rate tree off the stored curve ----
    auto* cap = export_of<CapFn>("QWR_CALC_CAPCOLFLR");
    // A quarterly collar generated forward from April 2000, its volatility
    // from a mean-reverting short rate.
    c.push_back({"QWR_CALC_CAPCOLFLR",
                 {num(36619), num(37259), num(4), num(1), num(0.2), num(5), num(0.05), num(0.065), num(360),
                  key_value(curve_key), num(2), num(1), num(0.05)},
                 [=] { return from_array(cap(36619, 37259, 4, 1, 0.2, 5, 0.05, 0.065, 360, curve, 2, 1, 0.05)); }});
    // The guarantee and the pricing call after it use the same 91 days as the FRA, with a rate of
    // 5.5 percent in both.
    auto* reval_irg = export_of<RevalIrgFn>("QWR_REVAL_IRG");
    c.push_back({"QWR_REVAL_IRG",
                 {num(36619), num(36710), num(360), key_value(curve_key), num(2), num(1), num(0.055), num(1e6),
                  num(1), num(0), num(0.25), num(0.15)},
                 [=] { return num(reval_irg(36619, 36710, 360, curve, 2, 1, 0.055, 1e6, 1, 0, 0.25, 0.15)); }});
    auto* calc_irg = export_of<CalcIrgFn>("QWR_CALC_IRG");
    c.push_back({"QWR_CALC_IRG",
                 {num(36619), num(36710), num(360), key_value(curve_key), num(2), num(1), num(0.055), num(0), num(1),
                  num(0.25), num(0.15)},
                 [=] { return from_array(calc_irg(36619, 36710, 360, curve, 2, 1, 0.055, 0, 1, 0.25, 0.15)); }});
    // Model 0 is the one that reads the curve, so the curve argument counts here. With 12 steps a
    // year, a term of 1.5 years is averaged over 18 steps.
    auto* rate_vol = export_of<RateVolFn>("QWR_RATEVOL");
    c.push_back({"QWR_RATEVOL",
                 {num(0.2), num(0.05), num(1.5), num(0.25), num(0), num(12), key_value(curve_key), num(2), num(1)},
                 [=] { return num(rate_vol(0.2, 0.05, 1.5, 0.25, 0, 12, curve, 2, 1)); }});
    // The centre row has to stay small: level 4 has up to five nodes from j = 0 upwards, and a row
    // number beyond them would put zero rows before the table. The first element would then be 0,
    // which expect_same rejects.
    auto* term_tree = export_of<TermTreeFn>("QWR_CREATE_TERM_TREE");
    // Semi-annual steps to 2 years, Arrow-Debreu prices, a clean 5% bond to
    // 4 years with a spread; numbers where the ranges go.
    c.push_back({"QWR_CREATE_TERM_TREE",
                 {num(0.2), num(0.1), num(0.5), num(4), num(2), num(3), key_value(curve_key), num(2), num(1), num(2),
                  num(5), num(4), num(100), num(3), num(0.002)},
                 [=] {
                     // The host side passes plain numbers for these three. To give the same bits
                     // they must arrive as the one-cell arrays built here.
                     const ScalarArray dt(0.5), coupon(5), spread(0.002);
                     return from_array(term_tree(0.2, 0.1, dt.get(), 4, 2, 3, curve, 2, 1, 2, coupon.get(), 4, 100, 3,
                                                 spread.get()));
                 }});
    auto* bond_option = export_of<BondOptionFn>("QWR_BOND_OPTION");
    // An American put at par on a 5% semi-annual bond to 4.5 years.
    c.push_back({"QWR_BOND_OPTION",
                 {num(0.2), num(0.1), num(40), num(100), num(2), num(0), num(0), key_value(curve_key), num(2), num(1),
                  num(2), num(5), num(4.5), num(100), num(3), omitted()},
                 [=] {
                     const ScalarArray coupon(5);
                     return num(bond_option(0.2, 0.1, 40, 100, 2, 0, 0, curve, 2, 1, 2, coupon.get(), 4.5, 100, 3,
                                            nullptr));
                 }});
    auto* variable = export_of<VariableOptionFn>("QWR_VARIABLE_OPTION");
    // A local vector, so the lambda takes a copy and builds its array from that on each run. The
    // host side is given the same twelve numbers as three rows of four.
    const std::vector<double> call_put = {101, 1, 1, -1, 100.5, 2, 1, -1, 100, 3, 0, 1};
    c.push_back({"QWR_VARIABLE_OPTION",
                 {num(0.2), num(0.1), num(60), array(3, 4, call_put), key_value(curve_key), num(2), num(1), num(2),
                  num(5.5), num(4.5), num(100), num(3), omitted()},
                 [=] {
                     const OwnedArray rows = owned(3, 4, call_put);
                     const ScalarArray coupon(5.5);
                     return num(variable(0.2, 0.1, 60, rows.get(), curve, 2, 1, 2, coupon.get(), 4.5, 100, 3, nullptr));
                 }});
    auto* cms = export_of<CmsFn>("QWR_CONST_MAT_SWAP");
    c.push_back({"QWR_CONST_MAT_SWAP",
                 {num(0.2), num(0.1), num(2), key_value(curve_key), num(2), num(1), num(2), num(2), omitted()},
                 [=] { return num(cms(0.2, 0.1, 2, curve, 2, 1, 2, 2, nullptr)); }});
    (void)deposits;
    (void)futures;
    return c;
}

// The same bits as the direct call, and a result that shows something: not 0,
// not the error value, not the blank of a failed day name.
void expect_same(const Value& via_host, const Value& direct) {
    // Agreement alone proves little: if both calls failed in the same way they would return equal
    // zeros or equal error values. The checks below therefore ask for a telling result, and look
    // at the direct one only, since the two have just been compared.
    expect_same_bits(via_host, direct);
    switch (direct.kind) {
        case Value::Kind::number:
            EXPECT_NE(direct.number, 0.0);
            EXPECT_FALSE(kedo::is_error(direct.number));
            break;
        case Value::Kind::text: EXPECT_NE(direct.text(), " "); break;
        // Just the first element has to differ from 0, since later cells of a good result may be
        // 0, such as branch probabilities in the tree table. A new array case must therefore have
        // a nonzero first cell.
        case Value::Kind::array: EXPECT_NE(direct.elements()[0].number, 0.0); break;
        // An error or empty value as the direct result means the case itself is wrong, so it is
        // reported with the value and not passed over.
        default: ADD_FAILURE() << "unexpected result " << format_value(direct);
    }
}

// Compares the two routes to the same export: through the host, which converts the cells as the
// registered type text says, and straight through the symbol. A wrong letter in the type text
// shows as a difference.
TEST_F(SwapRegistration, EveryRowCalledThroughTheHostGivesWhatADirectCallGives) {
    open();
    // Has to be declared before the table, whose lambdas point into it, so that it is destroyed
    // after the table. It stores the curves by direct calls; the host calls find them because both
    // sides use the one loaded library.
    const Arrays market;
    const auto table = cases(market);
    // Procedures that have had a case. A set, because some of them, like QWR_ACCRUED, are called
    // twice with different arguments.
    std::set<std::string> covered;
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        covered.insert(c.name);
        // Each row by its procedure: two rows share a worksheet name.
        const Registration* reg = nullptr;
        for (const Registration& r : host().registrations())
            if (r.procedure() == c.name && !reg) reg = &r;
        // Ends the test and not just this case, as the next line dereferences the pointer.
        ASSERT_NE(reg, nullptr);
        const Callable fn(*reg);
        ASSERT_TRUE(fn.valid()) << fn.problem();
        EXPECT_LE(c.args.size(), fn.arity());  // trailing holiday lists may be left out
        // The array results live in the add-in's static block: each side is
        // copied before the other call overwrites it.
        const Value via_host = fn.call(c.args.data(), c.args.size());
        // Runs second by design: the case holds a function, not a result, and so nothing is
        // computed before the host's value has been copied.
        const Value direct = c.direct();
        expect_same(via_host, direct);
    }
    // Turns a forgotten case into a failure: a row added to table_order without a call in cases
    // has a count of 0 here.
    for (const Row& r : table_order) EXPECT_EQ(covered.count(r.proc()), 1u) << r.proc();
}

// A worksheet naming the FRA rate gets the row registered last under that
// name: the deposit rate's procedure, which gives the same value.
TEST_F(SwapRegistration, TheFraNameCallsTheDepositProcedure) {
    // The rows must be registered before the function table is built from the host, and the curve
    // must be stored before the call that reads it by key.
    open();
    const Arrays market;
    const FunctionTable functions(host());
    const Callable* fn = functions.find("QWR_CALC_FRA");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->registration().procedure(), "QWR_CALC_DEPOSIT");
    const Value args[] = {num(36586), num(36700), num(360), key_value(curve_key), num(2), num(1)};
    const Value via_name = fn->call(args, std::size(args));
    // Compares across procedures: the name led to the deposit export, while the direct call takes
    // the FRA export. Equal bits show that it makes no difference to a worksheet which of the two
    // it gets.
    expect_same(via_name, num(export_of<CurveRateFn>("QWR_CALC_FRA")(36586, 36700, 360, market.curve_cell.get(), 2, 1)));
    // A procedure name is not a worksheet name. The deposit export was registered under the FRA's
    // name, so a formula can't reach it under its own.
    EXPECT_EQ(functions.find("QWR_CALC_DEPOSIT"), nullptr);
}

// ---- lifecycle texts ----

TEST_F(SwapRegistration, MenuCarriesTheSwapVersionCommandOnBothBars) {
    open();
    // In Excel's numbering these are the worksheet menu bar and the bar shown when no document is
    // open.
    for (int bar : {1, 3}) {
        SCOPED_TRACE(bar);
        const Menu* menu = nullptr;
        for (const Menu& m : host().bar(bar))
            if (m.title.texts[0] == " QELT") menu = &m;
        ASSERT_NE(menu, nullptr);
        // Needed before back(), which is undefined for an empty list. The version command is
        // expected in last place, so a command added after it would fail the texts below.
        ASSERT_FALSE(menu->commands.empty());
        const MenuItem& version = menu->commands.back();
        EXPECT_EQ(version.texts[0], " QELT KEDOSWAP version 8 attached");
        EXPECT_EQ(version.texts[3], " QELT KEDOSWAP");
    }
}

TEST_F(SwapRegistration, AddAndRemoveAlertsCarryTheSwapTitle) {
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoAdd"));
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoRemove"));
    // One alert for each entry point, in the order of the calls: index 0 belongs to adding, index
    // 1 to removing. The test stops here if one is missing, before either index is used.
    ASSERT_EQ(host().alerts().size(), 2u);
    const std::string& added = host().alerts()[0].message;
    const std::size_t first = added.find('\n');
    // Only the text after the first line is compared. Without a line break first would be npos,
    // first + 1 would wrap to 0, and the whole message would be compared instead.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(added.substr(first + 1),
              "         Thank you for using our software \n      KEDOSWAP - Zentrik Swap Add-in");
    EXPECT_EQ(host().alerts()[1].message, " Thank you for using KEDOSWAP - Zentrik Swap Add-in");
    // Type 2 is Excel's information box with a single OK button, so neither alert asks the user
    // for a decision.
    for (const Alert& a : host().alerts()) EXPECT_EQ(a.type, 2);
}

TEST_F(SwapRegistration, AddInManagerGivesTheSwapDisplayName) {
    Cell one = number_cell(1);
    // Action 1 is Excel's request for the long name. The four trailing blanks belong to the text
    // and are compared too.
    EXPECT_EQ(frame::cell_text(entry("xlAddInManagerInfo", &one)), "QELT - Zentrik Swap Add-in (ver 8)    ");
    // Any action number other than 1 is outside the protocol; 2 stands for these, and the answer
    // has to be a cell with the #VALUE! error and not an empty name.
    Cell two = number_cell(2);
    Cell* answer = entry("xlAddInManagerInfo", &two);
    EXPECT_EQ(answer->kind, CellKind::error);
    EXPECT_EQ(answer->error, host_api::error_value);
}

// The add-in is asked for single procedures without having been opened, so the registrations seen
// come from these calls alone. The first case shows that letter case is ignored, and QWR_CREATEAL,
// one letter short of a real name, that a partial match is not enough.
TEST_F(SwapRegistration, AutoRegisterFindsOnlyTheSwapTablesProcedures) {
    struct Case {
        const char* name;
        const char* function_text;  // null: no row of this table
    };
    const Case cases[] = {
        {"qwr_CreateAll", "QWR_CREATEALL"},
        {"QWR_DATESPOT", "QWR_DATESPOT"},
        {"QWR_RATIO", nullptr},  // exported only
        {"QPR_PRICE", nullptr},  // the options add-in's table
        {"QWR_CREATEAL", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the registration left by an earlier case would still be there, and the
        // checks for none or exactly one would fail.
        host().clear_records();
        // Receives the bytes of the name for the cell, and is declared outside the call so that it
        // still exists while the add-in reads them.
        std::vector<unsigned char> storage;
        Cell name = text_cell(c.name, storage);
        Cell* answer = entry("xlAutoRegister", &name);
        ASSERT_NE(answer, nullptr);
        if (!c.function_text) {
            EXPECT_EQ(answer->kind, CellKind::error);
            // A name that is not found must leave no trace: the error answer and an unchanged host
            // belong together.
            EXPECT_TRUE(host().registrations().empty());
            continue;
        }
        ASSERT_EQ(host().registrations().size(), 1u);
        const Registration& r = host().registrations()[0];
        EXPECT_EQ(r.function_text(), c.function_text);
        // The short form, without the places for help: 7 texts, where opening the add-in passes 15
        // for the same procedure.
        EXPECT_EQ(r.text_count, 7u);
        EXPECT_NE(r.address, nullptr);
    }
}

TEST_F(SwapRegistration, CloseRemovesTheSwapWorksheetNames) {
    open();
    // Makes the check after closing mean something: names that had never been defined would leave
    // the list empty as well.
    EXPECT_EQ(host().names().count("QWR_CREATEALL"), 1u);
    ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoClose"));
    EXPECT_TRUE(host().names().empty());
    // The host keeps its record of the 51 registrations after the close. What goes away is the
    // names, so a formula no longer finds the functions.
    EXPECT_EQ(host().registrations().size(), std::size(table_order));
}

}  // namespace
}  // namespace kedo::host
