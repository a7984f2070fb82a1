#include "garch/discrete_monitoring.h"

#include <algorithm>
#include <cmath>

#include "garch/bivariate_normal.h"
#include "garch/garch_request.h"
#include "garch/garch_status.h"
#include "garch/normal_distribution.h"
#include "garch/quadrature.h"

namespace kedo::garch {

namespace {

bool down_kind(int kind) { return kind == kind_down_in || kind == kind_down_out; }
bool knock_in(int kind) { return kind == kind_down_in || kind == kind_up_in; }

double checked(double v) { return std::isfinite(v) ? v : encode_status(code_invalid); }

// Phi(a) - Phi(b) for a >= b without losing digits in the upper tail.
double exact_between(double a, double b) {
    if (b > 0.0) return normal_cdf_exact(-b) - normal_cdf_exact(-a);
    return normal_cdf_exact(a) - normal_cdf_exact(b);
}

// A lognormal level over one period of length t from the level `from`:
// forward F, and the standardised distances of a level x.
struct Lognormal {
    double from, forward, drift, sd;  // drift = (b - sigma^2/2) t, sd = sigma sqrt(t)
    double d2(double x) const {
        if (x <= 0.0) return INFINITY;
        if (x == INFINITY) return -INFINITY;
        return (std::log(from / x) + drift) / sd;
    }
    double d1(double x) const { return d2(x) + sd; }
    // E[(S - K) 1{lo < S < hi}] for a call, E[(K - S) 1{lo < S < hi}] for a
    // put, undiscounted.
    double vanilla_between(double K, bool call, double lo, double hi) const {
        if (call) {
            const double a = std::max(lo, K);
            if (!(a < hi)) return 0.0;
            return forward * exact_between(d1(a), d1(hi)) - K * exact_between(d2(a), d2(hi));
        }
        const double c = std::min(hi, K);
        if (!(lo < c)) return 0.0;
        return K * exact_between(-d2(c), -d2(lo)) - forward * exact_between(-d1(c), -d1(lo));
    }
};

}  // namespace

double barrier_once(const ConstantVolInputs& in, int kind, double H, double R) {
    const double S = in.spot, K = in.strike, T = in.expiry, sigma = in.vol;
    const double s = sigma * std::sqrt(T);
    const double dq = std::exp(-in.div_rate * T), dr = std::exp(-in.rate * T);
    const auto d1 = [&](double x) { return (std::log(S / x) + (in.carry() + sigma * sigma / 2.0) * T) / s; };
    const auto d2 = [&](double x) { return d1(x) - s; };
    double v;
    if (kind == kind_down_in || kind == kind_up_out) {
        // Live below the barrier.
        if (!in.call)
            v = H <= K ? K * dr * normal_cdf(-d2(H)) - S * dq * normal_cdf(-d1(H)) : european_value(in);
        else
            v = H <= K ? 0.0
                       : S * dq * (normal_cdf(d1(K)) - normal_cdf(d1(H))) - K * dr * (normal_cdf(d2(K)) - normal_cdf(d2(H)));
        v += R * dr * normal_cdf(d2(H));
    } else {
        // Live above the barrier.
        if (!in.call)
            v = K <= H ? 0.0
                       : K * dr * (normal_cdf(-d2(K)) - normal_cdf(-d2(H))) -
                             S * dq * (normal_cdf(-d1(K)) - normal_cdf(-d1(H)));
        else
            v = K <= H ? S * dq * normal_cdf(d1(H)) - K * dr * normal_cdf(d2(H)) : european_value(in);
        v += R * dr * normal_cdf(-d2(H));
    }
    return checked(v);
}

double barrier_twice(const ConstantVolInputs& in, int kind, double H, double R) {
    const double S = in.spot, K = in.strike, T = in.expiry, sigma = in.vol, b = in.carry();
    const double half = T / 2.0;
    const double drift_half = (b - sigma * sigma / 2.0) * half, sd_half = sigma * std::sqrt(half);
    const bool down = down_kind(kind);
    // The live region of one observation: above a down barrier, below an up one.
    const double live_lo = down ? H : 0.0, live_hi = down ? INFINITY : H;

    // Option terms: the value over the second half given the level at T/2,
    // against the standard normal density of that level.
    const auto integrand = [&](double z) {
        const double level = S * std::exp(drift_half + sd_half * z);
        const Lognormal second{level, level * std::exp(b * half), drift_half, sd_half};
        const bool first_live = down ? level > H : level < H;
        const double all = second.vanilla_between(K, in.call, 0.0, INFINITY);
        const double live = second.vanilla_between(K, in.call, live_lo, live_hi);
        double v;
        if (knock_in(kind))
            v = first_live ? all - live : all;
        else
            v = first_live ? live : 0.0;
        return v * std::exp(-z * z / 2.0) * 0.3989422804014327;
    };
    const double z_barrier = (std::log(H / S) - drift_half) / sd_half;
    const double lo = std::min(0.0, sd_half) - 12.0, hi = std::max(0.0, sd_half) + 12.0;
    const double tolerance = 1e-12 * std::max(S, K);
    double option = 0.0;
    for (const auto& [a, c] : {std::pair{lo, std::clamp(z_barrier, lo, hi)}, std::pair{std::clamp(z_barrier, lo, hi), hi}}) {
        const QuadratureResult part = integrate(integrand, a, c, tolerance / 2.0);
        if (!part.converged) return encode_status(code_integration);
        option += part.value;
    }
    option *= std::exp(-in.rate * T);

    // Rebate terms.
    const double d2h = (std::log(S / H) + drift_half) / sd_half;
    const double d2T = (std::log(S / H) + (b - sigma * sigma / 2.0) * T) / (sigma * std::sqrt(T));
    const double rho = std::sqrt(0.5);
    const double first_breach = down ? normal_cdf(-d2h) : normal_cdf(d2h);
    const double both_live = down ? bivariate_normal(d2h, d2T, rho) : bivariate_normal(-d2h, -d2T, rho);
    const double first_live = down ? normal_cdf(d2h) : normal_cdf(-d2h);
    double rebate;
    if (knock_in(kind))
        rebate = R * std::exp(-in.rate * T) * both_live;
    else
        rebate = R * (std::exp(-in.rate * half) * first_breach + std::exp(-in.rate * T) * (first_live - both_live));
    return checked(option + rebate);
}

double lookback_once(const ConstantVolInputs& in) {
    // S_T against the extreme: a vanilla struck at it.
    return european_value(in);
}

double lookback_twice(const ConstantVolInputs& in) {
    const double S = in.spot, m = in.strike, T = in.expiry, sigma = in.vol, b = in.carry(), r = in.rate;
    const double half = T / 2.0;
    const double sh = sigma * std::sqrt(half), sT = sigma * std::sqrt(T);
    const double mu = b - sigma * sigma / 2.0;
    const double rho = std::sqrt(0.5);
    // Distances of the extreme at T/2 and T, and those of the increment over
    // the second half (independent of the level at T/2).
    const double d2h = (std::log(S / m) + mu * half) / sh, d1h = d2h + sh;
    const double d2T = (std::log(S / m) + mu * T) / sT, d1T = d2T + sT;
    const double e2 = mu * half / sh, e1 = e2 + sh;
    const double grow_h = std::exp(b * half), grow_T = std::exp(b * T);
    double expected;
    if (in.call) {
        // E[min(m, S1, S2)] = m - E[(m - S1)+] - E[(min(m, S1) - S2)+].
        const double put_first = m * normal_cdf(-d2h) - S * grow_h * normal_cdf(-d1h);
        const double below_first = S * grow_h * normal_cdf(-d1h) * (normal_cdf(-e2) - grow_h * normal_cdf(-e1));
        const double below_m = m * (normal_cdf(d2h) - bivariate_normal(d2h, d2T, rho)) -
                               S * grow_T * (normal_cdf(d1h) - bivariate_normal(d1h, d1T, rho));
        const double minimum = m - put_first - below_first - below_m;
        expected = S * grow_T - minimum;
    } else {
        // E[max(M, S1, S2)] = M + E[(S1 - M)+] + E[(max(M, S1) - S2)+ ...].
        const double call_first = S * grow_h * normal_cdf(d1h) - m * normal_cdf(d2h);
        const double above_first = S * grow_h * normal_cdf(d1h) * (grow_h * normal_cdf(e1) - normal_cdf(e2));
        const double above_m = S * grow_T * (normal_cdf(d1T) - bivariate_normal(d1h, d1T, rho)) -
                               m * (normal_cdf(d2T) - bivariate_normal(d2h, d2T, rho));
        const double maximum = m + call_first + above_first + above_m;
        expected = maximum - S * grow_T;
    }
    return checked(std::exp(-r * T) * expected);
}

}  // namespace kedo::garch
