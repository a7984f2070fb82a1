// KEDOOPT's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

// row() puts this text into each entry, so the whole table shares one category.
constexpr const char* category = " qelt Zentrik Options Add-in";

// Builds one table entry from the parts that differ between functions. procedure is the exported C
// name and function_text the name used on the sheet, so two sheet names can share one export. It
// must be constexpr because the rows array is.
constexpr RegistrationRow row(const char* procedure, const char* type_text, const char* function_text,
                              const char* argument_text, const char* function_help = "") {
    return RegistrationRow{procedure, type_text, function_text, argument_text,           "1", category,
                           "",        "",        function_help, {"", "", "", "", "", ""}};
}

// Argument texts of the families.
#define SIMPLE_ARGS "interest rate,underlying inst price,strike,vol,time,Div Rate,class,model"
// The argument texts are macros because neighbouring string literals join at compile time, which
// const char* constants would not do. Commas separate the names, so a name must not contain one.
// The two added names follow the order of div_amounts and div_times in QPR_DARRAY.
#define D_ARGS SIMPLE_ARGS ",dividend amount,dividend time (years)"
// The thirteen names from expiry to value date, shared by the dated functions whose leading names
// differ. The tail has no comma at either end, so the text before it must end with one and any
// text after it must begin with one.
#define X_TAIL                                                                                        \
    "Expiry Date,Div Rate,class,model,Div Array,Div Date Array,Principal Array,Interest Basis,steps," \
    "Dividend Type,Today's Date,Spot Date,Value Date"
// Four names and the tail make seventeen, one fewer than the letters of X_TYPE, which starts with
// the result.
#define X_ARGS "interest rate,underlying inst price,strike,vol," X_TAIL

// Type texts: result letter, then one letter per argument.
#define SIMPLE_TYPE "BBBBBBBII"
// SIMPLE_TYPE with KK added for the two dividend arrays; a change to the simple letters must be
// repeated here.
#define D_TYPE "BBBBBBBIIKK"
#define X_TYPE "BKBBKBKIIKKKJJJBBB"

// The names follow Quantity from slot 0 (price) to slot 8 (elasticity). The valuation reads the
// absolute value of the dividend type, which leaves the sign free to carry the layout.
constexpr const char* array_help =
    "Returns an array of : Price, Delta, Gamma, Rho, Theta, Theta2, Kappa, Fugit, Elasticity.  If 'Dividend "
    "Type' is negative, it returns a vertical array, else it returns a horizontal array";
constexpr const char* simple_array_help =
    "Returns an array of : Price, Delta, Gamma, Rho, Theta, Theta2, Kappa, Fugit, Elasticity.  If 'vertical "
    "Array' is -1, it returns a vertical array, else it returns a horizontal array";
// The codes count from 1, one above the matching Quantity value: 3 is gamma, which is slot 2.
constexpr const char* single_help =
    "Returns a chosen parameter for an option (e.g. 1 = price, 2 = delta, 3 = Gamma etc)";
constexpr const char* simple_single_help =
    "Returns a chosen parameter for an option (e.g. 1=price, 2=delta, 3=Gamma, 4=Rho, 5=Theta, 6=Theta2, "
    "7=Kappa, 8=Fugit, 9=Elast, 10=)";

