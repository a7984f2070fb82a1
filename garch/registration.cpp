// KEDGARCH's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

// Shared by all the rows, so Excel lists the functions under one heading.
constexpr const char* category = " qelt Zentrik Garch Add-in";

// Fills the columns that are the same for each function. The procedure name is passed twice, so
// the exported name and the name typed in a cell are identical.
constexpr RegistrationRow row(const char* procedure, const char* type_text, const char* argument_text,
                              const char* function_help) {
    return RegistrationRow{procedure,     type_text, procedure, argument_text, "1", category, "", "",
                           function_help, {"", "", "", "", "", ""}};
}

// In each type text the first letter is the result and the others are the arguments in order, so
// it has one letter more than there are comma-separated argument names. KJJ, for instance, is an
// array result from two 32-bit integers, matching normal_random_result. Excel passes arguments by
// these letters, so a change to a function's signature must be made here too.
constexpr RegistrationRow rows[] = {
    row("QHR_CLOSE_TO_RETURN", "KK", "Closing Prices", ""),
    row("QHR_ESTIMATOR", "KKJBBBBK",
        "Closing prices, model, interest rate, Closes per year, v0 (initial vol), z0 (init residual), Initial Guess",
        "Calculates Garch estimates"),
    row("QHR_RES_VOL", "KKBKBBI",
        "Closing prices, interest rate, estimator, v0 (initial vol), z0 (init residual), ResultReq",
        "Calculates residuals and volatilities from previous closes "),
    row("QHR_CALC_PRICE", "KKBBKBBIIKJJKKIJBBBB",
        "Int Rate, Und Inst Px, strike, Vol or Garch Params, Expiry Date, Div Rate, class, model, exotic array, "
        "steps, simulations, Div Array, Div Date Array, Div Type, Int Convent, Today's Date, Spot Date, "
        "Value Date, Trading Hours",
        ""),
    row("QHR_VOL", "BKBB", "Estimator, Time 1, Time 2",
        "Estimates future volatility between two days.  If both days are te same, returns a long term volatility"),
    row("QHR_NORMALITY_TEST", "KK", "Random Variables",
        "Calculates the probability that an array of random variables follow a normal distribution"),
    row("QHR_NORMAL_RANDOM", "KJJ", "No. of Variables, Seed",
        "Generates an array of random variables which follow a normal distribution with a mean of 1 and a "
        "Standard Deviation of 1."),
    row("QHR_SIMULATOR", "KKBKBBIJBBJJKKIJBBBB",
        "Int Rate, Und Inst Px, Vol or Garch Params, Expiry Date, Div Rate, model, seed, Window Start, "
        "Windows End, steps, simulations, Div Array, Div Date Array, Div Type, Int Convent, Today's Date, "
        "Spot Date, Value Date, Trading Hours",
        ""),
};

// Has static storage, which the table needs to hold its address in a constant expression.
constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOGARCH version 8d attached", " QELT KEDOGARCH",
                             " KEDOGARCH - Zentrik Garch Add-in", "QELT - Zentrik Garch Add-in");

// The row count is computed from the array, currently 8, so an added row is registered without a
// change here.
constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

// Stands outside the unnamed namespace, where names would have internal linkage, yet can still
// refer to table.
KEDO_ADDIN_ENTRY_POINTS(table)
