/*
 * Turns prepared worksheet arguments into a GarchRequest, or stops at the first failed check and
 * returns its engine code, so the order of the checks decides which code an input with several
 * faults reports. make_request stores the model and expiry first, then reads the exotic kind and
 * window, and only then calls dividends_of and volatility_source. The seed is cut out of the
 * exotic array last, once the window elements behind it have been read. After a non-zero code the
 * request is only partly filled.
 */
#include "garch/garch_request.h"

#include <algorithm>
#include <cmath>

#include "garch/estimator_column.h"
#include "garch/garch_status.h"

namespace kedo::garch {

namespace {

// NaN fails both comparisons, so it is rejected along with zero, negatives and infinity.
bool in_range(double x) { return x > 0.0 && x <= 1e50; }

bool pricing_model(int m) { return m == 0 || m == 1 || m == 2 || m == 3 || m == 10 || m == 12 || m == 20 || m == 22; }
bool simulation_model(int m) { return m == 0 || m == 2 || m == 10 || m == 12; }
bool futures_model(int m) { return m == 2 || m == 3 || m == 12 || m == 22; }

bool windowed_code(int kind) { return (kind >= 102 && kind <= 117) || kind == 199; }

// The volatility source: a constant volatility, or a GARCH parameter set in
// the estimator's column layout with its model check and forecast.
int volatility_source(const EngineArguments& a, GarchRequest& rq) {
    const Vector& p = a.volatility;
    // Trailing zeros are trimmed only to tell the two forms apart: {0.2, 0, 0} counts as one
    // element and is a constant volatility, and an all-zero array gets 1e-8.
    std::size_t used = p.size();
    while (used > 0 && p[used - 1] == 0.0) --used;
    if (used == 0) {
        rq.volatility = 1e-8;
        return code_ok;
    }
    if (used == 1) {
        const double v = p[0] == 0.0 ? 1e-8 : p[0];
        if (!in_range(v)) return code_volatility;
        rq.volatility = v;
        return code_ok;
    }
    if (used <= 3) return code_garch_array;
    if (!is_whole_in(p[0], 1, 9)) return code_garch_model;
    const double c = p[1];
    if (!(c > 0.0)) return code_closes_per_year;
    // The parameters as given: a trailing zero (an in-mean coefficient of 0)
    // is still a parameter.
    const Vector parameters = tail_of(p, 3);
    // An annual volatility becomes a variance per period with its sign kept: 0.2 with c = 252
    // gives 0.04 / 252 = 0.000159, and -0.2 gives -0.000159.
    const double h0 = p[2] * std::fabs(p[2]) / c;
    const double residual = 0.0;
    const int code = 100 * static_cast<int>(p[0]) + 11;
    const int status = configure_variance_model(a.pricing ? -code : code, parameters, &h0, &residual, rq.variance);
    // Status 25 would read as code_garch_array in the engine's numbering, so it is translated to
    // 40.
    if (status == status_parameters) return code_garch_parameters;
    if (status != status_ok) return status;  // 24, 26, 27 as they are
    double forecast = 0.0;
    if (average_forecast_volatility(rq.variance, a.expiry, c, forecast) != status_ok || !std::isfinite(forecast))
        return code_garch_parameters;
    // The count depends on family, p and q, which configure_variance_model has to fill first.
    // Family 1 with p = q = 1 has 4 parameters, so lambda is parameters[3].
    const std::size_t count = rq.variance.family == 1   ? std::size_t(rq.variance.p + rq.variance.q + 2)
                              : rq.variance.family == 2 ? std::size_t(rq.variance.p + rq.variance.q + 3)
                                                        : std::size_t(5);
    rq.has_garch = true;
    rq.closes_per_year = c;
    rq.lambda = parameters[count - 1];
    rq.forecast_volatility = forecast;
    rq.garch_paths = a.model == 0 || a.model == 2;
    // Models 0 and 2 evolve the variance along the paths and leave the constant volatility at 0;
    // the others use the average forecast, which must then pass the range check.
    if (!rq.garch_paths) {
        if (!in_range(forecast)) return code_volatility;
        rq.volatility = forecast;
    }
    return code_ok;
}

// Dividends taking part (0 < t <= T, amount not 0), sorted by time, and the
// dividend type rules of pricing and simulation.
int dividends_of(const EngineArguments& a, GarchRequest& rq) {
    if (a.dividends_unpaired) return code_dividend_time;
    int type = a.div_type;
    bool drop = false;
    // In a simulation the sign of the type is a flag: -1 means type 1 with all points kept. Type 4
    // sets volatility mode and drops the dividends, while -4 sets it and treats them as type 2.
    if (!a.pricing) {
        rq.keep_all_points = type < 0;
        if (type == 4 || type == -4) rq.volatility_mode = true;
        if (type == 4) drop = true;
        type = type == -4 ? 2 : std::abs(type);
    } else if (type == 4) {
        drop = true;
    }
    rq.dividends.clear();
    rq.given_dividends.clear();
    if (drop) return code_ok;
    rq.given_dividends = a.dividends;
    for (const Dividend& d : a.dividends)
        if (d.time > 0.0 && d.time <= a.expiry && d.amount != 0.0) rq.dividends.push_back(d);
    // The type is checked only when a dividend takes part, so an odd type passes if all fall
    // outside (0, T] or are 0.
    if (rq.dividends.empty()) return code_ok;
    if (type != 1 && type != 2 && type != 3) return code_dividend_type;
    rq.div_type = type;
    // Sorting puts equal times next to each other, which the duplicate test below relies on.
    std::stable_sort(rq.dividends.begin(), rq.dividends.end(),
                     [](const Dividend& x, const Dividend& y) { return x.time < y.time; });
    // Paths take each dividend at a grid point of its own.
    if (rq.monte_carlo())
        for (std::size_t i = 1; i < rq.dividends.size(); ++i)
            if (rq.dividends[i].time == rq.dividends[i - 1].time) return code_dividend_point;
    return code_ok;
}

}  // namespace

// Only an exact 0 or a non-finite value selects the default; 0.5 truncates to seed 0.
uint32_t seed_of(double element) {
    if (!std::isfinite(element) || element == 0.0) return default_seed;
    const double whole = std::trunc(element);
    double wrapped = std::fmod(whole, 4294967296.0);
    // fmod keeps the sign of its argument, so -1 stays -1 here and becomes 4294967295.
    if (wrapped < 0.0) wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

int make_request(const EngineArguments& a, GarchRequest& rq) {
    rq = GarchRequest();
    rq.pricing = a.pricing;
    if (!in_range(a.spot)) return code_spot;
    if (a.pricing && !in_range(a.strike)) return code_strike;
    if (!in_range(a.expiry)) return code_expiry;
    if (a.pricing && a.option_class != 0 && a.option_class != 1) return code_class;
    if (a.pricing ? !pricing_model(a.model) : !simulation_model(a.model)) return code_model;
    if (!(std::fabs(a.div_rate) <= 1e50)) return code_dividend_rate;
    rq.spot = a.spot;
    rq.strike = a.strike;
    rq.call = a.option_class == 1;
    rq.expiry = a.expiry;
    rq.curve = a.curve;
    rq.div_rate = a.div_rate;
    rq.model = a.model;
    rq.futures = futures_model(a.model);
    rq.first_fraction = a.first_fraction;

    // The exotic kind, its window and its seed.
    rq.e = a.exotic;
    rq.exotic_given = !a.exotic.empty();
    int kind = kind_european;
    if (rq.exotic_given) {
        const double k = rq.e[0];
        // The magnitude test comes first so that the cast to int cannot overflow; NaN fails it
        // too.
        if (!(std::fabs(k) < 1e9) || std::trunc(k) != k) return code_kind;
        kind = static_cast<int>(k);
    }
    if (windowed_code(kind)) {
        kind -= 100;
        if (rq.e.size() < 5) return code_exotic_elements;
        rq.windowed = true;
        rq.window_start = rq.e.size() > 5 ? rq.e[5] : 0.0;
        rq.window_end = rq.e.size() > 6 ? rq.e[6] : 0.0;
        // An end of 0 or left out means expiry, but a missing start stays 0 and fails the window
        // check below.
        if (rq.window_end == 0.0) rq.window_end = a.expiry;
    }
    rq.kind = kind;
    // Steps of 0 are accepted only without a window.
    if (!(a.steps >= 0 && a.steps <= max_steps) || (rq.windowed && a.steps < 1)) return code_steps;
    rq.steps = a.steps;
    if (rq.windowed && !(rq.window_start > 0.0 && rq.window_start < rq.window_end && rq.window_end <= a.expiry))
        return code_window;

    if (const int c = dividends_of(a, rq)) return c;
    if (const int c = volatility_source(a, rq)) return c;

    rq.seed = rq.e.size() > 4 ? seed_of(rq.e[4]) : default_seed;
    // Later elements move down one place: the window start given at e[5] is e[4] from here on.
    if (rq.e.size() > 4) rq.e.erase(rq.e.begin() + 4);

    if (rq.monte_carlo() && a.simulations == 0) return code_simulations;
    // The sign picks the method: 5000 means 5000 antithetic pairs, -5000 means 5000 single paths.
    rq.antithetic = a.simulations > 0;
    rq.paths = a.simulations > 0 ? a.simulations : -a.simulations;
    return code_ok;
}

}  // namespace kedo::garch
