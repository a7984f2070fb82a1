// Worksheet functions for the result arrays, the result selection and the
// warrant value. Each reads its arguments, calls the internal routine and
// returns; no exception leaves this file.
#include <cstdint>
#include <limits>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/utility_exports.h"
#include "options/dated.h"
#include "options/result_array.h"

using kedo::ERROR_VALUE;
using kedo::NumArray;
using kedo::ScalarArray;
namespace opt = kedo::options;

namespace {

// Gathers the flat worksheet arguments into one DatedArguments, the form the internal routines
// take. The functions below reach it directly or through scalar_arguments. Neighbouring parameters
// often share a type, such as today, spot_date and value_date, so the compiler does not notice two
// swapped arguments; the order at each call must match this list.
opt::DatedArguments x_arguments(const NumArray* rate, double spot, double strike, const NumArray* vol,
                                double expiry, const NumArray* div_rate, int16_t option_class, int16_t model,
                                const NumArray* div_amounts, const NumArray* div_dates,
                                const NumArray* principal, int32_t basis, int32_t steps, int32_t div_type,
                                double today, double spot_date, double value_date) {
    // Fields are set by name, so the order in which DatedArguments declares them does not matter
    // here.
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

// The D and simple families pass scalars as 1 x 1 curves, times in years, no
// principal, basis 0, default steps, dividend type 0 and dates 0.
opt::DatedArguments scalar_arguments(const ScalarArray& rate, double spot, double strike, const ScalarArray& vol,
                                     double time, const ScalarArray& div_rate, int16_t option_class,
                                     int16_t model, const NumArray* div_amounts, const NumArray* div_times) {
    // The seven literals fill principal, basis, steps, div_type, today, spot_date and value_date,
    // in that order. The 0 for steps selects the configured default, which starts at 42.
    return x_arguments(rate.get(), spot, strike, vol.get(), time, div_rate.get(), option_class, model, div_amounts,
                       div_times, nullptr, 0, 0, 0, 0.0, 0.0, 0.0);
}

// Runs the array valuation behind a noexcept boundary, because its callers are C exports and an
// exception must not pass into the host.
NumArray* array_result(const opt::DatedArguments& args) noexcept {
    try {
        return opt::option_array(args);
    } catch (...) {
        // A default OptionResults holds ERROR_VALUE in all thirteen slots, so a throw from the
        // valuation gives a full set of errors and no half-finished figures. The caller's div_type
        // goes along because the registered array help ties its sign to a vertical or horizontal
        // result.
        return opt::write_results(opt::OptionResults{}, args.div_type);
    }
}

// Selection results: every failure is negative infinity, which the host shows
// as an error.
double single_result(int16_t return_type, const opt::DatedArguments& args) noexcept {
    double v = ERROR_VALUE;
    try {
        v = opt::option_single(return_type, args);
    } catch (...) {
        v = ERROR_VALUE;
    }
    // An ERROR_VALUE returned by option_single and one set in the catch block meet the same test
    // here, so both kinds of failure look alike on the sheet. Other values pass unchanged.
    return kedo::is_error(v) ? -std::numeric_limits<double>::infinity() : v;
}

}  // namespace

extern "C" KEDO_API NumArray* QPR_XARRAY(const NumArray* rate, double spot, double strike, const NumArray* vol,
                                         double expiry, const NumArray* div_rate, int16_t option_class,
                                         int16_t model, const NumArray* div_amounts, const NumArray* div_dates,
                                         const NumArray* principal, int32_t basis, int32_t steps,
                                         int32_t div_type, double today, double spot_date, double value_date) {
    return array_result(x_arguments(rate, spot, strike, vol, expiry, div_rate, option_class, model, div_amounts,
                                    div_dates, principal, basis, steps, div_type, today, spot_date, value_date));
}

extern "C" KEDO_API NumArray* QPR_DARRAY(double rate, double spot, double strike, double vol, double time,
                                         double div_rate, int16_t option_class, int16_t model,
                                         const NumArray* div_amounts, const NumArray* div_times) {
    // The wrappers are named locals so that the pointers taken from them by get() stay valid until
    // array_result returns.
    const ScalarArray r(rate), v(vol), dr(div_rate);
    return array_result(
        scalar_arguments(r, spot, strike, v, time, dr, option_class, model, div_amounts, div_times));
}

extern "C" KEDO_API NumArray* QPR_ARRAY(double rate, double spot, double strike, double vol, double time,
                                        double div_rate, int16_t option_class, int16_t model) {
    const ScalarArray r(rate), v(vol), dr(div_rate);
    // The two nulls stand for absent dividend amounts and times; a dividend yield still enters
    // through div_rate.
    return array_result(scalar_arguments(r, spot, strike, v, time, dr, option_class, model, nullptr, nullptr));
}

extern "C" KEDO_API double QPR_XSINGLE(int16_t return_type, const NumArray* rate, double spot, double strike,
                                       const NumArray* vol_or_price, double expiry, const NumArray* div_rate,
                                       int16_t option_class, int16_t model, const NumArray* div_amounts,
                                       const NumArray* div_dates, const NumArray* principal, int32_t basis,
                                       int32_t steps, int32_t div_type, double today, double spot_date,
                                       double value_date) {
    // return_type goes through unchanged. The registered help counts from 1 (1 = price, 2 =
    // delta), while Quantity starts at 0 for price, so the two numberings must not be mixed.
    return single_result(return_type,
                         x_arguments(rate, spot, strike, vol_or_price, expiry, div_rate, option_class, model,
                                     div_amounts, div_dates, principal, basis, steps, div_type, today, spot_date,
                                     value_date));
}

extern "C" KEDO_API double QPR_DSINGLE(int16_t return_type, double rate, double spot, double strike,
                                       double vol_or_price, double time, double div_rate, int16_t option_class,
                                       int16_t model, const NumArray* div_amounts, const NumArray* div_times) {
    // vol_or_price travels in the vol field whichever meaning return_type gives it; nothing here
    // tells the two apart.
    const ScalarArray r(rate), v(vol_or_price), dr(div_rate);
    return single_result(return_type,
                         scalar_arguments(r, spot, strike, v, time, dr, option_class, model, div_amounts, div_times));
}

extern "C" KEDO_API double QPR_SINGLE(int16_t return_type, double rate, double spot, double strike,
                                      double vol_or_price, double time, double div_rate, int16_t option_class,
                                      int16_t model) {
    const ScalarArray r(rate), v(vol_or_price), dr(div_rate);
    return single_result(return_type,
                         scalar_arguments(r, spot, strike, v, time, dr, option_class, model, nullptr, nullptr));
}

// Values the warrant as a call without principal, so the sheet passes neither a class nor a
// principal array. Failures come back as ERROR_VALUE itself, not as the negative infinity that
// single_result makes of them.
extern "C" KEDO_API double QPR_WARRANT_DILUTION(double warrants_issued, double shares_per_warrant,
                                                double shares_issued, const NumArray* rate, double spot,
                                                double strike, const NumArray* vol, double expiry,
                                                const NumArray* div_rate, int16_t model,
                                                const NumArray* div_amounts, const NumArray* div_dates,
                                                int32_t basis, int32_t steps, int32_t div_type, double today,
                                                double spot_date, double value_date) {
    try {
        // The 1 sits in the option_class place and equals CALL; the nullptr after div_dates is the
        // principal.
        const opt::DatedArguments args =
            x_arguments(rate, spot, strike, vol, expiry, div_rate, 1, model, div_amounts, div_dates, nullptr,
                        basis, steps, div_type, today, spot_date, value_date);
        return opt::warrant_dilution(warrants_issued, shares_per_warrant, shares_issued, args);
    } catch (...) {
        return ERROR_VALUE;
    }
}
