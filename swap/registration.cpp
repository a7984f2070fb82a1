// KEDOSWAP's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

// Excel groups functions in its function list by the category text, so rows meant to stand
// together must carry exactly the same string. Besides compatibility_row, the rows for
// QWR_CALCZERO and QWR_CALC_FINALZERO pass this one straight to row(), because they have a help
// text and compatibility_row takes none.
constexpr const char* compatibility_category = " QELT - compatibility calls";
constexpr const char* swap_category = " qelt Zentrik Swap Add-in";
constexpr const char* tree_category = " qelt Swaption/Bond Options";

// The parameters follow the order of Excel's REGISTER arguments, except that the category comes
// first here and is moved behind the macro type. They are all plain strings, so two arguments
// given in the wrong order still compile and only show up as a wrong registration.
constexpr RegistrationRow row(const char* category, const char* procedure, const char* type_text,
                              const char* function_text, const char* argument_text, const char* function_help = "") {
    // The values go in by position. "1" is Excel's macro type for a worksheet function, as opposed
    // to a command.
    return RegistrationRow{procedure, type_text, function_text, argument_text,           "1", category,
                           "",        "",        function_help, {"", "", "", "", "", ""}};
}

// Gives the name twice, as the exported procedure and as the worksheet function, so the two cannot
// drift apart. A row that needs them to differ has to call row() itself, as QWR_CALC_DEPOSIT does.
constexpr RegistrationRow compatibility_row(const char* name, const char* type_text, const char* argument_text) {
    return row(compatibility_category, name, type_text, name, argument_text);
}

constexpr RegistrationRow swap_row(const char* name, const char* type_text, const char* argument_text,
                                   const char* function_help = "") {
    return row(swap_category, name, type_text, name, argument_text, function_help);
}

// The help text has no default here, unlike in swap_row, so a tree row without one does not
// compile.
constexpr RegistrationRow tree_row(const char* name, const char* type_text, const char* argument_text,
                                   const char* function_help) {
    return row(tree_category, name, type_text, name, argument_text, function_help);
}

// Argument texts shared by several rows.
#define HOLS "Hols1,Hols2,Hols3"
// These texts are macros rather than constants because the rows join them to their neighbours as
// adjacent string literals, which the language does for literals only: "Date," INTERFACE becomes
// one string, while a const char* in its place would not compile. The categories and shared help
// texts are passed whole, so they can be constants.
#define INTERFACE "Curr.XLS!interface"
// Follows "Technique," wherever it is used, and the pair answers to the two letters II in the type
// text. Other macros below name it, and they are expanded only where a row uses them, so it must
// stay defined until the end of the table.
#define CURVE_KIND "Curve(1=df,2=Yd)"
// QWR_CALCZERO (KKBBBI) and QWR_CREATE_ZERO (KKBBBIKJ) share these five arguments, typed KBBBI
// after the result letter. The second row then adds K and J for its input shift and storage, so an
// argument inserted here needs a letter in both type texts.
#define CASH_CURVE_ARGS "Curve points,Spot Date,Day Basis,Stub Deposit,Rate Type"
#define SWAP_CURVE_ARGS "Depos,FTRs,FRAs,Bills,Swap Entry,Blend,Technique," CURVE_KIND ",Hol Rule,Hols"
#define DF_ARGS "Day Array,Currency Array,Technique," CURVE_KIND
// This list and FREQ_QUERY_ARGS differ only in the third argument. Both the basis and the
// frequency are passed as doubles, which is why one QUERY_TYPE serves the rows of either list.
#define BASIS_QUERY_ARGS "Days From,Days To,Day Basis,Currency Array,Technique," CURVE_KIND
#define FREQ_QUERY_ARGS "Days From,Days To,Freq p/a,Currency Array,Technique," CURVE_KIND
// Closes the argument lists of QWR_CREATE_TERM_TREE and QWR_BOND_OPTION, matching the final IKBBIK
// of their type texts. QWR_VARIABLE_OPTION has the same six letters but spells its names out,
// since its coupon is called an array.
#define BOND_ARGS "CPA,Coupon,years_to_mat,redemption_px,Bond_Type,Credit Spread"
// The option arguments are split in two so that QWR_REVAL_IRG can put its nominal between head and
// tail. QWR_CALC_IRG joins them directly, and its type text lacks the B that stands for the
// nominal.
#define IRG_HEAD "Days From,Days To,Day Basis,Currency Array,Technique," CURVE_KIND ",IRG Strike"
#define IRG_TAIL "Option Class,FRA Type,Years to Exp,Volatility"
#define EXACT_ARGS                                                                                         \
    "Days From,Days To,Coupon Cycle,Freq p/a,Business Day Rule,Accrued Type,Equal Coupon(1/0),Currency Array," \
    "Technique," CURVE_KIND ",Hol Rule,Hols"

