// Worksheet functions of the options add-in. Each reads its arguments, calls
// the internal routine and returns; no exception leaves this file.
#include <cstdint>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/utility_exports.h"
#include "options/closed_form.h"
#include "options/dated.h"
#include "options/greeks.h"
#include "options/option_state.h"

using kedo::ERROR_VALUE;
using kedo::NumArray;
using kedo::ScalarArray;
namespace opt = kedo::options;

KEDO_EXPORT_UTILITIES(QPR, opt::options_state().results)

namespace {

template <typename F>
double guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        return ERROR_VALUE;
    }
}

double dated_quantity(opt::Quantity q, const opt::DatedArguments& args) noexcept {
    return guarded([&] {
        opt::PreparedInputs prepared;
        opt::prepare_inputs(args, prepared);
        return opt::option_quantity(prepared.in, q);
    });
}

opt::DatedArguments x_arguments(const NumArray* rate, double spot, double strike, const NumArray* vol,
                                double expiry, const NumArray* div_rate, int16_t option_class, int16_t model,
                                const NumArray* div_amounts, const NumArray* div_dates,
                                const NumArray* principal, int32_t basis, int32_t steps, int32_t div_type,
                                double today, double spot_date, double value_date) {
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
// principal, basis 0, default steps, dividend type 0, dates 0.
double scalar_quantity(opt::Quantity q, double rate, double spot, double strike, double vol, double time,
                       double div_rate, int16_t option_class, int16_t model, const NumArray* div_amounts,
                       const NumArray* div_times) noexcept {
    return guarded([&] {
        const ScalarArray r(rate), v(vol), dr(div_rate);
        opt::OptionInputs in;
        opt::prepare_year_inputs(r.get(), spot, strike, v.get(), time, dr.get(), option_class, model, div_amounts,
                                 div_times, in);
        return opt::option_quantity(in, q);
    });
}

}  // namespace

#define KEDO_OPTION_FAMILY(SUFFIX, QUANTITY)                                                                  \
    extern "C" KEDO_API double QPR_X##SUFFIX(                                                                 \
        const NumArray* rate, double spot, double strike, const NumArray* vol, double expiry,                 \
        const NumArray* div_rate, int16_t option_class, int16_t model, const NumArray* div_amounts,           \
        const NumArray* div_dates, const NumArray* principal, int32_t basis, int32_t steps, int32_t div_type, \
        double today, double spot_date, double value_date) {                                                  \
        return dated_quantity(QUANTITY, x_arguments(rate, spot, strike, vol, expiry, div_rate, option_class,  \
                                                    model, div_amounts, div_dates, principal, basis, steps,   \
                                                    div_type, today, spot_date, value_date));                 \
    }                                                                                                         \
    extern "C" KEDO_API double QPR_D##SUFFIX(double rate, double spot, double strike, double vol, double time, \
                                             double div_rate, int16_t option_class, int16_t model,            \
                                             const NumArray* div_amounts, const NumArray* div_times) {        \
        return scalar_quantity(QUANTITY, rate, spot, strike, vol, time, div_rate, option_class, model,        \
                               div_amounts, div_times);                                                       \
    }                                                                                                         \
    extern "C" KEDO_API double QPR_##SUFFIX(double rate, double spot, double strike, double vol, double time,  \
                                            double div_rate, int16_t option_class, int16_t model) {           \
        return scalar_quantity(QUANTITY, rate, spot, strike, vol, time, div_rate, option_class, model,        \
                               nullptr, nullptr);                                                             \
    }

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

extern "C" KEDO_API double QPR_NORMAL(double x) { return opt::normal_cdf(x); }

// Class 2 is not folded here: it gives the call payoff.
extern "C" KEDO_API double QPR_INTRINSIC_VALUE(double spot, double strike, int16_t option_class) {
    return opt::intrinsic_value(spot, strike, option_class);
}

extern "C" KEDO_API int32_t QPR_SETOPTSTEP(int32_t steps) {
    opt::OptionsState& state = opt::options_state();
    if (steps != 0) state.default_steps = steps;
    return state.default_steps;
}
