// The rate and number utility exports of KEDOOPT as a caller declares them.
#pragma once

#include <cstdint>

extern "C" {
// Declares scalar helpers for rates, rounding and forward volatility, which need no array type.
double QPR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value, double mmkt_day_basis,
                    double mmkt_rate, double cont_day_basis);
const char* QPR_DISPLAY_NUMBER(double number, int16_t format);
double QPR_MROUND(double number, double nearest_fraction);
double QPR_FRACT_TO_DEC(double number, double fraction);
double QPR_FWD_VOL(double time1, double vol1, double time2, double vol2);
// This and the next two take two of cash level, future level and dividend yield, and are named for
// the third.
double QPR_IMPLY_DIVRATE(double interest_rate, double years_to_future, double cash_level, double future_level);
double QPR_IMPLY_FUTURE(double interest_rate, double years_to_future, double cash_level, double dividend_yield);
double QPR_IMPLY_CASH(double interest_rate, double years_to_future, double future_level, double dividend_yield);
}
