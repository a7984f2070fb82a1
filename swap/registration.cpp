// KEDOSWAP's registration table and texts.
#include "frame/registration.h"

namespace {

using kedo::frame::AddinTable;
using kedo::frame::AddinTexts;
using kedo::frame::RegistrationRow;

constexpr const char* compatibility_category = " QELT - compatibility calls";
constexpr const char* swap_category = " qelt Zentrik Swap Add-in";

constexpr RegistrationRow row(const char* category, const char* procedure, const char* type_text,
                              const char* function_text, const char* argument_text, const char* function_help = "") {
    return RegistrationRow{procedure, type_text, function_text, argument_text,           "1", category,
                           "",        "",        function_help, {"", "", "", "", "", ""}};
}

constexpr RegistrationRow compatibility_row(const char* name, const char* type_text, const char* argument_text) {
    return row(compatibility_category, name, type_text, name, argument_text);
}

constexpr RegistrationRow swap_row(const char* name, const char* type_text, const char* argument_text,
                                   const char* function_help = "") {
    return row(swap_category, name, type_text, name, argument_text, function_help);
}

// Argument texts shared by several rows.
#define HOLS "Hols1,Hols2,Hols3"
#define INTERFACE "Curr.XLS!interface"

// Rows of the curve, revaluation, cap and tree functions take their places
// in this order as those functions are added.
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
    swap_row("QWR_CONVERTDATE", "BBCIK", "SpotDate,Mat Description,Holiday Rule,Hols1"),
    swap_row("QWR_CONTCOMP", "BBBBBBB",
             "Days To Spot,Days To Maturity,Days To Value,MMKT Day Basis,MMKT Rate,Cont Day Basis"),
};

#undef HOLS
#undef INTERFACE

constexpr AddinTexts texts =
    kedo::frame::addin_texts(" QELT KEDOSWAP version 8 attached", " QELT KEDOSWAP",
                             "      KEDOSWAP - Zentrik Swap Add-in", "QELT - Zentrik Swap Add-in (ver 8)    ");

constexpr AddinTable table = {rows, sizeof rows / sizeof rows[0], &texts};

}  // namespace

KEDO_ADDIN_ENTRY_POINTS(table)
