// KEDOEXOT's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

constexpr const char* category = " qelt Zentrik Exotics Add-in";
constexpr const char* multi_asset_category = " qelt Zentrik MultiAsset M-C";

// Builds one table entry at compile time. The category follows the help text in the parameter
// list, so a row with its own category must pass a help text too, as QELT_MULTIASSET_MC does.
constexpr RegistrationRow row(const char* procedure, const char* type_text, const char* function_text,
                              const char* argument_text, const char* function_help = "",
                              const char* row_category = category) {
    // Filled by position, so the order must match the fields of RegistrationRow; the "1" and the
    // blank texts are the same for every row.
    return RegistrationRow{procedure, type_text, function_text, argument_text, "1", row_category,
                           "",        "",        function_help, {"", "", "", "", "", ""}};
}

#define CALC_ALL_ARGS                                                                                      \
    "interest rate,underlying inst price,strike,vol,Expiry Date,Div Rate,class,model,exotic array,steps," \
    "simulations,dividend array,dividend Dates,Dividend Type,Interest Basis,Today's Date,Spot Date,Value Date"
// The first letter stands for the result and each later one for an argument, in order: 19 letters
// here for the 18 names above. Letters and names must be changed together with the procedure's
// parameters, or the host passes arguments that the procedure does not expect.
#define CALC_ALL_TYPE "KBBBBBBIIKJJKKJJBBB"
#define SINGLE_ARGS                                                                                  \
    "interest rate,underlying inst price,strike,vol,time,Div Rate,class,model,exotic array,steps," \
    "simulations,dividend array,dividend time (years)"
// 14 letters for a result and 13 arguments: the longer list without dividend type, interest basis
// and the three dates, and with B instead of K in front, for a number instead of an array.
#define SINGLE_TYPE "BBBBBBBIIKJJKK"
#define STATISTIC_ARGS "Data array,Time interval (years),TimeSeries(1=Y 0=N)"

// One procedure may appear under two names: QXR_CALC_ALL is also QXR_PRICE and QXR_CALC_KAPPA is
// also QXR_CALC_VEGA, so a change to either procedure's signature must be made in both of its
// rows.
constexpr RegistrationRow rows[] = {
    row("QXR_CALC_ALL", CALC_ALL_TYPE, "QXR_PRICE", CALC_ALL_ARGS),
    row("QXR_CALC_ALL", CALC_ALL_TYPE, "QXR_CALC_ALL", CALC_ALL_ARGS),
    row("QXR_RAINBOW", "KBBBBBIBBBBIBJ", "QXR_RAINBOW",
        "int rate 1,inst px 1,vol 1,time,ext disc rate 1,model 1,int rate 2,inst px 2,vol 2,ext disc rate 2,model 2,"
        "correlation,steps"),
    row("QELT_MULTIASSET_MC", "KKKK", "QELT_MULTIASSET_MC", "Forward Prices,Var/Covar Table,Random Draws",
        "Calculates a simultion for multiple assets", multi_asset_category),
    row("QXR_CALC_PRICE", SINGLE_TYPE, "QXR_CALC_PRICE", SINGLE_ARGS),
    row("QXR_CALC_DELTA", SINGLE_TYPE, "QXR_CALC_DELTA", SINGLE_ARGS),
    row("QXR_CALC_GAMMA", SINGLE_TYPE, "QXR_CALC_GAMMA", SINGLE_ARGS),
    row("QXR_CALC_RHO", SINGLE_TYPE, "QXR_CALC_RHO", SINGLE_ARGS),
    row("QXR_CALC_THETA", SINGLE_TYPE, "QXR_CALC_THETA", SINGLE_ARGS),
    row("QXR_CALC_THETA2", SINGLE_TYPE, "QXR_CALC_THETA2", SINGLE_ARGS),
    row("QXR_CALC_KAPPA", SINGLE_TYPE, "QXR_CALC_KAPPA", SINGLE_ARGS),
    row("QXR_CALC_KAPPA", SINGLE_TYPE, "QXR_CALC_VEGA", SINGLE_ARGS),
    row("QXR_CALC_FUGIT", SINGLE_TYPE, "QXR_CALC_FUGIT", SINGLE_ARGS),
    row("QXR_CALC_VOL", "BKBI", "QXR_CALC_VOL", STATISTIC_ARGS),
    row("QXR_CALC_SKEW", "BKBI", "QXR_CALC_SKEW", STATISTIC_ARGS),
    row("QXR_CALC_KURTOSIS", "BKBI", "QXR_CALC_KURTOSIS", STATISTIC_ARGS),
    row("QXR_CONTCOMP", "BBBBBBB", "QXR_CONTCOMP",
        "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"),
    row("QXR_IMPLIEDVOL", "BBBBBBBIIKJJKKJJBBBB", "QXR_IMPLIEDVOL",
        "interest rate,underlying inst price,strike,Option Px,Expiry Date,Div Rate,class,model,exotic array,steps,"
        "simulations,Div array,Div Dates,Div Type,Interest Basis,Today's Date,Spot Date,Value Date,Vol Tol"),
    row("QXR_VOL_TOL", "BB", "QXR_VOL_TOL", "Tolerance %"),
    row("QXR_INITIALISE_COVAR", "JJ", "QXR_INITIALISE_COVAR", "Rows"),
    row("QXR_STORE_IN_COVAR", "JJJB", "QXR_STORE_IN_COVAR", "Row,Col,Value"),
    row("QXR_BUILD_ARRAY", "KBBBBBBBB", "QXR_BUILD_ARRAY",
        "Parameter1,Parameter2,Parameter3,Parameter4,Parameter5,Parameter6,Parameter7,Parameter8",
        "Returns an array containing the values Parameters 1-8.  This is very useful for building the Exotic Array "
        "when the cells are not adjacent."),
};

constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOEXOT version 8a attached", " QELT KEDOEXOT",
                             "     KEDOEXOT - Zentrik Exotics Add-in", "QELT - Zentrik Exotics Add-in (ver 8) ");

// The count is taken from the array, so a new row needs no other edit here.
constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

// Stands outside the unnamed namespace, because functions defined inside it would have internal
// linkage and the host could not find them by name.
KEDO_ADDIN_ENTRY_POINTS(table)
