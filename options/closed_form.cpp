/*
 * Computes closed-form option values and sensitivities under lognormal and normal models.
 * Curve-based inputs and scalar inputs each have a make_setup overload that finds rates, spot and
 * principal ratio; finish_setup then derives the discount factors and the d terms that the price
 * and Greek formulas share. Callers must test ok before reading anything else from the Setup. The
 * ratio is applied last, once a formula has given its result, and invalid input comes out as
 * ERROR_VALUE.
 */
#include "options/closed_form.h"

#include <cmath>

#include "frame/num_array.h"
#include "options/term_curve.h"

namespace kedo::options {

namespace {

// Stands in for a zero expiry, volatility or normal width, so the divisions stay defined and the
// price tends to its limit value. For example, S = 110, K = 100 and zero rates with zero
// volatility drive both normal_cdf terms to 1, and the call is worth 10.
constexpr double tiny = 1e-30;
constexpr double trading_days = 252.0;

// Shared pieces of one closed-form valuation. Only `ok` is set up front: the
// rest is filled by make_setup before it is read (no block clear on the hot path).
struct Setup {
    bool ok;
    bool call;
    bool normal;
    int model;
    double s;  // adjusted spot (100 minus it for the 100-minus models)
    double k;
    double t;
    double sigma;
    double r;
    double b;
    // Scales the finished value or Greek; 1 when no principal adjustment applies.
    double ratio;
    double sqrt_t;
    double df;        // e^(-rT)
    double carry_df;  // e^((b-r)T)
    double forward;  // normal models only (lognormal Greeks form it when needed)
    double log_fk;   // ln(F/K), lognormal
    double d1, d2;   // lognormal
    // w is the standard deviation of the underlying at expiry, in price units, and d is (F - K) /
    // w.
    double w, d;    // normal
};

// The arithmetic of a setup once the rates, the spot net of dividends and the
// principal ratio are known. Inlined into each caller, so that the setup
// lives in registers rather than in a record on the way to the price.
[[gnu::always_inline]] inline Setup finish_setup(int model, int16_t option_class, const MarketRates& m, double spot,
                                                 double strike, double expiry, double ratio) {
    Setup su;
    su.ok = false;
    su.model = model;
    su.call = option_class != PUT;
    su.normal = is_normal_model(model);
    su.r = m.r;
    su.b = m.carry;
    su.sigma = m.sigma;
    su.s = spot;
    su.k = strike;
    su.t = expiry;
    su.ratio = ratio;

    if (su.normal) {
        if (su.t == 0.0) su.t = tiny;
        // A NaN expiry passes a plain comparison with zero, so it is tested separately; the early
        // return leaves ok false.
        if (su.t < 0.0 || std::isnan(su.t)) return su;
        su.sqrt_t = std::sqrt(su.t);
        // Models 9 and 11 take sigma in price units. The other normal models take it as a fraction
        // of spot, which is why their Greeks carry extra terms in normal_greek.
        su.w = (model == 9 || model == 11) ? su.sigma * su.sqrt_t : su.sigma * su.s * su.sqrt_t;
        su.w = std::fabs(su.w);
        if (su.w == 0.0) su.w = tiny;
    } else {
        if (su.t == 0.0) su.t = tiny;
        if (su.sigma == 0.0) su.sigma = tiny;
        // A call on the quoted price is a put on 100 minus it: a call with spot 95 and strike 94
        // becomes a put with spot 5 and strike 6, and both pay 1.
        if (is_hundred_minus(model)) {
            su.s = 100.0 - su.s;
            su.k = 100.0 - su.k;
            su.call = !su.call;
            su.b = 0.0;
        }
        // The negated form rejects NaN as well as values at or below zero, before the logarithm
        // and the square root are taken.
        if (!(su.s > 0.0 && su.k > 0.0 && su.t > 0.0)) return su;
        su.sqrt_t = std::sqrt(su.t);
    }
    su.df = std::exp(-su.r * su.t);
    const double carry_exponent = (su.b - su.r) * su.t;
    su.carry_df = carry_exponent == 0.0 ? 1.0 : std::exp(carry_exponent);
    if (su.normal) {
        su.forward = su.s * std::exp(su.b * su.t);
        su.d = (su.forward - su.k) / su.w;
    } else {
        // ln(S e^(bT) / K) as ln(S/K) + bT: no exponential for the forward.
        const double vol_t = su.sigma * su.sqrt_t;
        su.log_fk = std::log(su.s / su.k) + su.b * su.t;
        su.d1 = (su.log_fk + su.t * su.sigma * su.sigma / 2.0) / vol_t;
        su.d2 = su.d1 - vol_t;
    }
    su.ok = true;
    return su;
}

Setup make_setup(const OptionInputs& in) {
    const int model = in.model;
    if (!valid_model(model) || in.dividends.mismatched()) {
        Setup su;
        su.ok = false;
        return su;
    }
    const MarketRates m = market_rates(in);
    // Without dividends the spot is used unchanged and the ratio is 1, which skips both walks over
    // the schedule.
    const bool dividends = in.dividends.count() != 0;
    return finish_setup(model, in.option_class, m, dividends ? adjusted_spot(in) : in.spot, in.strike, in.expiry,
                        dividends ? principal_ratio(in) : 1.0);
}

[[gnu::always_inline]] inline Setup make_setup(const ScalarOption& o) {
    if (!valid_model(o.model)) {
        Setup su;
        su.ok = false;
        return su;
    }
    return finish_setup(o.model, o.option_class, scalar_market_rates(o), o.spot, o.strike, o.time, 1.0);
}

[[gnu::always_inline]] inline double lognormal_price(const Setup& su) {
    const double nd1 = normal_cdf(su.d1);
    const double nd2 = normal_cdf(su.d2);
    if (su.call) return su.s * su.carry_df * nd1 - su.k * su.df * nd2;
    // N(d) - 1 equals -N(-d), so the put reuses the two values already computed for the call.
    return su.s * su.carry_df * (nd1 - 1.0) - su.k * su.df * (nd2 - 1.0);
}

[[gnu::always_inline]] inline double normal_price(const Setup& su) {
    const double call = su.df * su.w * (normal_pdf(su.d) + su.d * normal_cdf(su.d));
    if (su.call) return call;
    // Put-call parity: put = call + K df - S carry_df. With S = 100, K = 105 and zero rates the
    // put is worth the call plus 5.
    return su.k * su.df - su.s * su.carry_df + call;
}

double lognormal_greek(const Setup& su, Quantity q) {
    const double vol_t = su.sigma * su.sqrt_t;
    const double pd1 = normal_pdf(su.d1);
    const double pd2 = normal_pdf(su.d2);
    switch (q) {
        case Quantity::delta: {
            // The two density terms cancel in exact arithmetic because F pd1 = K pd2, leaving
            // carry_df N(d1) for a call.
            double delta = su.carry_df * (pd1 / vol_t + normal_cdf(su.d1)) - su.k * su.df * pd2 / (su.s * vol_t);
            if (!su.call) delta -= su.carry_df;
            // The setup's spot falls by 1 when the quoted price rises by 1, so the sign turns
            // back. Gamma needs no such step, since a second derivative is unchanged by it.
            return is_hundred_minus(su.model) ? -delta : delta;
        }
        case Quantity::gamma: return pd1 * su.carry_df / (su.s * vol_t);
        // The bracketed factors are the derivatives of d1 and, with its sign reversed, d2 by
        // sigma. Dividing by 100 gives the change for 0.01 of volatility, equal for calls and
        // puts.
        case Quantity::kappa: {
            const double lfk = su.log_fk / (su.sigma * su.sigma * su.sqrt_t);
            const double half = su.sqrt_t / 2.0;
            return ((lfk + half) * pd2 * su.k * su.df + (half - lfk) * pd1 * su.s * su.carry_df) / 100.0;
        }
        // Derivative by time to expiry with the forward held fixed, so value gained from a longer
        // expiry is positive. It is stated per trading day.
        case Quantity::theta: {
            const double f = su.s * std::exp(su.b * su.t);
            const double d1t = -su.log_fk / (2.0 * su.sigma * su.t * su.sqrt_t) + su.sigma / (4.0 * su.sqrt_t);
            const double d2t = d1t - su.sigma / (2.0 * su.sqrt_t);
            double big = su.df * (f * pd1 * d1t - su.r * f * normal_cdf(su.d1) - su.k * pd2 * d2t +
                                  su.r * su.k * normal_cdf(su.d2));
            // The put is the call less df (F - K); with F fixed, the derivative of that difference
            // adds r df (F - K).
            if (!su.call) big += su.r * su.df * (f - su.k);
            return big / trading_days;
        }
        // As theta, but with the spot held fixed: the forward then drifts with the carry, which
        // brings in the b terms.
        case Quantity::theta2: {
            const double d1s = -std::log(su.s / su.k) / (2.0 * su.sigma * su.t * su.sqrt_t) +
                               su.b / (2.0 * su.sigma * su.sqrt_t) + su.sigma / (4.0 * su.sqrt_t);
            double big = su.k * su.df * (su.r * normal_cdf(su.d2) - pd2 * (d1s - su.sigma / (2.0 * su.sqrt_t))) +
                         su.s * ((su.b - su.r) * su.carry_df * normal_cdf(su.d1) + pd1 * d1s * su.carry_df);
            if (!su.call) big -= su.k * su.df * su.r + su.s * (su.b - su.r) * su.carry_df;
            return big / trading_days;
        }
        default: return ERROR_VALUE;
    }
}

double normal_greek(const Setup& su, Quantity q) {
    // For these models w grows with the spot, so delta and gamma must also differentiate w. The
    // choice must agree with the one for w in finish_setup.
    const bool relative = su.model == 8 || su.model == 10;
    const double pd = normal_pdf(su.d);
    switch (q) {
        case Quantity::delta: {
            double delta = normal_cdf(su.d) * su.carry_df;
            if (relative) delta += pd * su.df * su.sigma * su.sqrt_t;
            if (!su.call) delta -= su.carry_df;
            return delta;
        }
        case Quantity::gamma:
            if (relative) return (su.carry_df / su.w - su.df * su.d / su.s) * su.k * pd / su.s;
            // The spot moves the forward by e^(bT), so this is df times that factor squared, times
            // the density over w.
            return pd * std::exp((2.0 * su.b - su.r) * su.t) / su.w;
        case Quantity::kappa: {
            const double kappa = pd * su.df * su.sqrt_t;
            // The relative models give the change for 0.01 of sigma, the absolute ones for a whole
            // unit of it.
            return relative ? kappa * su.s / 100.0 : kappa;
        }
        default: return ERROR_VALUE;
    }
}

}  // namespace

double intrinsic_value(double spot, double strike, int16_t option_class) {
    const double payoff = option_class != PUT ? spot - strike : strike - spot;
    // Must come before the floor at zero, which would turn a NaN payoff into 0.
    if (!std::isfinite(payoff)) return ERROR_VALUE;
    return payoff > 0.0 ? payoff : 0.0;
}

MarketRates market_rates(const OptionInputs& in) {
    MarketRates m;
    m.r = effective_rate(in.rate, in.basis, in.spot_time, in.value_time, in.expiry);
    m.q = effective_rate(in.div_rate, in.basis, in.spot_time, in.value_time, in.expiry);
    m.carry = zero_carry(in.model) ? 0.0 : m.r - m.q;
    m.sigma = curve_value(in.vol, in.expiry);
    return m;
}

double dividend_growth(const OptionInputs& in, double t) { return growth_factor(in.rate, in.basis, t); }

double adjusted_spot(const OptionInputs& in) {
    double s = in.spot;
    const DividendSchedule& dv = in.dividends;
    const std::size_t n = dv.count();
    // Runs from the last entry to the first, and the order matters when types mix. For a spot of
    // 100, a 10 percent entry followed by a cash entry of 2 gives (100 - 2) * 0.9 = 88.2, not 88.
    for (std::size_t i = n; i-- > 0;) {
        const double t = dv.times[i];
        // Only dividends after time 0 and up to expiry count; the negated test also drops a NaN
        // time.
        if (!(t > 0.0 && t <= in.expiry)) continue;
        const double amount = dv.amounts[i];
        if (is_discounted_cash(dv.type)) {
            const double g = dividend_growth(in, t);
            if (g != 0.0) s -= amount / g;
        } else if (is_percentage(dv.type)) {
            s *= 1.0 - amount / 100.0;
        } else {
            s -= amount;
        }
    }
    return s;
}

// Principal at the last paying dividend within the option's life, over the principal already in
// force at time 0. With principal 100, 80, 60, dividend times 0.5 and 1, and expiry 1, end is 2,
// start is 0 and the ratio is 0.6.
double principal_ratio(const OptionInputs& in) {
    const DividendSchedule& dv = in.dividends;
    if (!dv.principal_valid()) return 1.0;
    const std::size_t n = dv.count();
    // Dividends numbered 1..n; principal element k is the principal after dividend k.
    std::size_t end = 0;
    std::size_t k = n;
    for (; k >= 1; --k) {
        const double t = dv.times[k - 1];
        if (t > 0.0 && t <= in.expiry && dv.amounts[k - 1] != 0.0) {
            end = k;
            break;
        }
    }
    if (end == 0) return 1.0;
    std::size_t start = 0;
    // Looks for the latest earlier dividend at or before time 0. If there is none, start stays 0,
    // the principal before the first dividend. With end = 1 the loop body does not run.
    for (std::size_t j = end - 1; j >= 1; --j) {
        if (dv.times[j - 1] <= 0.0) {
            start = j;
            break;
        }
    }
    const double ps = dv.principal[start];
    if (start < end && ps != 0.0) return dv.principal[end] / ps;
    return 1.0;
}

namespace {

template <typename Inputs>
[[gnu::always_inline]] inline double value_of(const Inputs& in) {
    const Setup su = make_setup(in);
    if (!su.ok) return ERROR_VALUE;
    const double v = su.normal ? normal_price(su) : lognormal_price(su);
    return finite_or_error(v * su.ratio);
}

template <typename Inputs>
[[gnu::always_inline]] inline double greek_of(const Inputs& in, Quantity q) {
    const Setup su = make_setup(in);
    if (!su.ok) return ERROR_VALUE;
    const double g = su.normal ? normal_greek(su, q) : lognormal_greek(su, q);
    // Returned before scaling, since multiplying by the ratio could change the error value into an
    // ordinary number.
    if (is_error(g)) return g;
    return finite_or_error(g * su.ratio);
}

}  // namespace

MarketRates scalar_market_rates(const ScalarOption& o) {
    // The rates of 1 x 1 curves read as market_rates reads them, from spot
    // time 0 to the value time max(T, 0) on basis 0: over a positive expiry a
    // curve's effective rate is its own rate while r T stays well inside the
    // exponent range; the rest takes the curve path.
    const double t = o.time;
    const auto rate_of = [t](double rate) {
        // A rate of 0.05 over 2 years gives 0.1 and is returned directly. A zero, negative or NaN
        // expiry fails the first test and takes the curve path.
        if (t > 0.0 && rate * t < 700.0 && rate * t > -700.0) return rate;
        const ScalarArray curve(rate);
        return effective_rate(curve.get(), 0, 0.0, 0.0 >= t ? 0.0 : t, t);
    };
    MarketRates m;
    m.r = rate_of(o.rate);
    m.q = rate_of(o.div_rate);
    m.carry = zero_carry(o.model) ? 0.0 : m.r - m.q;
    m.sigma = o.vol;
    return m;
}

double closed_form_value(const OptionInputs& in) { return value_of(in); }
double closed_form_greek(const OptionInputs& in, Quantity q) { return greek_of(in, q); }

double scalar_closed_form(Quantity q, double rate, double spot, double strike, double vol, double time, double div_rate,
                          int16_t option_class, int16_t model) {
    const ScalarOption o{rate, spot, strike, vol, time, div_rate, option_class, model};
    // Price has its own path because both Greek functions answer it with ERROR_VALUE.
    return q == Quantity::price ? value_of(o) : greek_of(o, q);
}

}  // namespace kedo::options
