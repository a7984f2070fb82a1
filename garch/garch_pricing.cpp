/*
 * Prices an option from worksheet arguments and returns a three-row result. calc_price_result
 * gathers the arguments, has them checked and turned into a GarchRequest, and passes that to
 * price_request, which picks the closed forms, the lattice or Monte Carlo by model code. Refusals
 * travel as a code inside PriceOutcome, so success and failure both end in result_rows. How
 * dividends enter depends on the engine: some take a spot already reduced by them, others the full
 * spot with a dividend list.
 */
#include "garch/garch_pricing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/error_value.h"
#include "garch/constant_vol_closed_form.h"
#include "garch/early_exercise.h"
#include "garch/garch_state.h"
#include "garch/garch_status.h"
#include "garch/random.h"
#include "garch/worksheet_arguments.h"

namespace kedo::garch {

namespace {

// closed_form_price passes these kinds the full spot and no dividend list, so it has to refuse
// them when dividends are present. The range test relies on the four barrier kinds being numbered
// consecutively.
bool path_dependent_closed_form(int kind) {
    return (kind >= kind_down_in && kind <= kind_up_out) || kind == kind_lookback || kind == kind_compound ||
           kind == kind_up_touch || kind == kind_down_touch;
}

// A value from a closed form: the engine code it encodes, or the price.
PriceOutcome outcome_of(double value) {
    // An encoded -99999999.25 leaves 0.25, which becomes 2500 and then code 25. Rounding removes
    // the floating-point noise left by subtracting numbers of this size, while two decimals of the
    // code survive.
    if (is_encoded_status(value)) return failed(std::round((-99999999.0 - value) * 10000.0) / 100.0);
    return PriceOutcome{value, 0.0, 0.0};
}

ConstantVolInputs constant_vol_inputs(const GarchRequest& rq, double spot) {
    ConstantVolInputs in;
    in.spot = spot;
    in.strike = rq.strike;
    in.vol = rq.volatility;
    in.rate = rq.curve.rate(rq.expiry);
    // For futures the dividend yield equals the interest rate, so the net cost of carry is zero.
    in.div_rate = rq.futures ? in.rate : rq.div_rate;
    in.expiry = rq.expiry;
    in.call = rq.call;
    in.steps = rq.steps;
    return in;
}

std::vector<ExerciseDividend> exercise_dividends(const std::vector<Dividend>& list) {
    std::vector<ExerciseDividend> out;
    out.reserve(list.size());
    for (const Dividend& d : list) out.push_back(ExerciseDividend{d.time, d.amount});
    return out;
}

PriceOutcome closed_form_price(const GarchRequest& rq) {
    if (rq.windowed) return failed(code_kind);
    const bool dividends = !rq.dividends.empty();
    const int kind = rq.kind;
    if (dividends && path_dependent_closed_form(kind)) return failed(code_discrete_dividends);
    const std::size_t elements = rq.e.size();
    switch (kind) {
        case kind_european:
        case kind_cash_digital:
        case kind_asset_digital: {
            if (kind == kind_cash_digital && elements < 2) return failed(code_exotic_elements);
            // These kinds depend on the price at expiry alone, so dividends can be taken off the
            // spot beforehand.
            const double net = spot_net_of_dividends(rq);
            // Written as a negation so that NaN is refused along with a spot used up by dividends.
            if (!(net > 0.0)) return failed(code_dividend_amount);
            const ConstantVolInputs in = constant_vol_inputs(rq, net);
            if (kind == kind_european) return outcome_of(european_value(in));
            if (kind == kind_cash_digital) return outcome_of(cash_or_nothing(in, rq.element(1)));
            return outcome_of(asset_or_nothing(in));
        }
        case kind_american: {
            // This closed form takes calls without a continuous yield. The full spot goes in
            // because the dividends are passed separately.
            if (!rq.call) return failed(code_class);
            if (rq.futures) return failed(code_kind);
            if (rq.div_rate != 0.0) return failed(code_dividend_rate);
            return outcome_of(
                roll_geske_whaley(constant_vol_inputs(rq, rq.spot), exercise_dividends(rq.dividends), rq.div_type));
        }
        case kind_down_in:
        case kind_up_in:
        case kind_down_out:
        case kind_up_out:
            // Elements 1 and 2 are read below, so the array needs at least three entries; the
            // other kinds check their own highest index in the same way.
            if (elements < 3) return failed(code_exotic_elements);
            return outcome_of(single_barrier(constant_vol_inputs(rq, rq.spot), kind, rq.element(1), rq.element(2)));
        case kind_lookback: return outcome_of(floating_lookback(constant_vol_inputs(rq, rq.spot)));
        case kind_compound:
            if (elements < 4) return failed(code_exotic_elements);
            return outcome_of(
                compound_option(constant_vol_inputs(rq, rq.spot), rq.element(1), rq.element(2), rq.element(3)));
        case kind_up_touch:
        case kind_down_touch:
            if (elements < 2) return failed(code_exotic_elements);
            return outcome_of(one_touch(constant_vol_inputs(rq, rq.spot), kind, rq.element(1)));
        default: return failed(code_kind);
    }
}

PriceOutcome lattice_price(const GarchRequest& rq) {
    // An exotic array is tolerated here if it merely asks for a plain American option without a
    // window.
    if (rq.exotic_given && (rq.windowed || rq.kind != kind_american)) return failed(code_kind);
    return outcome_of(binomial_lattice(constant_vol_inputs(rq, rq.spot), exercise_dividends(rq.given_dividends),
                                       rq.div_type, rq.steps));
}

// The exotic array of a pricing call in years: in dates a windowed kind's
// start e[5] and end e[6] become years from today (an end of 0 stays 0, the
// expiry), and a seed of 0 or 65535 becomes a clock seed.
std::vector<double> exotic_in_years(const NumArray* exotic, double today) {
    std::vector<double> e;
    if (!is_empty(exotic)) e.assign(exotic->values, exotic->values + element_count(exotic));
    if (in_dates(today) && e.size() >= 6 && e[0] >= 100.0) {
        double& start = e[5];
        start = years_from(start, today);
        if (e.size() >= 7 && e[6] != 0.0) {
            double& end = e[6];
            end = years_from(end, today);
            // A window of no length is opened by moving its start just before its end. If both
            // come out as 0 years, start becomes -1.1e-7, and the floors below then give end
            // 1.1e-6 and start 1.1e-7, so start stays below end.
            if (start == end) start = end - 1.1e-7;
            if (end < 1.1e-6) end = 1.1e-6;
        }
        if (start < 1.1e-7) start = 1.1e-7;
    }
    if (e.size() >= 5 && (e[4] == 0.0 || e[4] == 65535.0)) e[4] = static_cast<double>(garch_state().clock_seed());
    return e;
}

NumArray* result_rows(const PriceOutcome& o) {
    // The block can be empty when storage runs out, so it is tested before values() is used.
    ResultBlock block = garch_state().pricing_block();
    if (!block) return garch_state().allocation_failure();
    double* v = block.values();
    if (o.code != 0.0) {
        v[0] = 0.0;
        // The middle cell shows an error value so that the 0 above it is not read as a real price.
        v[1] = ERROR_VALUE;
        v[2] = o.code;
    } else {
        v[0] = o.price;
        v[1] = o.standard_error;
        v[2] = 0.0;
    }
    return block.shaped(3, 1);
}

}  // namespace

// Type 1 discounts each cash amount at the expiry rate, type 2 takes a percentage of what is left,
// and other types subtract the plain amount. From a spot of 100, two type 2 dividends of 2 leave
// 100 * 0.98 * 0.98 = 96.04. The result can be zero or negative, which closed_form_price checks
// for itself.
double spot_net_of_dividends(const GarchRequest& rq) {
    const double r = rq.curve.rate(rq.expiry);
    double s = rq.spot;
    for (const Dividend& d : rq.dividends) {
        if (rq.div_type == 1) s -= d.amount * std::exp(-r * d.time);
        else if (rq.div_type == 2) s *= 1.0 - d.amount / 100.0;
        else s -= d.amount;
    }
    return s;
}

PriceOutcome price_request(const GarchRequest& rq) {
    switch (rq.model) {
        case 1:
        case 3: return closed_form_price(rq);
        case 20:
        case 22: return lattice_price(rq);
        default: return monte_carlo_price(rq, spot_net_of_dividends(rq));
    }
}

int64_t default_steps(double expiry, double today) {
    // An expiry 90 days ahead gives 62 steps in dates; 0.25 years gives 63.
    double n = in_dates(today) ? std::trunc((expiry - today) * 0.690410958) : std::trunc(expiry * 252.0);
    // The negated test also turns NaN into 10.
    if (!(n >= 10.0)) n = 10.0;
    // Anything above the step limit stays above it.
    return static_cast<int64_t>(std::min(n, 2.0 * static_cast<double>(max_steps)));
}

NumArray* calc_price_result(const NumArray* rate, double spot, double strike, const NumArray* volatility,
                            double expiry, double div_rate, int16_t option_class, int16_t model,
                            const NumArray* exotic, int32_t steps, int32_t simulations, const NumArray* div_amounts,
                            const NumArray* div_dates, int16_t div_type, int32_t convention, double today,
                            double spot_date, double value_date, double trading_hours) {
    EngineArguments a;
    a.pricing = true;
    a.option_class = option_class == 2 ? 0 : option_class;
    a.model = model;
    a.strike = strike;
    // Goes by the last digit, so lattice codes 20 and 22 also get default steps, while closed-form
    // codes 1 and 3 keep a 0.
    const bool monte_carlo_steps = model % 10 != 1 && model % 10 != 3;
    a.steps = steps == 0 && monte_carlo_steps ? default_steps(expiry, today) : steps;
    a.simulations = simulations;
    WorksheetArguments w{rate,      spot,        volatility, expiry, div_rate,   div_amounts,  div_dates,
                         div_type,  convention,  today,      spot_date, value_date, trading_hours};
    // The first nonzero code ends the call and is reported in the third row.
    if (const int c = prepare_shared(w, a)) return result_rows(failed(c));
    a.exotic = exotic_in_years(exotic, today);
    GarchRequest rq;
    if (const int c = make_request(a, rq)) return result_rows(failed(c));
    return result_rows(price_request(rq));
}

}  // namespace kedo::garch
