// Worksheet functions of the options add-in. Each reads its arguments, calls
// the internal routine and returns; no exception leaves this file.
#include <cstdint>
#include <limits>

#include "kedo/kedoopt.h"

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/rate_utils.h"
#include "frame/utility_exports.h"
#include "options/closed_form.h"
#include "options/dated.h"
#include "options/greeks.h"
#include "options/implied.h"
#include "options/option_state.h"
#include "options/result_array.h"

using kedo::ERROR_VALUE;
using kedo::NumArray;
using kedo::ScalarArray;
namespace opt = kedo::options;

// Hands the shared utility exports the result storage kept in options_state(), under this add-in's
// QPR prefix.
KEDO_EXPORT_UTILITIES(QPR, opt::options_state().results)

namespace {

// Runs f inside the try block, so anything thrown while arguments are prepared or a value is
// computed, such as a failed allocation for the converted dividend times, comes back as
// ERROR_VALUE. A normal result still passes through finite_or_error. Being noexcept, it can be
// called directly from the C entry points.
template <typename F>
double guarded(F&& f) noexcept {
    try {
        return kedo::finite_or_error(f());
    } catch (...) {
        return ERROR_VALUE;
    }
}

double dated_quantity(opt::Quantity q, const opt::DatedArguments& args) noexcept {
    return guarded([&] {
        // Must stay alive until option_quantity returns: for dated input, prepared.in points at
        // the converted dividend times stored in prepared itself. A new object per call also meets
        // prepare_inputs' demand for a freshly constructed output.
        opt::PreparedInputs prepared;
        opt::prepare_inputs(args, prepared);
        return opt::option_quantity(prepared.in, q);
    });
}

// Packs the worksheet arguments into one record by field name. Rate, vol and div_rate share a
// type, as do the neighbouring doubles, so the compiler will not notice two swapped arguments;
// check the order at each call. The arrays are borrowed, not copied, and must outlive the record.
opt::DatedArguments x_arguments(const NumArray* rate, double spot, double strike, const NumArray* vol, double expiry,
                                const NumArray* div_rate, int16_t option_class, int16_t model,
                                const NumArray* div_amounts, const NumArray* div_dates, const NumArray* principal,
                                int32_t basis, int32_t steps, int32_t div_type, double today, double spot_date,
                                double value_date) {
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

// The D and simple families: scalars as 1 x 1 curves, times in years, no
// principal, basis 0, default steps, dividend type 0, dates 0. Kept out of
// line: its argument record would otherwise be built before the analytic
// path's test.
[[gnu::noinline]] double scalar_quantity(opt::Quantity q, double rate, double spot, double strike, double vol,
                                         double time, double div_rate, int16_t option_class, int16_t model,
                                         const NumArray* div_amounts, const NumArray* div_times) noexcept {
    // The 1 x 1 curves are locals of the lambda because the inputs hold only pointers to them.
    // They have to be declared before the valuation and last until it returns, and building them
    // here keeps their construction under the guard.
    return guarded([&] {
        const ScalarArray r(rate), v(vol), dr(div_rate);
        opt::OptionInputs in;
        opt::prepare_year_inputs(r.get(), spot, strike, v.get(), time, dr.get(), option_class, model, div_amounts,
                                 div_times, in);
        return opt::option_quantity(in, q);
    });
}

// The simple and D families: without dividends the analytic quantities come
// straight from the scalar arguments (pure arithmetic, nothing to guard);
// the rest takes the general path.
template <opt::Quantity Q>
double simple_quantity(double rate, double spot, double strike, double vol, double time, double div_rate,
                       int16_t option_class, int16_t model, const NumArray* div_amounts,
                       const NumArray* div_times) noexcept {
    // Both arrays must be null for the short path. If just one is given, the call goes on to the
    // general path, where option_quantity tests the schedule for a mismatch before valuing.
    if (!div_amounts && !div_times) {
        // ScalarOption expects class 2 already folded to a put, so it is done here. The general
        // path below receives the original class, since prepare_year_inputs does its own folding.
        const opt::ScalarOption o{rate, spot, strike, vol, time, div_rate, option_class == 2 ? opt::PUT : option_class,
                                  model};
        // Left unset on purpose: it is read only when scalar_closed_form_quantity returns true. On
        // false the quantity is worked out again by the general path, so a false return is not an
        // error.
        double value;
        if (opt::scalar_closed_form_quantity(o, Q, value)) return value;
    }
    return scalar_quantity(Q, rate, spot, strike, vol, time, div_rate, option_class, model, div_amounts, div_times);
}

// The dated arguments of the D and simple families: scalars as 1 x 1 curves,
// times in years, no principal, basis 0, default steps, dividend type 0 and
// dates 0.
opt::DatedArguments scalar_arguments(const NumArray* rate, double spot, double strike, const NumArray* vol, double time,
                                     const NumArray* div_rate, int16_t option_class, int16_t model,
                                     const NumArray* div_amounts, const NumArray* div_times) {
    // The zeros have meaning further on. Today 0 is below the date threshold, so prepare_inputs
    // takes time as years; steps 0 selects the default step count; and value date 0 is raised to
    // the expiry. With time 0.5 the result is expiry 0.5, spot time 0 and value time 0.5.
    return x_arguments(rate, spot, strike, vol, time, div_rate, option_class, model, div_amounts, div_times, nullptr, 0,
                       0, 0, 0.0, 0.0, 0.0);
}

// Shared by the D and simple implied volatility exports, which differ only in whether they pass
// dividend arrays. The vol pointer is null because volatility is the unknown, and the target price
// travels beside the record, not in it.
double scalar_implied_vol(double rate, double spot, double strike, double price, double time, double div_rate,
                          int16_t option_class, int16_t model, const NumArray* div_amounts, const NumArray* div_times,
                          double tolerance) noexcept {
    return guarded([&] {
        const ScalarArray r(rate), dr(div_rate);
        return opt::implied_volatility(scalar_arguments(r.get(), spot, strike, nullptr, time, dr.get(), option_class,
                                                        model, div_amounts, div_times),
                                       price, tolerance);
    });
}

// The strike counterpart of scalar_implied_vol. Here the volatility is known and gets its own 1 x
// 1 curve, while the strike field is filled with 0.0 because the strike is what is being solved
// for.
double scalar_implied_strike(double rate, double spot, double price, double vol, double time, double div_rate,
                             int16_t option_class, int16_t model, const NumArray* div_amounts,
                             const NumArray* div_times, double tolerance) noexcept {
    return guarded([&] {
        const ScalarArray r(rate), v(vol), dr(div_rate);
        return opt::implied_strike(
            scalar_arguments(r.get(), spot, 0.0, v.get(), time, dr.get(), option_class, model, div_amounts, div_times),
            price, tolerance);
    });
}

// Common end of the three array exports. The result is a pointer, so failure cannot be reported as
// ERROR_VALUE; the handler writes a default-constructed OptionResults instead, and the caller
// still receives an array.
NumArray* array_result(const opt::DatedArguments& args) noexcept {
    try {
        return opt::option_array(args);
    } catch (...) {
        // Uses the caller's div_type as given in the arguments, because prepare_inputs, which
        // removes the sign, works on its own copy and leaves args unchanged.
        return opt::write_results(opt::OptionResults{}, args.div_type);
    }
}

// Selection results: every failure is negative infinity, which the host shows
// as an error.
double single_result(int16_t return_type, const opt::DatedArguments& args) noexcept {
    // Starts as an error and is set to one again in the handler, so a thrown exception and a
    // returned ERROR_VALUE reach the same test below.
    double v = ERROR_VALUE;
    try {
        v = opt::option_single(return_type, args);
    } catch (...) {
        v = ERROR_VALUE;
    }
    // The translation is made once, at the very end, so that code further in can keep testing with
    // is_error. The other double exports here return ERROR_VALUE itself, so callers must not
    // expect the same failure value from both groups.
    return kedo::is_error(v) ? -std::numeric_limits<double>::infinity() : v;
}

}  // namespace

// Defines three exports for one quantity. The row for PRICE gives QPR_XPRICE with curves and
// dates, QPR_DPRICE with scalars and dividend arrays, and QPR_PRICE with scalars alone. The X form
// goes through dated_quantity; the other two share simple_quantity, where QUANTITY is a template
// argument and so must be a compile-time constant. A change to a parameter list here changes the
// exported signature for all the rows below.
#define KEDO_OPTION_FAMILY(SUFFIX, QUANTITY)                                                                        \
    extern "C" KEDO_API double QPR_X##SUFFIX(const NumArray* rate, double spot, double strike, const NumArray* vol, \
                                             double expiry, const NumArray* div_rate, int16_t option_class,         \
                                             int16_t model, const NumArray* div_amounts, const NumArray* div_dates, \
                                             const NumArray* principal, int32_t basis, int32_t steps,               \
                                             int32_t div_type, double today, double spot_date, double value_date) { \
        return dated_quantity(                                                                                      \
            QUANTITY, x_arguments(rate, spot, strike, vol, expiry, div_rate, option_class, model, div_amounts,      \
                                  div_dates, principal, basis, steps, div_type, today, spot_date, value_date));     \
    }                                                                                                               \
    extern "C" KEDO_API double QPR_D##SUFFIX(double rate, double spot, double strike, double vol, double time,      \
                                             double div_rate, int16_t option_class, int16_t model,                  \
                                             const NumArray* div_amounts, const NumArray* div_times) {              \
        return simple_quantity<QUANTITY>(rate, spot, strike, vol, time, div_rate, option_class, model, div_amounts, \
                                         div_times);                                                                \
    }                                                                                                               \
    extern "C" KEDO_API double QPR_##SUFFIX(double rate, double spot, double strike, double vol, double time,       \
                                            double div_rate, int16_t option_class, int16_t model) {                 \
        return simple_quantity<QUANTITY>(rate, spot, strike, vol, time, div_rate, option_class, model, nullptr,     \
                                         nullptr);                                                                  \
    }

