/*
 * Turns worksheet arguments into the engine's inputs. In a call with dates, times are counted in
 * years from today; otherwise the values are taken as years already. A rate curve failure returns
 * its code at once, before volatility and dividends are filled, so `out` is complete only on
 * code_ok.
 */
#include "garch/worksheet_arguments.h"

#include <algorithm>
#include <cmath>

#include "garch/estimator_column.h"

namespace kedo::garch {

Vector volatility_column(const NumArray* argument) {
    if (is_empty(argument)) return Vector();
    if (argument->rows == 1 || argument->columns == 1) {
        Vector v(argument->values, element_count(argument));
        remove_inserted_zero_row(v);
        return v;
    }
    return estimator_column(argument);
}

int prepare_shared(const WorksheetArguments& in, EngineArguments& out) {
    const bool dates = in_dates(in.today);
    double spot_time, value_time, fraction;
    if (dates) {
        const double days = in.expiry - in.today;
        // Above 1, trading_hours is the length of a trading day, and the expiry's part of a day is
        // measured against it: 30.25 days and 8 hours give 1 - 0.25 * 24 / 8 = 0.25.
        fraction = in.trading_hours > 1.0 ? 1.0 - (days - std::floor(days)) * 24.0 / in.trading_hours : in.trading_hours;
        out.expiry = years_from(in.expiry, in.today);
        spot_time = years_from(in.spot_date, in.today);
        value_time = years_from(in.value_date, in.today);
    } else {
        fraction = in.trading_hours;
        out.expiry = in.expiry;
        spot_time = in.spot_date;
        value_time = in.value_date;
    }
    if (fraction >= 1.0) fraction = 0.99999999;
    // The negated test also turns NaN into 0.
    if (!(fraction >= 0.0)) fraction = 0.0;
    out.first_fraction = fraction;
    out.spot = in.spot;
    out.div_rate = in.div_rate;

    const double T = out.expiry;
    if (const int c = read_rate_curve(in.rate, in.convention, std::max(spot_time, 0.0), std::max(value_time, T), T,
                                      out.curve))
        return c;
    out.volatility = volatility_column(in.volatility);

    out.div_type = in.div_type == 0 ? 3 : in.div_type;
    const std::size_t amounts = element_count(in.div_amounts), times = element_count(in.div_dates);
    // Unequal lengths are flagged, and only the leading pairs are read.
    out.dividends_unpaired = amounts != times;
    out.dividends.clear();
    for (std::size_t i = 0; i < std::min(amounts, times); ++i) {
        const double t = in.div_dates->values[i];
        out.dividends.push_back(Dividend{dates ? years_from(t, in.today) : t, in.div_amounts->values[i]});
    }
    return code_ok;
}

}  // namespace kedo::garch
