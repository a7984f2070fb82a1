#include "garch/early_exercise.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "frame/vector_unit.h"
#include "garch/bivariate_normal.h"
#include "garch/garch_status.h"
#include "garch/normal_distribution.h"
#include "garch/root_search.h"
#include "garch/working_arrays.h"

namespace kedo::garch {

namespace {

double fail(int code) { return encode_status(code); }

// The spot net of dividends under the closed forms' rules; 0 or less when
// the dividends take it all.
double net_of(double spot, const ExerciseDividend* first, const ExerciseDividend* last, int type, double r) {
    double s = spot;
    for (const ExerciseDividend* d = first; d != last; ++d) {
        if (d->amount == 0.0) continue;
        if (type == 1) s -= d->amount * std::exp(-r * d->time);
        else if (type == 2) s *= 1.0 - d->amount / 100.0;
        else s -= d->amount;
    }
    return s;
}

// One step of the lattice over nodes j = first..i: v[j] becomes the larger
// of the discounted continuation and the exercise value, node[2j] - less for
// a call (Call) and less - node[2j] for a put. Each node reads v[j] and
// v[j + 1] before it writes v[j], so ascending order keeps the previous
// step's values.
template <bool Call>
inline void lattice_step(float* v, const float* node, std::size_t first, std::size_t i, float disc, float pu, float pd,
                         float less) {
    for (std::size_t j = first; j <= i; ++j) {
        const float ex = Call ? node[2 * j] - less : less - node[2 * j];
        v[j] = std::max(disc * (pu * v[j + 1] + pd * v[j]), ex);
    }
}

// The same step eight nodes at a time on AVX2, in the scalar order of
// operations: max(c, ex) is ex where c < ex, as MAXPS(ex, c) is. The even
// elements of the node row come from two loads and a shuffle. Returns the
// first node left for the scalar loop; the last element read is
// node[2i + 1], inside the row of 2n + 1 levels for a step i < n.
template <bool Call>
__attribute__((target("avx2"))) std::size_t wide_lattice_step(float* v, const float* node, std::size_t i, float disc,
                                                              float pu, float pd, float less) {
    const __m256 d = _mm256_set1_ps(disc), up = _mm256_set1_ps(pu), down = _mm256_set1_ps(pd);
    const __m256 l = _mm256_set1_ps(less);
    std::size_t j = 0;
    for (; j + 7 <= i; j += 8) {
        const __m256 lo = _mm256_loadu_ps(node + 2 * j), hi = _mm256_loadu_ps(node + 2 * j + 8);
        // Per 128-bit half: lo0 lo2 hi0 hi2 | lo4 lo6 hi4 hi6; then the four
        // pairs in order.
        const __m256 mixed = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 even = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(mixed), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 ex = Call ? _mm256_sub_ps(even, l) : _mm256_sub_ps(l, even);
        const __m256 v0 = _mm256_loadu_ps(v + j), v1 = _mm256_loadu_ps(v + j + 1);
        const __m256 c = _mm256_mul_ps(d, _mm256_add_ps(_mm256_mul_ps(up, v1), _mm256_mul_ps(down, v0)));
        _mm256_storeu_ps(v + j, _mm256_max_ps(ex, c));
    }
    return j;
}

template <bool Call>
void lattice_step_on(bool wide, float* v, const float* node, std::size_t i, float disc, float pu, float pd,
                     float less) {
    const std::size_t first = wide ? wide_lattice_step<Call>(v, node, i, disc, pu, pd, less) : 0;
    lattice_step<Call>(v, node, first, i, disc, pu, pd, less);
}

double call_value(double S, double K, double T, double r, double sigma) {
    const double s = sigma * std::sqrt(T);
    const double d1 = (std::log(S / K) + (r + sigma * sigma / 2.0) * T) / s;
    return S * normal_cdf(d1) - K * std::exp(-r * T) * normal_cdf(d1 - s);
}

}  // namespace

double roll_geske_whaley(const ConstantVolInputs& in, const std::vector<ExerciseDividend>& dividends, int type) {
    if (const int c = european_checks(in)) return fail(c);
    const double S = in.spot, K = in.strike, T = in.expiry, r = in.rate, sigma = in.vol;
    if (dividends.empty()) return european_value(in);
    const ExerciseDividend* begin = dividends.data();
    const ExerciseDividend* end = begin + dividends.size();
    ConstantVolInputs net = in;
    net.spot = net_of(S, begin, end, type, r);
    if (!(net.spot > 0.0)) return fail(code_dividend_amount);
    const double european = european_value(net);
    if (is_encoded_status(european)) return european;

    // The last dividend as the amount paid at its time t, on the spot net of
    // the earlier ones.
    const ExerciseDividend& last = dividends.back();
    const double t = last.time;
    if (t <= 0.0 || t >= T) return european;
    const double D = type == 1 ? last.amount : type == 2 ? last.amount * S * 0.01 * std::exp(r * t)
                                                         : last.amount * std::exp(r * t);
    const double S0 = net_of(S, begin, end - 1, type, r);
    const double Sx = S0 - D * std::exp(-r * t);
    if (!(Sx > 0.0)) return fail(code_dividend_amount);

    const double tau = T - t;
    double rgw;
    if (D >= K) {
        // Exercise just before the dividend whatever the price: the limit of
        // a critical price of 0.
        rgw = S0 - K * std::exp(-r * t);
    } else if (D <= K * (1.0 - std::exp(-r * tau))) {
        // The dividend never pays for the lost interest: no exercise.
        rgw = call_value(Sx, K, T, r, sigma);
    } else {
        // The ex-dividend price at which exercising just before the dividend
        // is worth the same as holding on.
        const auto excess = [&](double x) { return call_value(x, K, tau, r, sigma) - x - D + K; };
        double critical = 0.0;
        if (!positive_root(excess, K, critical) || !(critical > 0.0)) return fail(code_invalid);
        const double st = sigma * std::sqrt(t), sT = sigma * std::sqrt(T);
        const double b1 = (std::log(Sx / critical) + (r + sigma * sigma / 2.0) * t) / st;
        const double b2 = b1 - st;
        const double a1 = (std::log(Sx / K) + (r + sigma * sigma / 2.0) * T) / sT;
        const double a2 = a1 - sT;
        const double rho = -std::sqrt(t / T);
        rgw = Sx * (normal_cdf(b1) + bivariate_normal(a1, -b1, rho)) - K * std::exp(-r * T) * bivariate_normal(a2, -b2, rho) -
              (K - D) * std::exp(-r * t) * normal_cdf(b2);
    }
    if (!std::isfinite(rgw)) return fail(code_invalid);
    return std::max(european, rgw);
}

double binomial_lattice(const ConstantVolInputs& in, const std::vector<ExerciseDividend>& dividends, int type,
                        int64_t steps) {
    if (const int c = european_checks(in)) return fail(c);
    if (steps < 1 || steps > max_lattice_steps) return fail(code_steps);
    const std::size_t n = static_cast<std::size_t>(steps);
    const double S = in.spot, K = in.strike, T = in.expiry, r = in.rate, sigma = in.vol, b = in.carry();
    const double dt = T / static_cast<double>(n);

    // Dividends at their nearest steps: the present value of each, the value
    // still to come at every step, and the amount paid at each step.
    std::vector<float> to_come, paid;
    std::vector<double> pv_at;
    if (!allocate(to_come, n + 1) || !allocate(paid, n + 1) || !allocate(pv_at, n + 1)) return fail(code_draws);
    double pv_total = 0.0;
    for (const ExerciseDividend& d : dividends) {
        if (!(d.time <= T)) return fail(code_dividend_time);
        if (d.amount == 0.0) return fail(code_dividend_amount);
        if (!(d.time > 0.0)) continue;
        const std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(std::llround(d.time / dt)));
        const double pv = type == 1 ? d.amount * std::exp(-r * static_cast<double>(k) * dt)
                          : type == 2 ? 0.01 * d.amount * S
                                      : d.amount;
        pv_at[k] += pv;
        pv_total += pv;
    }
    const double base = S - pv_total;
    if (!(base > 0.0)) return fail(code_dividend_amount);
    double later = 0.0;
    for (std::size_t i = n + 1; i-- > 0;) {
        later += pv_at[i];
        const double grow = std::exp(r * static_cast<double>(i) * dt);
        to_come[i] = static_cast<float>(later * grow);
        paid[i] = static_cast<float>(pv_at[i] * grow);
    }