// The first argument becomes part of the exported name, so renaming it breaks worksheets that call
// the function. The second selects the branch taken in option_quantity. A new quantity needs a row
// here and a case there.
KEDO_OPTION_FAMILY(PRICE, opt::Quantity::price)
KEDO_OPTION_FAMILY(DELTA, opt::Quantity::delta)
KEDO_OPTION_FAMILY(GAMMA, opt::Quantity::gamma)
KEDO_OPTION_FAMILY(RHO, opt::Quantity::rho)
KEDO_OPTION_FAMILY(PHI, opt::Quantity::phi)
KEDO_OPTION_FAMILY(THETA, opt::Quantity::theta)
KEDO_OPTION_FAMILY(THETA2, opt::Quantity::theta2)
KEDO_OPTION_FAMILY(KAPPA, opt::Quantity::kappa)
KEDO_OPTION_FAMILY(DELTA_DECAY, opt::Quantity::delta_decay)
KEDO_OPTION_FAMILY(DELTA_DECAY2, opt::Quantity::delta_decay2)
KEDO_OPTION_FAMILY(ELASTICITY, opt::Quantity::elasticity)
KEDO_OPTION_FAMILY(FUGIT, opt::Quantity::fugit)

extern "C" KEDO_API double QPR_NORMAL(double x) { return kedo::finite_or_error(opt::normal_cdf(x)); }