// The type text, argument text and C signature of a function describe the same list and must
// change together. In QPR_XIMPLIEDVOL the option price is one number, so the fourth argument is B
// where X_TYPE has K for a volatility curve, and a last B carries the tolerance. Each family lists
// its kappa export twice, the second time under a vega name, so one routine answers to both.
constexpr RegistrationRow rows[] = {
    row("QPR_PRICE", SIMPLE_TYPE, "QPR_PRICE", SIMPLE_ARGS),
    row("QPR_DELTA", SIMPLE_TYPE, "QPR_DELTA", SIMPLE_ARGS),
    row("QPR_ELASTICITY", SIMPLE_TYPE, "QPR_ELASTICITY", SIMPLE_ARGS),
    row("QPR_GAMMA", SIMPLE_TYPE, "QPR_GAMMA", SIMPLE_ARGS),
    row("QPR_RHO", SIMPLE_TYPE, "QPR_RHO", SIMPLE_ARGS),
    row("QPR_PHI", SIMPLE_TYPE, "QPR_PHI", SIMPLE_ARGS),
    row("QPR_THETA", SIMPLE_TYPE, "QPR_THETA", SIMPLE_ARGS),
    row("QPR_THETA2", SIMPLE_TYPE, "QPR_THETA2", SIMPLE_ARGS),
    row("QPR_DELTA_DECAY", SIMPLE_TYPE, "QPR_DELTA_DECAY", SIMPLE_ARGS),
    row("QPR_DELTA_DECAY2", SIMPLE_TYPE, "QPR_DELTA_DECAY2", SIMPLE_ARGS),
    row("QPR_KAPPA", SIMPLE_TYPE, "QPR_KAPPA", SIMPLE_ARGS),
    row("QPR_KAPPA", SIMPLE_TYPE, "QPR_VEGA", SIMPLE_ARGS),
    row("QPR_FUGIT", SIMPLE_TYPE, "QPR_FUGIT", SIMPLE_ARGS),
    row("QPR_IMPLIEDVOL", "BBBBBBBIIB", "QPR_IMPLIEDVOL",
        "interest rate,underlying inst price,strike,option price,time,Div Rate,class,model,Vol Tolerance"),
    row("QPR_IMPLIED_STRIKE", "BBBBBBBIIB", "QPR_IMPLIED_STRIKE",
        "interest rate,underlying inst price,option price,vol,time,Div Rate,class,model,Vol Tolerance"),
    row("QPR_ARRAY", "KBBBBBBII", "QPR_ARRAY", SIMPLE_ARGS, simple_array_help),
    row("QPR_SINGLE", "BIBBBBBBII", "QPR_SINGLE",
        "Return Type,interest rate,underlying inst price,strike,Vol or Option price,time,Div Rate,class,model",
        simple_single_help),
    row("QPR_DPRICE", D_TYPE, "QPR_DPRICE", D_ARGS),
    row("QPR_DDELTA", D_TYPE, "QPR_DDELTA", D_ARGS),
    row("QPR_DELASTICITY", D_TYPE, "QPR_DELASTICITY", D_ARGS),
    row("QPR_DGAMMA", D_TYPE, "QPR_DGAMMA", D_ARGS),
    row("QPR_DRHO", D_TYPE, "QPR_DRHO", D_ARGS),
    row("QPR_DPHI", D_TYPE, "QPR_DPHI", D_ARGS),
    row("QPR_DTHETA", D_TYPE, "QPR_DTHETA", D_ARGS),
    row("QPR_DTHETA2", D_TYPE, "QPR_DTHETA2", D_ARGS),
    row("QPR_DDELTA_DECAY", D_TYPE, "QPR_DDELTA_DECAY", D_ARGS),
    row("QPR_DDELTA_DECAY2", D_TYPE, "QPR_DDELTA_DECAY2", D_ARGS),
    row("QPR_DKAPPA", D_TYPE, "QPR_DKAPPA", D_ARGS),
    row("QPR_DKAPPA", D_TYPE, "QPR_DVEGA", D_ARGS),
    row("QPR_DFUGIT", D_TYPE, "QPR_DFUGIT", D_ARGS),
    row("QPR_DIMPLIEDVOL", "BBBBBBBIIKKB", "QPR_DIMPLIEDVOL",
        "interest rate,underlying inst price,strike,option price,time,Div Rate,class,model,dividend amount,"
        "dividend time (years),Vol Tolerance"),
    row("QPR_DIMPLIED_STRIKE", "BBBBBBBIIKKB", "QPR_DIMPLIED_STRIKE",
        "interest rate,underlying inst price,option price,vol,time,Div Rate,class,model,dividend amount,"
        "dividend time (years),Vol Tolerance"),
    row("QPR_DARRAY", "KBBBBBBIIKK", "QPR_DARRAY", D_ARGS),
    row("QPR_DSINGLE", "BIBBBBBBIIKK", "QPR_DSINGLE",
        "Return Type,interest rate,underlying inst price,strike,Vol or Option price,time,Div Rate,class,model,"
        "dividend amount,dividend time (years)",
        single_help),
    row("QPR_XPRICE", X_TYPE, "QPR_XPRICE", X_ARGS),
    row("QPR_XDELTA", X_TYPE, "QPR_XDELTA", X_ARGS),
    row("QPR_XELASTICITY", X_TYPE, "QPR_XELASTICITY", X_ARGS),
    row("QPR_XGAMMA", X_TYPE, "QPR_XGAMMA", X_ARGS),
    row("QPR_XRHO", X_TYPE, "QPR_XRHO", X_ARGS),
    row("QPR_XPHI", X_TYPE, "QPR_XPHI", X_ARGS),
    row("QPR_XTHETA", X_TYPE, "QPR_XTHETA", X_ARGS),
    row("QPR_XTHETA2", X_TYPE, "QPR_XTHETA2", X_ARGS),
    row("QPR_XDELTA_DECAY", X_TYPE, "QPR_XDELTA_DECAY", X_ARGS),
    row("QPR_XDELTA_DECAY2", X_TYPE, "QPR_XDELTA_DECAY2", X_ARGS),
    row("QPR_XKAPPA", X_TYPE, "QPR_XKAPPA", X_ARGS),
    row("QPR_XKAPPA", X_TYPE, "QPR_XVEGA", X_ARGS),
    row("QPR_XFUGIT", X_TYPE, "QPR_XFUGIT", X_ARGS),
    row("QPR_XIMPLIEDVOL", "BKBBBBKIIKKKJJJBBBB", "QPR_XIMPLIEDVOL",
        "interest rate,underlying inst price,strike,option price," X_TAIL ",Vol Tolerance"),
    row("QPR_XIMPLIED_STRIKE", "BKBBKBKIIKKKJJJBBBB", "QPR_XIMPLIED_STRIKE",
        "interest rate,underlying inst price,option price,vol," X_TAIL ",Vol Tolerance"),
    row("QPR_XARRAY", "KKBBKBKIIKKKJJJBBB", "QPR_XARRAY", "interest rate,underlying inst price,strike,price," X_TAIL,
        array_help),
    row("QPR_XSINGLE", "BIKBBKBKIIKKKJJJBBB", "QPR_XSINGLE",
        "Return Type,interest rate,underlying inst price,strike,Vol or Option price," X_TAIL, single_help),
    row("QPR_WARRANT_DILUTION", "BBBBKBBKBKIKKJJJBBB", "QPR_WARRANT_DILUTION",
        "Warrants_issued,Shr_per_warr,Shares_issued,interest rate,underlying inst price,strike,vol,Expiry Date,"
        "Div Rate,model,Div Array,Div Date Array,Int Basis,steps,Div Type,Today's Date,Spot Date,Value Date"),
    row("QPR_SETOPTSTEP", "JJ", "QPR_SETOPTSTEP", "Binomial tree steps"),
    row("QPR_VOL_TOL", "BB", "QPR_VOL_TOL", "Tolerance %"),
    row("QPR_INTRINSIC_VALUE", "BBBI", "QPR_INTRINSIC_VALUE", "underlying inst price,strike,class"),
    row("QPR_NORMAL", "BB", "QPR_NORMAL", "Std deviation"),
    row("QPR_FWD_VOL", "BBBBB", "QPR_FWD_VOL", "Time1,Vol1,Time2,Vol2"),
    row("QPR_CONTCOMP", "BBBBBBB", "QPR_CONTCOMP",
        "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"),
    row("QPR_DISPLAY_NUMBER", "CBI", "QPR_DISPLAY_NUMBER", "Number,Format"),
    row("QPR_IMPLY_DIVRATE", "BBBBB", "QPR_IMPLY_DIVRATE", "Interest Rate,Years to Future,Cash Level,Future Level",
        "Implies an external force of discount (dividend rate) to equate the cash to the Future."),
    row("QPR_IMPLY_FUTURE", "BBBBB", "QPR_IMPLY_FUTURE", "Interest Rate,Years to Future,Cash Level,Dividend Yield",
        "Implies the future level from the interest rate, external force of discount (dividend rate) and "
        "Underlying (cash) level."),
    row("QPR_IMPLY_CASH", "BBBBB", "QPR_IMPLY_CASH", "Interest Rate,Years to Future,Future Level,Dividend Yield",
        "Implies the Undelying Cash level from the interest rate, external force of discount (dividend rate) and "
        "Future level."),
    row("QPR_MROUND", "BBB", "QPR_MROUND", "Number,Nearest Fraction",
        "Rounds a number to a nearest fraction (if Fraction is negative, it rounds down to Zero)."),
    row("QPR_FRACT_TO_DEC", "BBB", "QPR_FRACT_TO_DEC", "Number,Fraction",
        "Converts a number quoted in a fraction (e.g. 32nds) to Decimal.  E.g. 10.16 would be converted to 10.5 "
        "if Fraction equals 32."),
};
// Adding or removing a row stops the build until this count is changed too, so a row lost in an
// edit is noticed.
static_assert(sizeof rows / sizeof rows[0] == 64, "KEDOOPT registers 64 rows");

// At namespace scope texts has static storage, so its address is a constant and can be stored in
// the constexpr table.
constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOOPT version 8a attached", " QELT KEDOOPT",
                             "     KEDOOPT - Zentrik Options Add-in", "QELT - Zentrik Options Add-in (ver 8) ");

// The row count is computed from the array, so it follows any change to rows.
constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

// Stands in this source because table has internal linkage and cannot be named from another one.
KEDO_ADDIN_ENTRY_POINTS(table)
