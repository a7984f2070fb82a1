// Worksheet functions of the GARCH add-in. Each reads its arguments, calls
// the internal routine and returns; no exception leaves this file.
#include <cstdint>

#include "kedo/kedgarch.h"

#include "frame/num_array.h"
#include "frame/utility_exports.h"
#include "garch/bhhh_estimator.h"
#include "garch/forward_volatility.h"
#include "garch/garch_pricing.h"
#include "garch/garch_state.h"
#include "garch/garch_status.h"
#include "garch/normality_test.h"
#include "garch/random.h"
#include "garch/residuals.h"
#include "garch/returns.h"
#include "garch/simulator.h"

using kedo::NumArray;
namespace gh = kedo::garch;

// Forwards spreadsheet calls to the routines behind them, passing arguments on unchecked, so range
// checks and status codes belong to those routines. Array results pass through one guard that
// turns an exception into a shared failure array. The fitting call comes first in a typical chain:
// its result column is the estimator argument that the residual and forward volatility calls read
// back. Arrays handed out go back through the release function, which works on the same add-in
// state.
KEDO_EXPORT_GETVERSION(QHR)
KEDO_EXPORT_MULTITHREAD(QHR, gh::garch_state().results)

namespace {

// An escaping exception can only be a failed allocation: the add-in's
// allocation-failure array.
template <typename F>
NumArray* guarded_array(F&& f) noexcept {
    try {
        // Both the call and the pass over its result sit inside the try, so a throw from either
        // ends in the catch. The function is noexcept, so an exception raised in the catch itself
        // would end the process.
        return kedo::finite_elements(f());
    } catch (...) {
        return gh::garch_state().allocation_failure();
    }
}

}  // namespace

// Releases what the add-in handed out, whatever the multithread flag.
extern "C" KEDO_API int32_t QHR_FREE(NumArray* array) {
    try {
        return gh::garch_state().release(array);
    } catch (...) {
        return 0;
    }
}

extern "C" KEDO_API NumArray* QHR_CLOSE_TO_RETURN(const NumArray* prices) {
    // Capturing by reference works here and below because guarded_array runs the lambda before it
    // returns, while the parameters still exist.
    return guarded_array([&] { return gh::close_to_return_result(prices); });
}

extern "C" KEDO_API NumArray* QHR_ESTIMATOR(const NumArray* prices, int32_t model, double interest_rate,
                                           double closes_per_year, double initial_volatility,
                                           double initial_residual, const NumArray* initial_guess) {
    // The column starts with model code, closes per year and one-step volatility, then the
    // parameters. For code 1 it carries an extra zero row, which estimator_column takes out again
    // when the column is read back.
    return guarded_array([&] {
        return gh::estimator_result(prices, model, interest_rate, closes_per_year, initial_volatility,
                                    initial_residual, initial_guess);
    });
}

extern "C" KEDO_API NumArray* QHR_RES_VOL(const NumArray* prices, double interest_rate, const NumArray* estimator,
                                         double initial_volatility, double initial_residual, int16_t result_req) {
    return guarded_array([&] {
        return gh::residual_volatility_result(prices, interest_rate, estimator, initial_volatility,
                                              initial_residual, result_req);
    });
}

extern "C" KEDO_API NumArray* QHR_CALC_PRICE(const NumArray* rate, double spot, double strike,
                                            const NumArray* volatility, double expiry, double div_rate,
                                            int16_t option_class, int16_t model, const NumArray* exotic,
                                            int32_t steps, int32_t simulations, const NumArray* div_amounts,
                                            const NumArray* div_dates, int16_t div_type, int32_t convention,
                                            double today, double spot_date, double value_date,
                                            double trading_hours) {
    // Steps of 0 with a Monte Carlo model mean a default of 252 per year and at least 10: an
    // expiry of 0.5 years gives 126, one of 0.02 gives 10. Positive simulations count antithetic
    // pairs, negative ones single paths.
    return guarded_array([&] {
        return gh::calc_price_result(rate, spot, strike, volatility, expiry, div_rate, option_class, model, exotic,
                                     steps, simulations, div_amounts, div_dates, div_type, convention, today,
                                     spot_date, value_date, trading_hours);
    });
}

extern "C" KEDO_API double QHR_VOL(const NumArray* estimator, double time1, double time2) {
    // The result is a plain double, so guarded_array cannot serve and failure is a number.
    // Ordinary refusals come back as encoded statuses without a throw. With average volatilities
    // 0.2 to year 1 and 0.25 to year 2, the result is sqrt(0.125 - 0.04), about 0.29; equal times
    // give the long-run volatility.
    try {
        return gh::forward_volatility(estimator, time1, time2);
    } catch (...) {
        return gh::allocation_failure_value;
    }
}

extern "C" KEDO_API NumArray* QHR_NORMALITY_TEST(const NumArray* sample) {
    return guarded_array([&] { return gh::normality_test_result(sample); });
}

extern "C" KEDO_API NumArray* QHR_NORMAL_RANDOM(int32_t count, int32_t seed) {
    return guarded_array([&] { return gh::normal_random_result(count, seed); });
}

extern "C" KEDO_API NumArray* QHR_SIMULATOR(const NumArray* rate, double spot, const NumArray* volatility,
                                           double expiry, double div_rate, int16_t model, int32_t seed,
                                           double window_start, double window_end, int32_t steps,
                                           int32_t simulations, const NumArray* div_amounts,
                                           const NumArray* div_dates, int16_t div_type, int32_t convention,
                                           double today, double spot_date, double value_date,
                                           double trading_hours) {
    // Seed and window arrive as arguments of their own, whereas pricing takes its seed from
    // element 4 of the exotic array. No strike or option class is passed, as a simulation has
    // neither.
    return guarded_array([&] {
        return gh::simulator_result(rate, spot, volatility, expiry, div_rate, model, seed, window_start, window_end,
                                    steps, simulations, div_amounts, div_dates, div_type, convention, today,
                                    spot_date, value_date, trading_hours);
    });
}
