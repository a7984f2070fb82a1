/*
 * Values a vanilla option or one of its sensitivities by picking an export of the options add-in
 * and calling it with the fields of VanillaCall. The seven exports share one signature, so a
 * single function pointer serves for all of them and the argument list is written once.
 */
#include "exotic/option_calls.h"

#include <cstdint>

#include "frame/error_value.h"

using kedo::NumArray;

// The options add-in's exports, bound when this library is loaded.
extern "C" {
#define KEDO_X_FUNCTION(NAME)                                                                                   \
    double NAME(const NumArray* rate, double spot, double strike, const NumArray* vol, double expiry,          \
                const NumArray* div_rate, int16_t option_class, int16_t model, const NumArray* div_amounts,    \
                const NumArray* div_dates, const NumArray* principal, int32_t basis, int32_t steps,            \
                int32_t div_type, double today, double spot_date, double value_date);
KEDO_X_FUNCTION(QPR_XPRICE)
KEDO_X_FUNCTION(QPR_XDELTA)
KEDO_X_FUNCTION(QPR_XGAMMA)
KEDO_X_FUNCTION(QPR_XRHO)
KEDO_X_FUNCTION(QPR_XTHETA)
KEDO_X_FUNCTION(QPR_XTHETA2)
KEDO_X_FUNCTION(QPR_XKAPPA)
#undef KEDO_X_FUNCTION
double QPR_NORMAL(double x);
}

namespace kedo::exotic {

double VanillaCall::operator()(Vanilla what) const {
    // Named locals keep these arrays alive until the call has returned; the export receives
    // pointers obtained from them.
    const ScalarArray r(rate), v(vol), q(div_rate);
    // The initial value fixes the pointer's type and keeps f callable for a value outside the
    // enumerators.
    auto* f = &QPR_XPRICE;
    switch (what) {
        case Vanilla::price: f = &QPR_XPRICE; break;
        case Vanilla::delta: f = &QPR_XDELTA; break;
        case Vanilla::gamma: f = &QPR_XGAMMA; break;
        case Vanilla::rho: f = &QPR_XRHO; break;
        case Vanilla::theta: f = &QPR_XTHETA; break;
        case Vanilla::theta2: f = &QPR_XTHETA2; break;
        case Vanilla::kappa: f = &QPR_XKAPPA; break;
    }
    return f(r.get(), spot, strike, v.get(), expiry, q.get(), option_class, model, div_amounts, div_times, nullptr,
             0, steps, div_type, 0.0, 0.0, 0.0);
}

double normal_distribution(double x) { return QPR_NORMAL(x); }

}  // namespace kedo::exotic
