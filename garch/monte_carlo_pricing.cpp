/*
 * Prices a request by simulation: the time grid comes first, because the payoff and the path
 * engine are both set up on it, and any stage that fails returns its code at once. Each path then
 * fills one buffer of normal draws, runs the engine over it and adds one value to the running
 * moments. When the control variate is on, that value is the path's payoff minus the control's
 * payoff, and the control's closed-form price is added back to the mean at the end.
 */
#include "garch/monte_carlo_pricing.h"

#include <cmath>
#include <vector>

#include "garch/constant_vol_closed_form.h"
#include "garch/garch_status.h"
#include "garch/path_payoff.h"
#include "garch/path_simulation.h"
#include "garch/random.h"
#include "garch/time_grid.h"
#include "garch/working_arrays.h"

namespace kedo::garch {

namespace {

// Running mean and sum of squared deviations (Welford), the numerically
// sound form of sum x^2 - (sum x)^2 / N.
struct Moments {
    double count = 0.0, mean = 0.0, squares = 0.0;
    void add(double x) {
        count += 1.0;
        const double d = x - mean;
        mean += d / count;
        // Uses the deviation from the old mean times that from the new one, so the order of these
        // lines matters. For 1 then 3: d = 2, the mean becomes 2, squares = 2 * 1 = 2 and the
        // standard error is sqrt(2 / (1 * 2)) = 1.
        squares += d * (x - mean);
    }
    double standard_error() const {
        if (count <= 1.0) return 0.0;
        return std::sqrt(std::fmax(squares, 0.0) / ((count - 1.0) * count));
    }
};

// The constant-volatility twin of a GARCH vanilla path, driven by the path's
// own standardised shock.
struct ControlVariate {
    bool on = false;
    double price = 0.0;      // closed-form value
    double log_start = 0.0;  // ln S' + (b - s^2/2) T
    double scale = 0.0;      // s sqrt(T) / sqrt(periods)
    double strike = 0.0;
    double discount = 1.0;
    bool call = true;
    double payoff(double total_shock) const {
        const double s = std::exp(log_start + scale * total_shock);
        return (call ? std::fmax(s - strike, 0.0) : std::fmax(strike - s, 0.0)) * discount;
    }
};

}  // namespace

PriceOutcome monte_carlo_price(const GarchRequest& rq, double net_spot, bool use_control) {
    // Without path dependence and without a variance process one step to
    // expiry is exact.
    const bool terminal = rq.kind == kind_european || rq.kind == kind_cash_digital || rq.kind == kind_asset_digital;
    const int64_t steps = terminal && !rq.garch_paths ? 0 : rq.steps;
    TimeGrid grid;
    if (const int c = build_grid(rq, steps, rq.garch_paths, grid)) return failed(c);
    PathPayoff payoff;
    if (const int c = payoff.setup(rq, grid)) return failed(c);
    PathEngine engine;
    if (const int c = engine.prepare(rq, grid)) return failed(c);

    // Counted in double so that doubling and multiplying cannot overflow an integer. The limit is
    // tested before the buffer is allocated; 1,000,000 antithetic paths of 1,000 draws make
    // exactly 2e9 and still pass.
    const double paths = rq.antithetic ? 2.0 * static_cast<double>(rq.paths) : static_cast<double>(rq.paths);
    if (paths * static_cast<double>(engine.draws_per_path()) > max_path_work) return failed(code_simulations);
    std::vector<double> draws;
    if (!allocate(draws, engine.draws_per_path())) return failed(code_draws);

    ControlVariate control;
    // The control replicates a plain European payoff along GARCH paths only, and its starting
    // point takes the logarithm of the net spot, which must therefore be positive.
    if (use_control && rq.antithetic && rq.garch_paths && rq.kind == kind_european && net_spot > 0.0) {
        const double r = rq.curve.rate(rq.expiry), T = rq.expiry, s = rq.forecast_volatility;
        ConstantVolInputs in;
        in.spot = net_spot;
        in.strike = rq.strike;
        in.vol = s;
        in.rate = r;
        in.div_rate = rq.futures ? r : rq.div_rate;
        in.expiry = T;
        in.call = rq.call;
        const double price = european_value(in);
        // A closed form that returns a status does not fail the request; the simulation simply
        // runs without the control.
        if (!is_encoded_status(price)) {
            control.on = true;
            control.price = price;
            control.log_start = std::log(net_spot) + (in.carry() - s * s / 2.0) * T;
            // Sum of z sqrt(d) over the pieces has variance T / step length.
            control.scale = s * std::sqrt(T) / std::sqrt(T / grid.step_length);
            control.strike = rq.strike;
            control.discount = rq.curve.discount(T);
            control.call = rq.call;
        }
    }

    TauswortheGenerator generator(rq.seed);
    NormalSampler sampler(generator);
    Moments moments;
    const std::size_t n = draws.size();
    // The sign is handed to the engine along with the draws, so an antithetic path reuses the same
    // buffer and must run before the next refill.
    const auto sample = [&](double sign) {
        double shock = 0.0;
        const int c = engine.run(draws.data(), n, sign, payoff, shock);
        if (c) return c;
        moments.add(control.on ? payoff.payoff() - control.payoff(shock) : payoff.payoff());
        return 0;
    };
    for (int64_t i = 0; i < rq.paths; ++i) {
        for (double& z : draws) z = sampler.next_normal();
        if (const int c = sample(1.0)) return failed(c);
        if (rq.antithetic)
            if (const int c = sample(-1.0)) return failed(c);
    }
    PriceOutcome out;
    // Adding a constant shifts the mean alone; the standard error stays that of the differences,
    // which is where the control helps.
    out.price = moments.mean + (control.on ? control.price : 0.0);
    out.standard_error = moments.standard_error();
    // An overflow or NaN in any path carries through the moments and is turned into a code here.
    if (!std::isfinite(out.price) || !std::isfinite(out.standard_error)) return failed(code_invalid);
    return out;
}

}  // namespace kedo::garch