// Class 2 is not folded here: it gives the call payoff.
extern "C" KEDO_API double QPR_INTRINSIC_VALUE(double spot, double strike, int16_t option_class) {
    // Called without prepare_inputs, which is why the class arrives unfolded: spot 90 and strike
    // 100 give 10 for class 0 but 0 for class 2.
    return opt::intrinsic_value(spot, strike, option_class);
}

// Sets and reads the step count that the preparation routines use when a call gives none. The
// setting is shared by the whole add-in, so a change affects later valuations from any thread, but
// not inputs already prepared.
extern "C" KEDO_API int32_t QPR_SETOPTSTEP(int32_t steps) {
    opt::OptionsState& state = opt::options_state();
    // Zero is a query and leaves the setting alone. This fits the meaning of 0 in the steps
    // argument, where it asks for the default, so 0 is not stored through this call.
    if (steps != 0) state.default_steps.store(steps, std::memory_order_relaxed);
    // Read back instead of returning the argument, so that a query also gets the current value.
    // Relaxed order is enough because no other data is published along with this number; with
    // calls from several threads, the value may be one that another thread has just stored.
    return state.default_steps.load(std::memory_order_relaxed);
}

// Implied volatility, implied strike and their default tolerance.

extern "C" KEDO_API double QPR_XIMPLIEDVOL(const NumArray* rate, double spot, double strike, double price,
                                           double expiry, const NumArray* div_rate, int16_t option_class, int16_t model,
                                           const NumArray* div_amounts, const NumArray* div_dates,
                                           const NumArray* principal, int32_t basis, int32_t steps, int32_t div_type,
                                           double today, double spot_date, double value_date, double tolerance) {
    // The record is built inside the guard and gets a null vol, since volatility is the unknown.
    // The remaining arguments keep their meaning from the dated price function, so the same dates
    // and dividends can be used for both.
    return guarded([&] {
        const opt::DatedArguments a =
            x_arguments(rate, spot, strike, nullptr, expiry, div_rate, option_class, model, div_amounts, div_dates,
                        principal, basis, steps, div_type, today, spot_date, value_date);
        return opt::implied_volatility(a, price, tolerance);
    });
}

