// The request of the GARCH simulation and pricing engine (GarchRequest): its
// error codes, the arguments the worksheet functions hand over, and the
// checks that turn them into a request (volatility source, exotic kind and
// window, seed, steps, paths, dividends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "garch/linear_algebra.h"
#include "garch/rate_curve.h"
#include "garch/variance_forecast.h"

namespace kedo::garch {

// Engine error codes; a worksheet function reports code c as the value
// -99999999 - c/100 (encode_status).
enum EngineCode : int {
    code_ok = 0,
    code_spot = 1,                // spot not > 0 or above 1e50
    code_strike = 2,              // strike not > 0 or above 1e50 (pricing)
    code_volatility = 3,          // constant volatility not > 0 or above 1e50
    code_expiry = 4,              // expiry not > 0 or above 1e50
    code_class = 5,               // class, or an underlying class, other than 0 or 1
    code_exotic_elements = 6,     // fewer exotic elements than the kind needs
    code_kind = 7,                // kind not an integer, or not valued by the method
    code_barrier = 8,             // barrier not in (0, 1e50]
    code_steps = 9,               // steps out of range, or a grid too long for the output
    code_window = 10,             // window start not > 0, not below its end, end after expiry
    code_rebate = 11,             // rebate above 1e50 in magnitude
    code_closes_per_year = 12,    // second GARCH parameter not > 0
    code_dividend_type = 13,      // dividends present with a type other than 1, 2 or 3
    code_dividend_time = 14,      // a dividend time not in (0, T], or a dividend without its time
    code_dividend_point = 15,     // two dividends on the same grid point
    code_dividend_amount = 16,    // a zero dividend amount (lattice), or a spot net of dividends <= 0
    code_discrete_dividends = 17, // discrete dividends where the closed form allows none
    code_simulations = 18,        // no simulations, more output rows than fit, or more path work than allowed
    code_rate = 19,               // a rate above 1e50 in magnitude, or no (time, rate) pairs
    code_dividend_rate = 20,      // dividend rate above 1e50, or non-zero on the early-exercise closed form
    code_rate_time = 21,          // a rate time below 0 or above 1e50
    code_model = 23,              // model code not valued (or not a simulation model)
    code_garch_model = 24,        // GARCH model number not an integer in 1..9
    code_garch_array = 25,        // a parameter array of 2 or 3 elements
    code_initial_variance = 26,   // initial variance missing or out of range
    code_initial_residual = 27,   // initial residual missing
    code_garch_parameters = 40,   // coefficients refused by the model check, or no forecast
    code_invalid = 41,            // an invalid intermediate value
    code_integration = 43,        // a two-observation integration that did not converge
    code_draws = 90,              // a path needs more normal draws than were prepared
};

// Exotic kinds the engine knows (e[0]; windowed codes are these plus 100).
enum EngineKind : int {
    kind_american = -2,
    kind_european = -1,
    kind_down_in = 2,
    kind_up_in = 3,
    kind_down_out = 4,
    kind_up_out = 5,
    kind_lookback = 7,
    kind_compound = 8,
    kind_cash_digital = 12,
    kind_up_touch = 13,
    kind_down_touch = 14,
    kind_double_touch = 15,
    kind_double_in = 16,
    kind_double_out = 17,
    kind_asset_digital = 18,
    kind_simulation = 99,
};

struct Dividend {
    double time;
    double amount;
};

// What a worksheet function hands to the engine once its arguments are
// prepared: years, continuous rates, the volatility argument with the
// estimator's compatibility shift applied.
struct EngineArguments {
    bool pricing = true;        // QHR_CALC_PRICE; false for QHR_SIMULATOR
    double spot = 0.0;
    double strike = 0.0;        // 0 for a simulation
    int option_class = 0;       // 0 put, 1 call (class 2 already folded to 0)
    double expiry = 0.0;
    RateCurve curve;
    double div_rate = 0.0;
    int model = 0;              // after any 1000 is removed
    Vector volatility;          // constant volatility or estimator column
    std::vector<double> exotic; // e[0..], empty when absent; the seed at e[4]
    int64_t steps = 0;
    int64_t simulations = 0;    // > 0 antithetic pairs, < 0 single paths
    std::vector<Dividend> dividends;
    bool dividends_unpaired = false;  // amounts and times of different counts
    int div_type = 3;
    double first_fraction = 0.0;      // in [0, 0.99999999]
};

// A checked request.
struct GarchRequest {
    bool pricing = true;
    double spot = 0.0, strike = 0.0;
    bool call = false;
    double expiry = 0.0;
    RateCurve curve;
    double div_rate = 0.0;
    bool futures = false;       // models 2, 3, 12, 22: carry 0
    int model = 0;

    // Volatility: `volatility` is the constant one (given, or the average
    // forecast to expiry); with GARCH parameters `variance` is the engine's
    // model, and models 0 and 2 run its variance process on the paths.
    bool has_garch = false;
    bool garch_paths = false;
    double volatility = 0.0;
    double forecast_volatility = 0.0;
    VarianceModel variance;
    double closes_per_year = 0.0;
    double lambda = 0.0;        // the in-mean coefficient, the model's last parameter

    int kind = kind_european;   // without any window offset
    bool windowed = false;
    double window_start = 0.0, window_end = 0.0;
    std::vector<double> e;      // the exotic array without its seed element
    bool exotic_given = false;
    uint32_t seed = 1234567;

    int64_t steps = 0;          // 0..1,000,000 as given
    int64_t paths = 0;          // antithetic pairs, or single paths
    bool antithetic = true;

    std::vector<Dividend> dividends;  // those taking part, sorted by time
    std::vector<Dividend> given_dividends;  // as given, for the lattice's own placement
    int div_type = 3;                 // 1, 2 or 3 once dividends take part
    bool keep_all_points = false;     // simulation: negative dividend type
    bool volatility_mode = false;     // simulation: dividend type 4 or -4

    double first_fraction = 0.0;

    double element(std::size_t i) const { return i < e.size() ? e[i] : 0.0; }
    // Models valued on simulated paths.
    bool monte_carlo() const { return model == 0 || model == 2 || model == 10 || model == 12; }
};

// The default seed when the exotic array carries none.
inline constexpr uint32_t default_seed = 1234567;
// The largest number of steps a request may ask for.
inline constexpr int64_t max_steps = 1'000'000;

// The engine entry: the checks and preparation of a request (spot, strike,
// expiry, class, model, kind and window, steps, dividends, volatility source,
// seed, paths). Returns 0 with `request` filled, or the engine code.
int make_request(const EngineArguments& arguments, GarchRequest& request);

// The seed in an exotic element: the integer part taken modulo 2^32; the
// default seed for 0 or a value that is not finite.
uint32_t seed_of(double element);

}  // namespace kedo::garch
