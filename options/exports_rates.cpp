// Worksheet functions of the options add-in for rate and number utilities.
// Each is a thin face over the shared routine; the routines are plain
// arithmetic and cannot throw.
#include <cstdint>

#include "frame/rate_utils.h"
#include "frame/utility_exports.h"
#include "options/option_state.h"

namespace fr = kedo::frame;

extern "C" {

KEDO_API double QPR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value,
                             double mmkt_day_basis, double mmkt_rate, double cont_day_basis) {
    return fr::contcomp(days_to_spot, days_to_maturity, days_to_value, mmkt_day_basis, mmkt_rate,
                        cont_day_basis);
}

// The text lives in the add-in's buffer and is overwritten by the next call.
KEDO_API const char* QPR_DISPLAY_NUMBER(double number, int16_t format) {
    auto& text = kedo::options::options_state().display_text;
    return fr::display_number(number, format, text, sizeof text);
}

KEDO_API double QPR_MROUND(double number, double nearest_fraction) {
    return fr::mround(number, nearest_fraction);
}

KEDO_API double QPR_FRACT_TO_DEC(double number, double fraction) { return fr::fract_to_dec(number, fraction); }

KEDO_API double QPR_FWD_VOL(double time1, double vol1, double time2, double vol2) {
    return fr::fwd_vol(time1, vol1, time2, vol2);
}

KEDO_API double QPR_IMPLY_DIVRATE(double interest_rate, double years_to_future, double cash_level,
                                  double future_level) {
    return fr::imply_divrate(interest_rate, years_to_future, cash_level, future_level);
}

KEDO_API double QPR_IMPLY_FUTURE(double interest_rate, double years_to_future, double cash_level,
                                 double dividend_yield) {
    return fr::imply_future(interest_rate, years_to_future, cash_level, dividend_yield);
}

KEDO_API double QPR_IMPLY_CASH(double interest_rate, double years_to_future, double future_level,
                               double dividend_yield) {
    return fr::imply_cash(interest_rate, years_to_future, future_level, dividend_yield);
}

}  // extern "C"