    // Moment-matched branch probabilities on the u = exp(sigma sqrt(dt)) grid.
    const double M = std::exp(b * dt), V = std::exp(sigma * sigma * dt);
    const double A = M * M * V + 1.0;
    const double ubar = (A + std::sqrt(A * A - 4.0 * M * M)) / (2.0 * M);
    const double p = (M - 1.0 / ubar) / (ubar - 1.0 / ubar);
    if (!(p >= 0.0 && p <= 1.0)) return fail(code_invalid);
    const float pu = static_cast<float>(p), pd = static_cast<float>(1.0 - p);
    const float disc = static_cast<float>(std::exp(-r * dt));
    const float strike = static_cast<float>(K);

    // base * u^k for k = -n..n.
    std::vector<float> level, value;
    if (!allocate(level, 2 * n + 1) || !allocate(value, n + 1)) return fail(code_draws);
    const double log_u = sigma * std::sqrt(dt);
    for (std::size_t k = 0; k <= 2 * n; ++k)
        level[k] = static_cast<float>(base * std::exp(log_u * (static_cast<double>(k) - static_cast<double>(n))));

    const bool call = in.call;
    const auto exercise = [&](float price, std::size_t step) {
        return call ? price - strike : strike - (price - paid[step]);
    };
    for (std::size_t j = 0; j <= n; ++j) value[j] = std::max(exercise(level[2 * j] + to_come[n], n), 0.0f);
    const bool wide = frame::wide_lattice();
    for (std::size_t i = n; i-- > 0;) {
        const float* node = level.data() + (n - i);
        float* v = value.data();
        // The exercise value is the node's level less (call) or from (put) a
        // constant of the step: the strike net of the dividends still to
        // come, and for a put of the one paid at the step.
        if (call) {
            const float less = strike - to_come[i];
            lattice_step_on<true>(wide, v, node, i, disc, pu, pd, less);
        } else {
            const float from = strike - to_come[i] + paid[i];
            lattice_step_on<false>(wide, v, node, i, disc, pu, pd, from);
        }
    }
    double result = std::max<double>(value[0], exercise(static_cast<float>(S), 0));
    if (call) {
        ConstantVolInputs net = in;
        net.spot = S;
        for (const ExerciseDividend& d : dividends)
            if (d.time > 0.0) net.spot = net_of(net.spot, &d, &d + 1, type, r);
        const double european = net.spot > 0.0 ? european_value(net) : 0.0;
        if (!is_encoded_status(european)) result = std::max(result, european);
    }
    if (!std::isfinite(result)) return fail(code_invalid);
    return result;
}

}  // namespace kedo::garch