// Price takes the place that strike has in the dated price function, directly after spot. Both are
// doubles, so a caller who keeps the old order gets no type error, just a different question
// answered.
extern "C" KEDO_API double QPR_XIMPLIED_STRIKE(const NumArray* rate, double spot, double price, const NumArray* vol,
                                               double expiry, const NumArray* div_rate, int16_t option_class,
                                               int16_t model, const NumArray* div_amounts, const NumArray* div_dates,
                                               const NumArray* principal, int32_t basis, int32_t steps,
                                               int32_t div_type, double today, double spot_date, double value_date,
                                               double tolerance) {
    return guarded([&] {
        // The strike field gets 0.0 as a placeholder for the value being sought; price and
        // tolerance are passed separately.
        const opt::DatedArguments a =
            x_arguments(rate, spot, 0.0, vol, expiry, div_rate, option_class, model, div_amounts, div_dates, principal,
                        basis, steps, div_type, today, spot_date, value_date);
        return opt::implied_strike(a, price, tolerance);
    });
}

// Times are years from today here, for the expiry and for the dividends, and no date conversion is
// applied whatever their size.
extern "C" KEDO_API double QPR_DIMPLIEDVOL(double rate, double spot, double strike, double price, double time,
                                           double div_rate, int16_t option_class, int16_t model,
                                           const NumArray* div_amounts, const NumArray* div_times, double tolerance) {
    return scalar_implied_vol(rate, spot, strike, price, time, div_rate, option_class, model, div_amounts, div_times,
                              tolerance);
}

extern "C" KEDO_API double QPR_IMPLIEDVOL(double rate, double spot, double strike, double price, double time,
                                          double div_rate, int16_t option_class, int16_t model, double tolerance) {
    // The two nulls stand for no dividend amounts and no dividend times. They go together, since a
    // schedule is described by both arrays.
    return scalar_implied_vol(rate, spot, strike, price, time, div_rate, option_class, model, nullptr, nullptr,
                              tolerance);
}

extern "C" KEDO_API double QPR_DIMPLIED_STRIKE(double rate, double spot, double price, double vol, double time,
                                               double div_rate, int16_t option_class, int16_t model,
                                               const NumArray* div_amounts, const NumArray* div_times,
                                               double tolerance) {
    // Unlike the price functions, this has no short analytic path: the scalars are turned into 1 x
    // 1 curves and go through the general solver even when both dividend arrays are null.
    return scalar_implied_strike(rate, spot, price, vol, time, div_rate, option_class, model, div_amounts, div_times,
                                 tolerance);
}

