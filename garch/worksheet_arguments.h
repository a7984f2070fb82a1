// The argument preparation that QHR_SIMULATOR and QHR_CALC_PRICE share: dates
// or years, the first-step fraction, the rate curve, the volatility argument
// with the estimator's compatibility shift, and the dividends.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "garch/garch_request.h"

namespace kedo::garch {

struct WorksheetArguments {
    const NumArray* rate = nullptr;
    double spot = 0.0;
    const NumArray* volatility = nullptr;
    double expiry = 0.0;
    double div_rate = 0.0;
    const NumArray* div_amounts = nullptr;
    const NumArray* div_dates = nullptr;
    int div_type = 0;
    int32_t convention = 0;
    double today = 0.0;
    double spot_date = 0.0;
    double value_date = 0.0;
    double trading_hours = 0.0;
};

// True when the call is in dates (today's date above 300).
inline bool in_dates(double today) { return today > 300.0; }

// Years from today of a date argument.
inline double years_from(double date, double today) { return (date - today) / 365.0; }

// Fills the shared part of `out`: expiry in years, first-step fraction in
// [0, 0.99999999], curve (codes 19 and 21), volatility column, dividends in
// years (type 0 read as 3), spot and dividend rate. Returns 0 or the code.
int prepare_shared(const WorksheetArguments& in, EngineArguments& out);

// The volatility argument: all its elements when it is one row or one
// column, else its first column (an estimation result passed whole); an
// estimator column of code 1 with more than 7 elements loses the zero row
// the estimator inserts (elements 5, 6, 7 move to 4, 5, 6, element 7 becomes
// 0).
Vector volatility_column(const NumArray* argument);

}  // namespace kedo::garch
