/*
 * Prices European, digital, barrier, touch, lookback and compound options by formula under
 * constant volatility. The pricing functions validate their inputs through european_checks and
 * report a failure as a status encoded in the returned double, so intermediate results are tested
 * before they enter further arithmetic. Barriers and lookbacks start from the continuously watched
 * value, then use exact values for one or two observation dates and interpolate for more. Touch
 * options are priced as barrier rebates, and compound options need a root search first.
 */
#include "garch/constant_vol_closed_form.h"

#include <cmath>
#include <functional>

#include "garch/bivariate_normal.h"
#include "garch/discrete_monitoring.h"
#include "garch/garch_request.h"
#include "garch/garch_status.h"
#include "garch/normal_distribution.h"
#include "garch/root_search.h"

namespace kedo::garch {

namespace {

// NaN fails both comparisons, so it is rejected together with zero and negative values.
bool in_range(double x) { return x > 0.0 && x <= 1e50; }

double fail(int code) { return encode_status(code); }

bool down_kind(int kind) { return kind == kind_down_in || kind == kind_down_out; }
bool knock_in(int kind) { return kind == kind_down_in || kind == kind_up_in; }

// A value is usable when it is finite; anything else is an invalid
// intermediate value.
double checked(double v) { return std::isfinite(v) ? v : fail(code_invalid); }

// The continuously watched barrier (Reiner-Rubinstein).
double continuous_barrier(const ConstantVolInputs& in, int kind, double H, double R) {
    const double S = in.spot, K = in.strike, sigma = in.vol, T = in.expiry, r = in.rate, q = in.div_rate;
    const double b = in.carry();
    const double s = sigma * std::sqrt(T);
    const double phi = in.call ? 1.0 : -1.0;
    const double eta = down_kind(kind) ? 1.0 : -1.0;
    const double v2 = sigma * sigma;
    // With this drift term, (1 + mu) * s equals (b + v2 / 2) * T / s, the usual drift part of d1.
    const double mu = (b - v2 / 2.0) / v2;
    const double lambda = std::sqrt(mu * mu + 2.0 * r / v2);
    const double ratio = H / S;
    const double p_c1 = barrier_power(ratio, 2.0 * (mu + 1.0));
    const double p_c2 = barrier_power(ratio, 2.0 * mu);
    const double p_f1 = barrier_power(ratio, mu + lambda);
    const double p_f2 = barrier_power(ratio, mu - lambda);
    // A power may come back as an encoded status; mixed into the sums below it would pass for an
    // ordinary number.
    for (double p : {p_c1, p_c2, p_f1, p_f2})
        if (is_encoded_status(p)) return p;
    const double dq = std::exp(-q * T), dr = std::exp(-r * T);
    const double x1 = std::log(S / K) / s + (1.0 + mu) * s;
    const double x2 = std::log(S / H) / s + (1.0 + mu) * s;
    const double y1 = std::log(H * H / (S * K)) / s + (1.0 + mu) * s;
    const double y2 = std::log(H / S) / s + (1.0 + mu) * s;
    const double z = std::log(H / S) / s + lambda * s;
    // A is the vanilla option and B the same expression with the barrier in place of the strike
    // inside the probabilities. C and D are their reflections at the barrier, weighted by the
    // barrier powers.
    const double A = phi * S * dq * normal_cdf(phi * x1) - phi * K * dr * normal_cdf(phi * x1 - phi * s);
    const double B = phi * S * dq * normal_cdf(phi * x2) - phi * K * dr * normal_cdf(phi * x2 - phi * s);
    const double C = phi * S * dq * p_c1 * normal_cdf(eta * y1) - phi * K * dr * p_c2 * normal_cdf(eta * y1 - eta * s);
    const double D = phi * S * dq * p_c1 * normal_cdf(eta * y2) - phi * K * dr * p_c2 * normal_cdf(eta * y2 - eta * s);
    // E is the rebate of a knock-in that never triggers, discounted from expiry. F is the rebate
    // of a knock-out, paid at the hit, so its discounting sits in the lambda powers instead of dr.
    const double E = R * dr * (normal_cdf(eta * x2 - eta * s) - p_c2 * normal_cdf(eta * y2 - eta * s));
    const double F = R * (p_f1 * normal_cdf(eta * z) + p_f2 * normal_cdf(eta * z - 2.0 * eta * lambda * s));
    const bool above = K > H;
    double v = 0.0;
    // For the same option, barrier and rebate, the knock-in and knock-out rows add up to A + E + F
    // in every case. A down call with the strike above the barrier has C + E and A - C + F, so
    // without a rebate the pair equals the vanilla. A change to one row must keep this sum.
    switch (kind) {
        case kind_down_in:
            v = in.call ? (above ? C + E : A - B + D + E) : (above ? B - C + D + E : A + E);
            break;
        case kind_up_in:
            v = in.call ? (above ? A + E : B - C + D + E) : (above ? A - B + D + E : C + E);
            break;
        case kind_down_out:
            v = in.call ? (above ? A - C + F : B - D + F) : (above ? A - B + C - D + F : F);
            break;
        default:  // up-and-out
            v = in.call ? (above ? F : A - B + C - D + F) : (above ? B - D + F : A - C + F);
            break;
    }
    return checked(v);
}

// The value of a barrier kind at its step count, the barrier and rebate
// already checked and the strike moved off the barrier.
double barrier_by_steps(const ConstantVolInputs& in, int kind, double H, double R) {
    const double continuous = continuous_barrier(in, kind, H, R);
    // Zero steps means continuous watching, not an absence of observations. Each later stage runs
    // only if the step count needs it and the previous value is not a status.
    if (in.steps == 0 || is_encoded_status(continuous)) return continuous;
    const double once = barrier_once(in, kind, H, R);
    if (in.steps == 1 || is_encoded_status(once)) return once;
    const double twice = barrier_twice(in, kind, H, R);
    if (in.steps == 2 || is_encoded_status(twice)) return twice;
    return interpolate_monitoring(continuous, once, twice, in.steps);
}

double bsm(double S, double K, double T, double r, double q, double sigma, bool call) {
    // Callers must make s positive, since both d1 and d2 depend on dividing by it.
    const double s = sigma * std::sqrt(T);
    const double d1 = (std::log(S / K) + (r - q + sigma * sigma / 2.0) * T) / s;
    const double d2 = d1 - s;
    if (call) return S * std::exp(-q * T) * normal_cdf(d1) - K * std::exp(-r * T) * normal_cdf(d2);
    return K * std::exp(-r * T) * normal_cdf(-d2) - S * std::exp(-q * T) * normal_cdf(-d1);
}

}  // namespace

double barrier_power(double ratio, double exponent) {
    const double v = std::pow(ratio, exponent);
    // Overflow is capped at a large finite value so that the products built on it do not start
    // from infinity.
    if (v == INFINITY) return 1e50;
    if (v == -INFINITY) return -99999999.4 - 2 * 0.0001;
    if (std::isnan(v)) return -99999999.4 - 3 * 0.0001;
    // Subnormal results are flushed to zero.
    if (v != 0.0 && std::fpclassify(v) == FP_SUBNORMAL) return 0.0;
    return v;
}

int european_checks(const ConstantVolInputs& in) {
    // The order matters when several inputs are bad: the first failing test decides the reported
    // code.
    if (!in_range(in.spot)) return code_spot;
    if (!in_range(in.strike)) return code_strike;
    if (!in_range(in.vol)) return code_volatility;
    if (!in_range(in.expiry)) return code_expiry;
    // Negative rates are accepted; writing the test as a negated comparison also catches NaN.
    if (!(std::fabs(in.rate) <= 1e50)) return code_rate;
    if (!(std::fabs(in.div_rate) <= 1e50)) return code_dividend_rate;
    // Volatility and expiry can each be in range while this product underflows: 1e-300 for both
    // gives 0, and the formulas divide by it.
    if (!(in.vol * std::sqrt(in.expiry) > 0.0)) return code_invalid;
    return code_ok;
}

double european_value(const ConstantVolInputs& in) {
    if (const int c = european_checks(in)) return fail(c);
    return checked(bsm(in.spot, in.strike, in.expiry, in.rate, in.div_rate, in.vol, in.call));
}

double cash_or_nothing(const ConstantVolInputs& in, double amount) {
    if (const int c = european_checks(in)) return fail(c);
    const double s = in.vol * std::sqrt(in.expiry);
    const double d2 = (std::log(in.spot / in.strike) + (in.carry() - in.vol * in.vol / 2.0) * in.expiry) / s;
    const double n = normal_cdf(d2);
    // The put takes the complement of the call's probability, so the two together are worth the
    // discounted amount.
    return checked(amount * std::exp(-in.rate * in.expiry) * (in.call ? n : 1.0 - n));
}

double asset_or_nothing(const ConstantVolInputs& in) {
    if (const int c = european_checks(in)) return fail(c);
    const double s = in.vol * std::sqrt(in.expiry);
    const double d1 = (std::log(in.spot / in.strike) + (in.carry() + in.vol * in.vol / 2.0) * in.expiry) / s;
    const double n = normal_cdf(d1);
    // Call and put together are worth the spot discounted at the dividend rate.
    return checked(in.spot * std::exp(-in.div_rate * in.expiry) * (in.call ? n : 1.0 - n));
}

double single_barrier(const ConstantVolInputs& given, int kind, double H, double R) {
    if (const int c = european_checks(given)) return fail(c);
    if (!in_range(H)) return fail(code_barrier);
    if (!(std::fabs(R) <= 1e50)) return fail(code_rebate);
    if (given.steps < 0) return fail(code_steps);
    // The strike is adjusted in a copy only; the vanilla returned for a triggered knock-in uses
    // the caller's own strike. For an up-and-in at 100 the copy gets 99.99999999, which selects
    // the rows for a strike below the barrier.
    ConstantVolInputs in = given;
    // A strike on the barrier moves just to the side that keeps the
    // decomposition's cases apart.
    if (in.strike == H) in.strike *= (kind == kind_up_in || kind == kind_down_out) ? 0.9999999999 : 1.0000000001;
    // Already at or beyond the barrier: knocked in (the vanilla) or out (the
    // rebate, paid now).
    const bool beyond = down_kind(kind) ? given.spot <= H : given.spot >= H;
    if (beyond) return knock_in(kind) ? european_value(given) : R;
    return barrier_by_steps(in, kind, H, R);
}

double one_touch(const ConstantVolInputs& given, int kind, double amount) {
    if (const int c = european_checks(given)) return fail(c);
    // The strike field carries the touch level here, and it becomes the barrier of the option
    // priced below.
    const double H = given.strike;
    // Only the rebate terms of a knock-out struck far on the other side.
    ConstantVolInputs in = given;
    if (kind == kind_up_touch) {
        // For a touch level of 110 this is an up-and-out call struck at 220. It can never pay
        // before being knocked out, and its row in continuous_barrier is F alone.
        in.strike = 2.0 * H;
        in.call = true;
        return single_barrier(in, kind_up_out, H, amount);
    }
    // The mirror case: a down-and-out put struck at half the barrier also reduces to F.
    in.strike = H / 2.0;
    in.call = false;
    return single_barrier(in, kind_down_out, H, amount);
}

double floating_lookback(const ConstantVolInputs& given) {
    if (const int c = european_checks(given)) return fail(c);
    if (given.steps < 0) return fail(code_steps);
    ConstantVolInputs in = given;
    // A spot beyond the recorded extreme is the new extreme.
    if (in.call ? in.strike > in.spot : in.strike < in.spot) in.strike = in.spot;
    // The strike is the recorded minimum for a call and the recorded maximum for a put. A call
    // with minimum 100 and spot 95 is therefore priced with m = 95.
    const double S = in.spot, m = in.strike, sigma = in.vol, T = in.expiry, r = in.rate, b = in.carry();
    // carry_term divides by the carry, so a carry of exactly zero is refused.
    if (b == 0.0) return fail(code_invalid);
    const double s = sigma * std::sqrt(T);
    const double v2 = sigma * sigma;
    const double a1 = (std::log(S / m) + (b + v2 / 2.0) * T) / s;
    const double a2 = a1 - s;
    const double power = std::pow(S / m, -2.0 * b / v2);
    const double shift = 2.0 * b * std::sqrt(T) / sigma;
    const double carry_term = S * std::exp(-r * T) * v2 / (2.0 * b);
    double continuous;
    if (in.call) {
        continuous = S * std::exp((b - r) * T) * normal_cdf(a1) - m * std::exp(-r * T) * normal_cdf(a2) +
                     carry_term * (power * normal_cdf(-a1 + shift) - std::exp(b * T) * normal_cdf(-a1));
    } else {
        continuous = m * std::exp(-r * T) * normal_cdf(-a2) - S * std::exp((b - r) * T) * normal_cdf(-a1) +
                     carry_term * (-power * normal_cdf(a1 - shift) + std::exp(b * T) * normal_cdf(a1));
    }
    continuous = checked(continuous);
    if (in.steps == 0 || is_encoded_status(continuous)) return continuous;
    // The discrete values receive the copy with the updated extreme, so all three points of the
    // interpolation describe the same contract.
    const double once = lookback_once(in);
    if (in.steps == 1 || is_encoded_status(once)) return once;
    const double twice = lookback_twice(in);
    if (in.steps == 2 || is_encoded_status(twice)) return twice;
    return interpolate_monitoring(continuous, once, twice, in.steps);
}

double compound_option(const ConstantVolInputs& in, double K2, double T2, double underlying_class) {
    if (const int c = european_checks(in)) return fail(c);
    const double T = in.expiry;
    // The underlying option must outlive the compound strictly, because its remaining life tau is
    // used as an expiry and a zero would make the price formula divide by zero.
    if (!(T2 > T) || !(T2 <= 1e50)) return fail(code_expiry);
    if (underlying_class != 0.0 && underlying_class != 1.0) return fail(code_class);
    const bool underlying_call = underlying_class == 1.0;
    const double sigma = in.vol, r = in.rate, q = in.div_rate, b = in.carry(), S = in.spot, K = in.strike;
    const double tau = T2 - T;
    // The critical price at which the underlying option, with tau to run, is
    // worth the compound's strike.
    const auto excess = [&](double x) { return bsm(x, K2, tau, r, q, sigma, underlying_call) - K; };
    double critical = 0.0;
    // The search starts from the underlying's strike when that is positive and finite, otherwise
    // from the spot.
    if (!positive_root(excess, std::isfinite(K2) && K2 > 0.0 ? K2 : S, critical) || !(critical > 0.0))
        return fail(code_invalid);
    // Two signs fold the four combinations into one formula. A put on a call has w = -1 and phi =
    // 1, which negates the first limit and the correlation but leaves the second limit alone.
    const double w = in.call ? 1.0 : -1.0;
    const double phi = underlying_call ? 1.0 : -1.0;
    // Correlation of the log price at the two expiries: 0.25 and 1 year give 0.5.
    const double rho = std::sqrt(T / T2);
    const double sT = sigma * std::sqrt(T), sT2 = sigma * std::sqrt(T2);
    const double y1 = (std::log(S / critical) + (b + sigma * sigma / 2.0) * T) / sT;
    const double z1 = (std::log(S / K2) + (b + sigma * sigma / 2.0) * T2) / sT2;
    const double v = w * phi * S * std::exp(-q * T2) * bivariate_normal(w * phi * y1, phi * z1, w * rho) -
                     w * phi * K2 * std::exp(-r * T2) *
                         bivariate_normal(w * phi * (y1 - sT), phi * (z1 - sT2), w * rho) -
                     w * K * std::exp(-r * T) * normal_cdf(w * phi * (y1 - sT));
    return checked(v);
}

double interpolate_monitoring(double continuous, double once, double twice, int64_t n) {
    // Fits continuous + a / sqrt(n) + c / n so that n = 1 returns once, n = 2 returns twice and
    // large n tends to continuous. With 10, 12 and 11.5, a is about 2.414 and n = 4 gives about
    // 11.104.
    const double a = (2.0 * twice - once - continuous) / (std::sqrt(2.0) - 1.0);
    const double nn = static_cast<double>(n);
    const double v = continuous + a / std::sqrt(nn) + (once - continuous - a) / nn;
    if (!std::isfinite(v)) return fail(code_invalid);
    // A negative interpolated price is reported as invalid, not raised to zero.
    if (v < 0.0) return fail(code_invalid);
    return v;
}

}  // namespace kedo::garch