extern "C" KEDO_API double QPR_IMPLIED_STRIKE(double rate, double spot, double price, double vol, double time,
                                              double div_rate, int16_t option_class, int16_t model, double tolerance) {
    return scalar_implied_strike(rate, spot, price, vol, time, div_rate, option_class, model, nullptr, nullptr,
                                 tolerance);
}

// Takes its argument in percent, as the name says, and leaves the handling of the value to
// vol_tolerance_setting. It is guarded like the valuations, so a throw in there returns
// ERROR_VALUE.
extern "C" KEDO_API double QPR_VOL_TOL(double percent) {
    return guarded([&] { return opt::vol_tolerance_setting(percent); });
}

// Result arrays, result selection and the warrant value.

extern "C" KEDO_API NumArray* QPR_XARRAY(const NumArray* rate, double spot, double strike, const NumArray* vol,
                                         double expiry, const NumArray* div_rate, int16_t option_class, int16_t model,
                                         const NumArray* div_amounts, const NumArray* div_dates,
                                         const NumArray* principal, int32_t basis, int32_t steps, int32_t div_type,
                                         double today, double spot_date, double value_date) {
    // Dates are passed on unconverted; the record is only a carrier, and any conversion belongs to
    // the preparation step.
    return array_result(x_arguments(rate, spot, strike, vol, expiry, div_rate, option_class, model, div_amounts,
                                    div_dates, principal, basis, steps, div_type, today, spot_date, value_date));
}

extern "C" KEDO_API NumArray* QPR_DARRAY(double rate, double spot, double strike, double vol, double time,
                                         double div_rate, int16_t option_class, int16_t model,
                                         const NumArray* div_amounts, const NumArray* div_times) {
    // Named locals, not temporaries inside scalar_arguments, because the argument record keeps raw
    // pointers from get(). They must live until array_result has returned.
    const ScalarArray r(rate), v(vol), dr(div_rate);
    return array_result(
        scalar_arguments(r.get(), spot, strike, v.get(), time, dr.get(), option_class, model, div_amounts, div_times));
}

// The same as QPR_DARRAY with null dividend arrays. The 1 x 1 curves again have to outlive the
// call that reads them.
extern "C" KEDO_API NumArray* QPR_ARRAY(double rate, double spot, double strike, double vol, double time,
                                        double div_rate, int16_t option_class, int16_t model) {
    const ScalarArray r(rate), v(vol), dr(div_rate);
    return array_result(
        scalar_arguments(r.get(), spot, strike, v.get(), time, dr.get(), option_class, model, nullptr, nullptr));
}

// The fifth argument goes into the record's vol field whether it holds a volatility or a price.
// This layer does not tell the two apart; return_type is passed along unchanged for option_single
// to act on.
extern "C" KEDO_API double QPR_XSINGLE(int16_t return_type, const NumArray* rate, double spot, double strike,
                                       const NumArray* vol_or_price, double expiry, const NumArray* div_rate,
                                       int16_t option_class, int16_t model, const NumArray* div_amounts,
                                       const NumArray* div_dates, const NumArray* principal, int32_t basis,
                                       int32_t steps, int32_t div_type, double today, double spot_date,
                                       double value_date) {
    return single_result(
        return_type, x_arguments(rate, spot, strike, vol_or_price, expiry, div_rate, option_class, model, div_amounts,
                                 div_dates, principal, basis, steps, div_type, today, spot_date, value_date));
}

extern "C" KEDO_API double QPR_DSINGLE(int16_t return_type, double rate, double spot, double strike,
                                       double vol_or_price, double time, double div_rate, int16_t option_class,
                                       int16_t model, const NumArray* div_amounts, const NumArray* div_times) {
    // The price-or-volatility scalar is wrapped as a 1 x 1 curve like the rates, because the
    // shared argument record accepts only arrays in that field.
    const ScalarArray r(rate), v(vol_or_price), dr(div_rate);
    return single_result(return_type, scalar_arguments(r.get(), spot, strike, v.get(), time, dr.get(), option_class,
                                                       model, div_amounts, div_times));
}

