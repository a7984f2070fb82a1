// Worksheet functions of the implied volatility and implied strike searches
// and of their default tolerance. No exception leaves this file.
#include <cstdint>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/utility_exports.h"
#include "options/dated.h"
#include "options/implied.h"

using kedo::ERROR_VALUE;
using kedo::NumArray;
using kedo::ScalarArray;
namespace opt = kedo::options;

namespace {

// Wraps the bodies of the exports here so that a thrown exception reaches the cell as ERROR_VALUE.
// Work that may throw, including the building of the 1 x 1 curves, has to happen inside f to be
// covered.
template <typename F>
double guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return ERROR_VALUE;
    }
}

// Copies seventeen positional arguments one for one into the struct, so dated and scalar calls
// reach the searches in the same form. It neither validates nor converts. Arrays are passed by
// pointer and must stay alive while the struct is in use.
opt::DatedArguments x_arguments(const NumArray* rate, double spot, double strike, const NumArray* vol,
                                double expiry, const NumArray* div_rate, int16_t option_class, int16_t model,
                                const NumArray* div_amounts, const NumArray* div_dates,
                                const NumArray* principal, int32_t basis, int32_t steps, int32_t div_type,
                                double today, double spot_date, double value_date) {
    // Every field is overwritten below, so the member defaults do not show through. A field added
    // to DatedArguments keeps its default until it is assigned here too.
    opt::DatedArguments a;
    a.rate = rate;
    a.spot = spot;
    a.strike = strike;
    a.vol = vol;
    a.expiry = expiry;
    a.div_rate = div_rate;
    a.option_class = option_class;
    a.model = model;
    a.div_amounts = div_amounts;
    a.div_dates = div_dates;
    a.principal = principal;
    a.basis = basis;
    a.steps = steps;
    a.div_type = div_type;
    a.today = today;
    a.spot_date = spot_date;
    a.value_date = value_date;
    return a;
}

// The D and simple faces: scalars as 1 x 1 curves, times in years, no
// principal, basis 0, default steps, dividend type 0, dates 0.
double scalar_implied_vol(double rate, double spot, double strike, double price, double time, double div_rate,
                          int16_t option_class, int16_t model, const NumArray* div_amounts,
                          const NumArray* div_times, double tolerance) noexcept {
    return guarded([&] {
        const ScalarArray r(rate), dr(div_rate);
        // The trailing constants are, in order: principal null, basis 0, steps 0, dividend type 0,
        // then today, spot date and value date 0.0. With today at 0.0, prepare_inputs treats the
        // times as years, so a time of 0.25 is a quarter of a year.
        const opt::DatedArguments a = x_arguments(r.get(), spot, strike, nullptr, time, dr.get(), option_class,
                                                  model, div_amounts, div_times, nullptr, 0, 0, 0, 0.0, 0.0, 0.0);
        return opt::implied_volatility(a, price, tolerance);
    });
}

double scalar_implied_strike(double rate, double spot, double price, double vol, double time, double div_rate,
                             int16_t option_class, int16_t model, const NumArray* div_amounts,
                             const NumArray* div_times, double tolerance) noexcept {
    return guarded([&] {
        // Three curves are needed, one more than in scalar_implied_vol, because vol is known here.
        // They must outlive a, which points to them.
        const ScalarArray r(rate), v(vol), dr(div_rate);
        // 0.0 is a filler for the strike being sought; the target price travels separately to
        // implied_strike.
        const opt::DatedArguments a = x_arguments(r.get(), spot, 0.0, v.get(), time, dr.get(), option_class, model,
                                                  div_amounts, div_times, nullptr, 0, 0, 0, 0.0, 0.0, 0.0);
        return opt::implied_strike(a, price, tolerance);
    });
}

}  // namespace