// Type texts: a curve query of two dates and a basis or frequency; an exact
// swap query.
#define QUERY_TYPE "BBBBKII"
// The first letter is the result, the other twelve are the arguments of EXACT_ARGS in order. Rows
// with more arguments append to both: QWR_CALC_MARGIN adds "BB" here and ",Spread,Fwd Reval"
// there, giving 15 letters for 14 arguments. The frequency is a short integer (I) here, not the
// double of QUERY_TYPE.
#define EXACT_TYPE "BBBIIIIIKIIIK"

// Shown for both QWR_BOND_OPTION and QWR_CONST_MAT_SWAP, so an edit changes the two.
// QWR_VARIABLE_OPTION has its own copy of nearly the same words.
constexpr const char* bond_option_help =
    "Calculates the price of a European, Bermudan and American Style option on a bond. See sample spreadsheet "
    "'QELTCMS.XLS'.";

constexpr const char* annuity_help =
    "Present value an annuity of a 1% coupon with a nominal of 100. See QWR_ANNUITY_EXACT.";

constexpr RegistrationRow rows[] = {
    compatibility_row("QWR_DATESPOT", "BK", INTERFACE),
    compatibility_row("QWR_DISCF", "BBK", "Date," INTERFACE),
    compatibility_row("QWR_DPA", "BK", INTERFACE),
    compatibility_row("QWR_FRA", "BBBK", "Date From,Date To," INTERFACE),
    compatibility_row("QWR_FX", "BK", INTERFACE),
    compatibility_row("QWR_SWAP", "BBBK", "Date From,Date To," INTERFACE),
    compatibility_row("QWR_WORK_DAY", "BB", "Date"),
    compatibility_row("QWR_ZERO", "BBBK", "Date From,Date To," INTERFACE),
    compatibility_row("QWR_VOL", "BBK", "Date," INTERFACE),
    row(compatibility_category, "QWR_CALCZERO", "KKBBBI", "QWR_CALCZERO", CASH_CURVE_ARGS,
        "For building zero curves from term rates.  Use QWR_CREATE_ZERO instead."),
    row(compatibility_category, "QWR_CALC_FINALZERO", "KKKKKKKIIIK", "QWR_CALC_FINALZERO", SWAP_CURVE_ARGS,
        "Use QWR_CREATE_SWAPZERO instead."),

    tree_row("QWR_CREATE_TERM_TREE", "KBBKIIIKIIIKBBIK",
             "VolToday,MeanReversion,TimeInterval,steps,Model,Centre Row,Currency Array,Technique," CURVE_KIND
             "," BOND_ARGS,
             "Calculates the terminal weighted probabilities for a trinomial tree.   See sample spreadsheet "
             "'QELTCMS.XLS'."),
    tree_row("QWR_BOND_OPTION", "BBBIBBIBKIIIKBBIK",
             "VolToday,MeanReversion,steps,Strike_Price,Time_to_Exercise,Class,Exercise_Intervals,Currency Array,"
             "Technique," CURVE_KIND "," BOND_ARGS,
             bond_option_help),
    tree_row("QWR_VARIABLE_OPTION", "BBBIKKIIIKBBIK",
             "VolToday,MeanReversion,steps,Call_Put_array,Currency Array,Technique," CURVE_KIND
             ",CPA,Coupon Array,years_to_mat,redemption_px,Bond_Type,Credit Spread",
             "Calculates the price of a European, Bermudan and American Style option on a bond.  See sample "
             "spreadsheet 'QELTCMS.XLS'."),
    tree_row("QWR_CONST_MAT_SWAP", "BBBBKIIIBK",
             "VolToday,MeanReversion,swap_years,Currency Array,Technique," CURVE_KIND ",CPA,years_to_mat,Credit Spread",
             bond_option_help),

    swap_row("QWR_DAYS_ACCRUED", "BBBI", "Date From,Date To,Type of Accrued"),
    swap_row("QWR_ACCRUED", "BBBIBBIBJI",
             "Date From,Date To,Type of Accrued,Int Rate,Nominal,Rounding Rule,Withholding Tax,equal coupon(1/0),cpa"),
    swap_row("QWR_DAY_OF_WEEK", "IB", "Date"),
    swap_row("QWR_DAY_NAME", "CB", "Date"),
    swap_row("QWR_DISPLAY_NUMBER", "CBI", "Number,Format"),
    swap_row("QWR_ISHOLIDAY", "IBIKKK", "Date,Holiday Rule," HOLS),
    swap_row("QWR_ADJUSTDATE", "BIIIIIKKK", "Year,Month,Day,Business Day Rule,Holiday Rule," HOLS),
    swap_row("QWR_JUMPDAYS", "BBIIIKKK", "Start Date,No of Days to jump,Business Day Rule,Holiday Rule," HOLS),
    swap_row("QWR_DAYS_BETWEEN", "JBBIIKKK", "Date From,Date To,Business Day Rule,Holiday Rule," HOLS),
    swap_row("QWR_JUMPCPNS", "BBIIIIKKK",
             "Start Date,No of Cpns to jump,Coupons p/a,Business Day Rule,Holiday Rule," HOLS),
    swap_row("QWR_CREATEDATES", "KBBBBIIIIKKKI",
             "Value Date,Effective Date,Maturity Date,First Coupon Date,Coupon Cycle,Coupons p/a,Business Day Rule,"
             "Holiday Rule," HOLS ",AddOnVD"),
    swap_row("QWR_CREATEALL", "KBBBBIIIIKKKIIBBIBJIBB",
             "Val Date,Eff Date,Mat Date,1st Cpn Date,Cpn Cycle,Cps p/a,Bus Day Rule,Hol Rule," HOLS
             ",AddOnVD,Accrued Type,Int Rate,Nominal,Rounding Rule,Withholding Tax,Equal Coupon(1/0),Principal Exch,"
             "Premium date,Premium",
             "Creates an array of dates and cash flows for a fixed leg of a swap"),
    swap_row("QWR_REVAL_SWAP_LEG", "BBBBBIIIIKKKIIBBIBIIBBKIIBBB",
             "Value Date,Eff Date,Mat Date,1st Cpn Date,Cpn Cycle,CPA,Day Rule,HolRule," HOLS
             ",AddOnVD,Acc Type,Cpn,Nominal,Rounding,Tax,Eq Cpn,Prin Exch,Prem Date,Premium,Curr,Technique,Curve,"
             "Mgn,Mult,Sprd",
             "Revalues one leg of swap (set Equal Coupon to -1 for Floating, 0 for fixed leg, 1 for equal coupon)"),
    swap_row("QWR_CONVERTDATE", "BBCIK", "SpotDate,Mat Description,Holiday Rule,Hols1"),
    swap_row("QWR_CONTCOMP", "BBBBBBB",
             "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"),
    swap_row("QWR_CALC_DF", "KKKII", DF_ARGS),
    swap_row("QWR_CALC_DF_SPREAD", "KKKIIB", DF_ARGS ",Spread"),
    swap_row("QWR_CALC_FRA", QUERY_TYPE, BASIS_QUERY_ARGS,
             "Calculates a FRA rate (up to 1 year).   This returns the same value as function QWR_CALC_DEPOSIT.  "
             "Over 1 year, use QWR_CALC_SWAP or QWR_SWAP_EXACT."),
    // The deposit rate is the FRA rate: its procedure is registered under
    // the same worksheet name.
    row(swap_category, "QWR_CALC_DEPOSIT", QUERY_TYPE, "QWR_CALC_FRA", BASIS_QUERY_ARGS,
        "Calculates a deposit rate (up to 1 year).   This returns the same value as function QWR_CALC_FRA.  "
        "Over 1 year, use QWR_CALC_SWAP or QWR_SWAP_EXACT."),
    swap_row("QWR_CALC_FTR", QUERY_TYPE, BASIS_QUERY_ARGS),
    swap_row("QWR_CALC_ZERO", QUERY_TYPE, FREQ_QUERY_ARGS),
    swap_row("QWR_CALC_SWAP", QUERY_TYPE, FREQ_QUERY_ARGS, "See also QWR_SWAP_EXACT."),
    swap_row("QWR_CALC_SWAP_SL", QUERY_TYPE, FREQ_QUERY_ARGS, "For Short Last period swaps.  See also QWR_SWAP_EXACT."),
    swap_row("QWR_SWAP_EXACT", EXACT_TYPE, EXACT_ARGS),
    swap_row("QWR_BLEND", "KKKKKKKII", "Depos,FTRs,FRAs,Bills,Swaps,Blend,Technique,Curve"),
    swap_row("QWR_CREATE_ZERO", "KKBBBIKJ", CASH_CURVE_ARGS ",input shift,Storage",
             "Creates a zero-curve array from either deposits, futures, FRAs or Bills."),
    swap_row("QWR_CREATE_SWAPZERO", "KKKKKKKIIIKKJ", SWAP_CURVE_ARGS ",swap shift,Storage",
             "Creates the final blended zero-curve array for a currency from the swap and cash curves."),
    swap_row("QWR_CALC_CAPCOLFLR", "KBBIIBIBBBKIIB",
             "Days From,Days To,Freq p/a,Business Day Rule,Volatility,Type(0C/1F/2CL),Lower Bound,Upper Bound,"
             "Day Basis,Currency Array,Technique," CURVE_KIND ",MeanRev"),
    swap_row("QWR_ANNUITY", QUERY_TYPE, FREQ_QUERY_ARGS, annuity_help),
    swap_row("QWR_ANNUITY_SL", QUERY_TYPE, FREQ_QUERY_ARGS, annuity_help),
    swap_row("QWR_ANNUITY_EXACT", EXACT_TYPE "B", EXACT_ARGS ",Spread",
             "Present value an annuity of a 1% coupon with a nominal of 100"),
    swap_row("QWR_CALC_MARGIN", EXACT_TYPE "BB", EXACT_ARGS ",Spread,Fwd Reval"),
    swap_row("QWR_REVAL_FRA", "BBBBKIIBBI",
             "Days From,Days To,Day Basis,Currency Array,Technique," CURVE_KIND ",Traded Rate,Nominal,FRA Type",
             "Revalues a FRA trade. If FRA Type = 0 it discounts from end, else if Type = 1 it discounts from start"),
    swap_row("QWR_REVAL_IRG", "BBBBKIIBBIIBB", IRG_HEAD ",Nominal," IRG_TAIL, "Revalues an IRG trade."),
    swap_row("QWR_CALC_IRG", "KBBBKIIBIIBB", IRG_HEAD "," IRG_TAIL,
             "Calculates an IRG price and sensitivities (price as annualised percentage)."),
    swap_row("QWR_RATEVOL", "BBBBBIBKII",
             "VolToday,MeanReversion,OptionTerm,UnderlyingTerm,Model,Parameter,Currency Array,Technique," CURVE_KIND,
             "Calculates the volatility of a forward interest rate for option analysis."),
};

#undef HOLS
#undef INTERFACE
#undef CURVE_KIND
#undef CASH_CURVE_ARGS
#undef SWAP_CURVE_ARGS
#undef DF_ARGS
#undef BASIS_QUERY_ARGS
#undef FREQ_QUERY_ARGS
#undef EXACT_ARGS
#undef BOND_ARGS
#undef IRG_HEAD
#undef IRG_TAIL
#undef QUERY_TYPE
#undef EXACT_TYPE

// The version number is written in two of these strings, so a new version has to change both. The
// table below takes the address of this object, which therefore has to be declared before it and
// live as long as the add-in.
constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOSWAP version 8 attached", " QELT KEDOSWAP",
                             "      KEDOSWAP - Zentrik Swap Add-in", "QELT - Zentrik Swap Add-in (ver 8)    ");

// The row count comes from the array itself, so adding a row needs no other change. This works
// only while rows is a true array in this scope; on a pointer the division would give a wrong
// count.
constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

// Stands outside the unnamed namespace because whatever is defined inside one has internal linkage
// and could not be reached from outside. The table can stay inside, as it is named in the same
// source file.
KEDO_ADDIN_ENTRY_POINTS(table)