extern "C" KEDO_API double QPR_SINGLE(int16_t return_type, double rate, double spot, double strike, double vol_or_price,
                                      double time, double div_rate, int16_t option_class, int16_t model) {
    // Curves are built before single_result is entered and destroyed after it returns, so the
    // pointers in the record stay valid throughout the selection.
    const ScalarArray r(rate), v(vol_or_price), dr(div_rate);
    return single_result(return_type, scalar_arguments(r.get(), spot, strike, v.get(), time, dr.get(), option_class,
                                                       model, nullptr, nullptr));
}

// Values a warrant from the same dated arguments as the X functions, with two inputs fixed: the
// class is 1, the call side, and there is no principal array. The three leading share figures stay
// outside the record because the plain valuation has no use for them.
extern "C" KEDO_API double QPR_WARRANT_DILUTION(double warrants_issued, double shares_per_warrant, double shares_issued,
                                                const NumArray* rate, double spot, double strike, const NumArray* vol,
                                                double expiry, const NumArray* div_rate, int16_t model,
                                                const NumArray* div_amounts, const NumArray* div_dates, int32_t basis,
                                                int32_t steps, int32_t div_type, double today, double spot_date,
                                                double value_date) {
    // Written out instead of using guarded, so the result of warrant_dilution is returned as it
    // comes, without the finite_or_error step.
    try {
        const opt::DatedArguments args =
            x_arguments(rate, spot, strike, vol, expiry, div_rate, 1, model, div_amounts, div_dates, nullptr, basis,
                        steps, div_type, today, spot_date, value_date);
        return opt::warrant_dilution(warrants_issued, shares_per_warrant, shares_issued, args);
    } catch (...) {
        return ERROR_VALUE;
    }
}

// Rate and number utilities.
extern "C" {

KEDO_API double QPR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value, double mmkt_day_basis,
                             double mmkt_rate, double cont_day_basis) {
    // Forwards its arguments in the same order and returns the routine's result directly, with
    // neither a guard nor a finite_or_error step. The functions below follow the same pattern.
    return kedo::frame::contcomp(days_to_spot, days_to_maturity, days_to_value, mmkt_day_basis, mmkt_rate,
                                 cont_day_basis);
}

// The text lives in the add-in's buffer and is overwritten by the next call.
KEDO_API const char* QPR_DISPLAY_NUMBER(double number, int16_t format) {
    // One text per calling thread: it stays valid until the thread's next call.
    thread_local char text[400];
    // text is a real array here, so sizeof gives its full 400 bytes; with a pointer it would give
    // only the pointer's size. Thread-local storage also lets the returned pointer outlive the
    // function. A caller who needs two texts at once must copy the first.
    return kedo::frame::display_number(number, format, text, sizeof text);
}

KEDO_API double QPR_MROUND(double number, double nearest_fraction) {
    return kedo::frame::mround(number, nearest_fraction);
}

KEDO_API double QPR_FRACT_TO_DEC(double number, double fraction) { return kedo::frame::fract_to_dec(number, fraction); }

// Arguments come as time and volatility pairs, first point then second. All four are doubles, so
// grouping the times together would compile but mix up the pairs.
KEDO_API double QPR_FWD_VOL(double time1, double vol1, double time2, double vol2) {
    return kedo::frame::fwd_vol(time1, vol1, time2, vol2);
}

// This and the next two functions work on the same three figures, cash level, future level and
// yield: each takes two of them, with the interest rate and the years, and returns the third.
KEDO_API double QPR_IMPLY_DIVRATE(double interest_rate, double years_to_future, double cash_level,
                                  double future_level) {
    return kedo::frame::imply_divrate(interest_rate, years_to_future, cash_level, future_level);
}

KEDO_API double QPR_IMPLY_FUTURE(double interest_rate, double years_to_future, double cash_level,
                                 double dividend_yield) {
    return kedo::frame::imply_future(interest_rate, years_to_future, cash_level, dividend_yield);
}

KEDO_API double QPR_IMPLY_CASH(double interest_rate, double years_to_future, double future_level,
                               double dividend_yield) {
    return kedo::frame::imply_cash(interest_rate, years_to_future, future_level, dividend_yield);
}

}  // extern "C"
