// KEDOEXOT's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

constexpr const char* category = " qelt Zentrik Exotics Add-in";

constexpr RegistrationRow row(const char* procedure, const char* type_text, const char* function_text,
                              const char* argument_text) {
    return RegistrationRow{procedure, type_text, function_text, argument_text, "1", category,
                           "",        "",        "",            {"", "", "", "", "", ""}};
}

#define CALC_ALL_ARGS                                                                                      \
    "interest rate,underlying inst price,strike,vol,Expiry Date,Div Rate,class,model,exotic array,steps," \
    "simulations,dividend array,dividend Dates,Dividend Type,Interest Basis,Today's Date,Spot Date,Value Date"
#define CALC_ALL_TYPE "KBBBBBBIIKJJKKJJBBB"
#define SINGLE_ARGS                                                                                  \
    "interest rate,underlying inst price,strike,vol,time,Div Rate,class,model,exotic array,steps," \
    "simulations,dividend array,dividend time (years)"
#define SINGLE_TYPE "BBBBBBBIIKJJKK"

constexpr RegistrationRow rows[] = {
    row("QXR_CALC_ALL", CALC_ALL_TYPE, "QXR_PRICE", CALC_ALL_ARGS),
    row("QXR_CALC_ALL", CALC_ALL_TYPE, "QXR_CALC_ALL", CALC_ALL_ARGS),
    row("QXR_CALC_PRICE", SINGLE_TYPE, "QXR_CALC_PRICE", SINGLE_ARGS),
    row("QXR_CALC_DELTA", SINGLE_TYPE, "QXR_CALC_DELTA", SINGLE_ARGS),
    row("QXR_CALC_GAMMA", SINGLE_TYPE, "QXR_CALC_GAMMA", SINGLE_ARGS),
    row("QXR_CALC_RHO", SINGLE_TYPE, "QXR_CALC_RHO", SINGLE_ARGS),
    row("QXR_CALC_THETA", SINGLE_TYPE, "QXR_CALC_THETA", SINGLE_ARGS),
    row("QXR_CALC_THETA2", SINGLE_TYPE, "QXR_CALC_THETA2", SINGLE_ARGS),
    row("QXR_CALC_KAPPA", SINGLE_TYPE, "QXR_CALC_KAPPA", SINGLE_ARGS),
    row("QXR_CALC_KAPPA", SINGLE_TYPE, "QXR_CALC_VEGA", SINGLE_ARGS),
    row("QXR_CALC_FUGIT", SINGLE_TYPE, "QXR_CALC_FUGIT", SINGLE_ARGS),
    row("QXR_CONTCOMP", "BBBBBBB", "QXR_CONTCOMP",
        "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"),
};

constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOEXOT version 8a attached", " QELT KEDOEXOT",
                             "     KEDOEXOT - Zentrik Exotics Add-in", "QELT - Zentrik Exotics Add-in (ver 8) ");

constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

KEDO_ADDIN_ENTRY_POINTS(table)
