// KEDOCONV's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

constexpr const char* category = " qelt Zentrik Convertibles";

// The procedure name fills both the first and the third field, so a single string serves for both
// and they cannot drift apart.
constexpr RegistrationRow row(const char* procedure, const char* type_text, const char* argument_text,
                              const char* function_help) {
    return RegistrationRow{procedure, type_text, procedure, argument_text, "1",
                           category,  "",        "",        function_help, {"", "", "", "", "", ""}};
}

constexpr RegistrationRow rows[] = {
    row("QVR_CONVERTIBLE_OPTION", "KCBBBIKKIIIKBBIKBKKBBBBKBKK",
        "ReturnReq,ValueDate,YldVol,MeanRev,steps,Call_Put_array,TrsYield/Curr,Tech,Curve(1=df/2=Yd),CPA,Cpn,"
        "Mat_Date,redem_px,Accrued_Type,Credit Spread,SharePx,ConvSch,ShareVol,Div,FX,FXVol,FXCorr,BondCorr,"
        "call_notice,PVDivs,DTimes",
        "Calculates the price and sensitivities of a convertible bond. Returns an Array"),
    row("QVR_IMPLIEDVOL", "BBBBIKKIIIKBBIKBKBBBBBKBKKBB",
        "ValDate,YldVol,MeanRev,steps,Call_Puts,TrsYield/Curr,Tech,Curve(1=df/2=Yd),CPA,Cpn,Mat_Date,redem_px,"
        "Acc_Type,Credit Spread,SharePx,ConvSch,ConvertiblePx,Div,FX,FXVol,FXCorr,BondCorr,call_notice,PVDivs,"
        "DTimes,VolTol,VolGuess",
        "Calculates the share implied volatility for a convertible bond, starting form the clean price of the "
        "convertible"),
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(sizeof rows / sizeof rows[0] == 2, "KEDOCONV registers 2 rows");

constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOCONV version 8h attached", " QELT KEDOCONV",
                             "  KEDOCONV - Zentrik Convertibles Add-in", "QELT - Zentrik Convertibles Add-in (ver 8) ");

constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

KEDO_ADDIN_ENTRY_POINTS(table)