// price is the fourth argument, in the place of vol. There is no vol argument, as that is the
// result.
extern "C" KEDO_API double QPR_XIMPLIEDVOL(const NumArray* rate, double spot, double strike, double price,
                                           double expiry, const NumArray* div_rate, int16_t option_class,
                                           int16_t model, const NumArray* div_amounts, const NumArray* div_dates,
                                           const NumArray* principal, int32_t basis, int32_t steps,
                                           int32_t div_type, double today, double spot_date, double value_date,
                                           double tolerance) {
    return guarded([&] {
        // Dates are stored as the worksheet gave them. Whether they count as dates or years
        // depends on today: prepare_inputs converts when it is above 300.
        const opt::DatedArguments a = x_arguments(rate, spot, strike, nullptr, expiry, div_rate, option_class, model,
                                                  div_amounts, div_dates, principal, basis, steps, div_type, today,
                                                  spot_date, value_date);
        return opt::implied_volatility(a, price, tolerance);
    });
}

// price comes third and vol fourth, so this list cannot be filled in the order of QPR_XIMPLIEDVOL,
// which has strike third and price fourth.
extern "C" KEDO_API double QPR_XIMPLIED_STRIKE(const NumArray* rate, double spot, double price, const NumArray* vol,
                                               double expiry, const NumArray* div_rate, int16_t option_class,
                                               int16_t model, const NumArray* div_amounts,
                                               const NumArray* div_dates, const NumArray* principal, int32_t basis,
                                               int32_t steps, int32_t div_type, double today, double spot_date,
                                               double value_date, double tolerance) {
    return guarded([&] {
        const opt::DatedArguments a = x_arguments(rate, spot, 0.0, vol, expiry, div_rate, option_class, model,
                                                  div_amounts, div_dates, principal, basis, steps, div_type, today,
                                                  spot_date, value_date);
        // tolerance goes on unchanged; a 0 is not turned into the default at this level.
        return opt::implied_strike(a, price, tolerance);
    });
}

// Scalar rates with dividend arrays whose times are in years, counted from 0. The dated arguments
// (principal, basis, steps, dividend type and the three dates) cannot be set from here.
extern "C" KEDO_API double QPR_DIMPLIEDVOL(double rate, double spot, double strike, double price, double time,
                                           double div_rate, int16_t option_class, int16_t model,
                                           const NumArray* div_amounts, const NumArray* div_times,
                                           double tolerance) {
    return scalar_implied_vol(rate, spot, strike, price, time, div_rate, option_class, model, div_amounts,
                              div_times, tolerance);
}

// Passes null for both dividend arrays, so a dividend can enter through div_rate alone.
extern "C" KEDO_API double QPR_IMPLIEDVOL(double rate, double spot, double strike, double price, double time,
                                          double div_rate, int16_t option_class, int16_t model, double tolerance) {
    return scalar_implied_vol(rate, spot, strike, price, time, div_rate, option_class, model, nullptr, nullptr,
                              tolerance);
}

// vol is a plain number here and becomes a 1 x 1 curve in scalar_implied_strike, whereas
// QPR_XIMPLIED_STRIKE takes a caller-supplied array.
extern "C" KEDO_API double QPR_DIMPLIED_STRIKE(double rate, double spot, double price, double vol, double time,
                                               double div_rate, int16_t option_class, int16_t model,
                                               const NumArray* div_amounts, const NumArray* div_times,
                                               double tolerance) {
    return scalar_implied_strike(rate, spot, price, vol, time, div_rate, option_class, model, div_amounts,
                                 div_times, tolerance);
}

// The shortest strike search: nine scalars, with the two dividend arrays passed as null.
extern "C" KEDO_API double QPR_IMPLIED_STRIKE(double rate, double spot, double price, double vol, double time,
                                              double div_rate, int16_t option_class, int16_t model,
                                              double tolerance) {
    return scalar_implied_strike(rate, spot, price, vol, time, div_rate, option_class, model, nullptr, nullptr,
                                 tolerance);
}

// The setting call is guarded like the searches, so a failure shows as ERROR_VALUE. percent is
// passed on as given, with no division by 100 here.
extern "C" KEDO_API double QPR_VOL_TOL(double percent) {
    return guarded([&] { return opt::vol_tolerance_setting(percent); });
}
