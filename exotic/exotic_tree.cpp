#include "exotic/exotic_tree.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "exotic/closed_form_exotic.h"
#include "exotic/exotic_engine.h"
#include "exotic/option_calls.h"
#include "frame/error_value.h"
#include "frame/vector_unit.h"

namespace kedo::exotic {

namespace {

// How a lattice node is tested during the rollback.
enum class Test { none, american, down, up, outside };

// The window is counted in lattice steps with both ends included, so a start beyond the last step
// means the barrier is never tested.
struct LatticeTerms {
    Test test = Test::none;
    double barrier = 0.0;  // single barriers
    double lower = 0.0;    // double barriers
    double upper = 0.0;
    double rebate = 0.0;
    int64_t window_start = 0;
    int64_t window_end = 0;
    bool in_window(int64_t k) const { return k >= window_start && k <= window_end; }
};

// One dividend of the lattice: its step and how it is restored to the spot.
struct LatticeDividend {
    double time;
    int64_t step;
    double amount;  // mode-0 amount (cash types)
    bool percentage;
    double percent;
};

// Touching counts as crossing: with a down barrier of 90, a node at exactly 90 is knocked. Tests
// without a barrier take the default.
bool knocked(const LatticeTerms& t, double x) {
    switch (t.test) {
        case Test::down: return x <= t.barrier;
        case Test::up: return x >= t.barrier;
        case Test::outside: return x <= t.lower || x >= t.upper;
        default: return false;
    }
}

// A step without a test on nodes first..k: V[i] = pu V[i + 1] + pd V[i], and
// with Life the expected life A[i] = p A[i + 1] + q A[i]. Each node reads
// i and i + 1 before it writes i, so ascending order keeps the previous
// step's values.
template <bool Life>
inline void roll_nodes(double* V, double* A, int64_t first, int64_t k, double pu, double pd, double p, double q) {
    for (int64_t i = first; i <= k; ++i) {
        V[i] = pu * V[i + 1] + pd * V[i];
        if constexpr (Life) A[i] = p * A[i + 1] + q * A[i];
    }
}

// The same four nodes at a time on AVX2, in the scalar order of operations
// (no fused multiply-add): the same bits. Returns the first node left for
// the scalar loop.
template <bool Life>
__attribute__((target("avx2"))) int64_t wide_roll_nodes(double* V, double* A, int64_t k, double pu, double pd,
                                                        double p, double q) {
    const __m256d up = _mm256_set1_pd(pu), down = _mm256_set1_pd(pd);
    const __m256d pp = _mm256_set1_pd(p), qq = _mm256_set1_pd(q);
    int64_t i = 0;
    for (; i + 3 <= k; i += 4) {
        const __m256d v0 = _mm256_loadu_pd(V + i), v1 = _mm256_loadu_pd(V + i + 1);
        _mm256_storeu_pd(V + i, _mm256_add_pd(_mm256_mul_pd(up, v1), _mm256_mul_pd(down, v0)));
        if constexpr (Life) {
            const __m256d a0 = _mm256_loadu_pd(A + i), a1 = _mm256_loadu_pd(A + i + 1);
            _mm256_storeu_pd(A + i, _mm256_add_pd(_mm256_mul_pd(pp, a1), _mm256_mul_pd(qq, a0)));
        }
    }
    return i;
}

template <bool Life>
void roll_step(bool wide, double* V, double* A, int64_t k, double pu, double pd, double p, double q) {
    const int64_t first = wide ? wide_roll_nodes<Life>(V, A, k, pu, pd, p, q) : 0;
    roll_nodes<Life>(V, A, first, k, pu, pd, p, q);
}

// Node prices of steps k, k - 1, ..., k - rows + 1 (rows 1 to 4), row r at
// out + r * stride holding base d^(k - r) u2^i for i = 0..k: each row by the
// running product the scalar walk of its step takes, so the same bits, with
// the rows' chains interleaved so that their multiplications overlap.
void node_price_rows(double base, double d, double u2, int64_t k, int rows, double* out, std::size_t stride) {
    double x0 = base * std::pow(d, static_cast<double>(k));
    if (rows == 4) {
        double x1 = base * std::pow(d, static_cast<double>(k - 1));
        double x2 = base * std::pow(d, static_cast<double>(k - 2));
        double x3 = base * std::pow(d, static_cast<double>(k - 3));
        for (int64_t i = 0; i <= k; ++i) {
            out[i] = x0;
            out[stride + i] = x1;
            out[2 * stride + i] = x2;
            out[3 * stride + i] = x3;
            x0 *= u2;
            x1 *= u2;
            x2 *= u2;
            x3 *= u2;
        }
        return;
    }
    for (int r = 0; r < rows; ++r) {
        double x = r == 0 ? x0 : base * std::pow(d, static_cast<double>(k - r));
        for (int64_t i = 0; i <= k - r; ++i, x *= u2) out[r * stride + i] = x;
    }
}

// An American step on AVX2 from the step's node prices X, four nodes at a
// time in the scalar order of operations: the exercise value max(e, 0) is
// MAXPD(0, e), as e < 0 ? 0 : e is; a node is exercised where ex > c.
// Returns the first node left for the scalar loop.
__attribute__((target("avx2"))) int64_t wide_american(double* V, double* A, const double* X, int64_t k, double pu,
                                                      double pd, double p, double q, bool call, double strike) {
    const __m256d up = _mm256_set1_pd(pu), down = _mm256_set1_pd(pd);
    const __m256d pp = _mm256_set1_pd(p), qq = _mm256_set1_pd(q);
    const __m256d K = _mm256_set1_pd(strike), zero = _mm256_setzero_pd();
    const __m256d at = _mm256_set1_pd(static_cast<double>(k));
    int64_t i = 0;
    for (; i + 3 <= k; i += 4) {
        const __m256d v0 = _mm256_loadu_pd(V + i), v1 = _mm256_loadu_pd(V + i + 1);
        const __m256d c = _mm256_add_pd(_mm256_mul_pd(up, v1), _mm256_mul_pd(down, v0));
        const __m256d x = _mm256_loadu_pd(X + i);
        const __m256d ex = _mm256_max_pd(zero, call ? _mm256_sub_pd(x, K) : _mm256_sub_pd(K, x));
        const __m256d exercised = _mm256_cmp_pd(ex, c, _CMP_GT_OQ);
        _mm256_storeu_pd(V + i, _mm256_blendv_pd(c, ex, exercised));
        const __m256d a0 = _mm256_loadu_pd(A + i), a1 = _mm256_loadu_pd(A + i + 1);
        const __m256d carried = _mm256_add_pd(_mm256_mul_pd(pp, a1), _mm256_mul_pd(qq, a0));
        _mm256_storeu_pd(A + i, _mm256_blendv_pd(carried, at, exercised));
    }
    return i;
}

// A knock step on AVX2 from the step's node prices X: knocked nodes take the
// rebate and the step as their life, the others roll back, with the scalar
// comparisons (x <= barrier, x >= barrier, x <= lower or x >= upper).
template <Test T>
__attribute__((target("avx2"))) int64_t wide_knock(double* V, double* A, const double* X, int64_t k, double pu,
                                                   double pd, double p, double q, const LatticeTerms& terms) {
    const __m256d up = _mm256_set1_pd(pu), down = _mm256_set1_pd(pd);
    const __m256d pp = _mm256_set1_pd(p), qq = _mm256_set1_pd(q);
    const __m256d rebate = _mm256_set1_pd(terms.rebate), at = _mm256_set1_pd(static_cast<double>(k));
    const __m256d barrier = _mm256_set1_pd(terms.barrier);
    const __m256d lower = _mm256_set1_pd(terms.lower), upper = _mm256_set1_pd(terms.upper);
    int64_t i = 0;
    for (; i + 3 <= k; i += 4) {
        const __m256d x = _mm256_loadu_pd(X + i);
        __m256d knocked;
        if constexpr (T == Test::down)
            knocked = _mm256_cmp_pd(x, barrier, _CMP_LE_OQ);
        else if constexpr (T == Test::up)
            knocked = _mm256_cmp_pd(x, barrier, _CMP_GE_OQ);
        else
            knocked = _mm256_or_pd(_mm256_cmp_pd(x, lower, _CMP_LE_OQ), _mm256_cmp_pd(x, upper, _CMP_GE_OQ));
        const __m256d v0 = _mm256_loadu_pd(V + i), v1 = _mm256_loadu_pd(V + i + 1);
        const __m256d c = _mm256_add_pd(_mm256_mul_pd(up, v1), _mm256_mul_pd(down, v0));
        _mm256_storeu_pd(V + i, _mm256_blendv_pd(c, rebate, knocked));
        const __m256d a0 = _mm256_loadu_pd(A + i), a1 = _mm256_loadu_pd(A + i + 1);
        const __m256d carried = _mm256_add_pd(_mm256_mul_pd(pp, a1), _mm256_mul_pd(qq, a0));
        _mm256_storeu_pd(A + i, _mm256_blendv_pd(carried, at, knocked));
    }
    return i;
}

double intrinsic(bool call, double x, double strike) {
    return call ? std::max(x - strike, 0.0) : std::max(strike - x, 0.0);
}

// The scalar nodes first..k of an American step and of a knock step: node i's
// price is X[i] behind a wide step (Rows), else the running product walked
// from x (node 0's price). Out of line, with the figures by
// value: inside the lattice's body the loop loses its registers to the
// surrounding state and runs a third slower.
template <bool Rows>
[[gnu::noinline]] void american_nodes(double* V, double* A, const double* X, double x, double u2, int64_t first,
                                      int64_t k, double pu, double pd, double p, bool call, double strike) {
    for (int64_t i = first; i <= k; ++i, x *= u2) {
        const double c = pu * V[i + 1] + pd * V[i];
        const double ex = intrinsic(call, Rows ? X[i] : x, strike);
        if (ex > c) {
            V[i] = ex;
            A[i] = static_cast<double>(k);
        } else {
            V[i] = c;
            A[i] = p * A[i + 1] + (1.0 - p) * A[i];
        }
    }
}

template <bool Rows, class Knocked>
[[gnu::noinline]] void knock_nodes(double* V, double* A, const double* X, double x, double u2, int64_t first, int64_t k,
                                   double pu, double pd, double p, double q, double rebate, double at,
                                   Knocked is_knocked) {
    for (int64_t i = first; i <= k; ++i, x *= u2) {
        if (is_knocked(Rows ? X[i] : x)) {
            V[i] = rebate;
            A[i] = at;
        } else {
            V[i] = pu * V[i + 1] + pd * V[i];
            A[i] = p * A[i + 1] + q * A[i];
        }
    }
}

// The underlying option of a compound, valued at the compound's expiry.
struct CompoundUnderlying {
    // call points into the two owned arrays, so all three have to live together for as long as
    // value is used.
    VanillaCall call;
    OwnedArray amounts;
    OwnedArray times;
    // Dividend times are recounted from the compound's expiry: with T = 0.5, a dividend at 0.75
    // moves to 0.25. The shift is made on copies, which leaves the caller's arrays as they were.
    bool prepare(const EngineRequest& rq) {
        const double T = rq.in.expiry;
        call = compound_underlying(rq);
        if (!amounts.copy_of(rq.in.div_amounts) || !times.copy_of(rq.in.div_times)) return false;
        const std::size_t count = std::min(element_count(amounts.get()), element_count(times.get()));
        const double growth = std::exp(rq.rate * T);
        for (std::size_t i = 0; i < count; ++i) {
            times.get()->values[i] -= T;
            if (rq.in.div_type == 3) amounts.get()->values[i] *= growth;
        }
        call.div_amounts = amounts.get();
        call.div_times = times.get();
        return true;
    }
    double value(double spot) {
        call.spot = spot;
        return call(Vanilla::price);
    }
};

// The lattice of one kind that it values directly (-2, -1, 4, 5, 8, 13, 14,
// 15, 17, 18, with their windows); knock-ins come here as their knock-outs.
TreeValues lattice(const EngineRequest& rq, int kind, int64_t n) {
    TreeValues out;
    const ExoticArray& e = rq.e;
    const double S = rq.in.spot, K = rq.in.strike, sigma = rq.in.vol, T = rq.in.expiry;
    const double r = rq.rate;
    const bool call = rq.call();

    const double dt = T / static_cast<double>(n);
    const double u = std::exp(sigma * std::sqrt(dt));
    const double d = 1.0 / u;
    const double g = rq.model.futures() ? 1.0 : std::exp((r - rq.in.div_rate) * dt);
    if (u == d) return out;
    const double p = (g - d) / (u - d);
    if (!(p >= 0.0 && p <= 1.0)) return out;
    const double discount = std::exp(-r * dt);
    const double pu = p * discount, pd = (1.0 - p) * discount;

    LatticeTerms terms;
    terms.window_start = 0;
    terms.window_end = n;
    if (is_windowed(rq.kind)) {
        terms.window_start = static_cast<int64_t>(std::llround(std::clamp(e.at(6) / dt, -1e15, 1e15)));
        if (e.has(7)) terms.window_end = static_cast<int64_t>(std::llround(std::clamp(e.at(7) / dt, -1e15, 1e15)));
    }
    switch (kind) {
        case AMERICAN: terms.test = Test::american; break;
        case DOWN_OUT:
        case UP_OUT:
            if (e.size() < 3) return out;
            terms.test = kind == DOWN_OUT ? Test::down : Test::up;
            terms.barrier = e.at(1);
            terms.rebate = e.at(2);
            break;
        case UP_TOUCH:
        case DOWN_TOUCH:
            terms.test = kind == DOWN_TOUCH ? Test::down : Test::up;
            terms.barrier = K;
            terms.rebate = e.at(1);
            break;
        case DOUBLE_TOUCH:
            terms.test = Test::outside;
            terms.lower = std::min(K, e.at(1));
            terms.upper = std::max(K, e.at(1));
            terms.rebate = e.at(2);
            break;
        case DOUBLE_OUT:
            if (e.size() < 4) return out;
            terms.test = Test::outside;
            terms.lower = std::min(e.at(1), e.at(2));
            terms.upper = std::max(e.at(1), e.at(2));
            terms.rebate = e.at(3);
            break;
        case COMPOUND:
            if (e.size() < 4) return out;
            break;
        default: break;
    }
    const bool touch_only = kind == UP_TOUCH || kind == DOWN_TOUCH || kind == DOUBLE_TOUCH;
    const bool tracks_life = terms.test != Test::none;

    // The escrowed spot: every dividend paid before expiry taken off today.
    const Dividends& dv = rq.dividends;
    std::vector<LatticeDividend> divs;
    double escrowed = S;
    for (std::size_t i = 0; i < dv.count(); ++i) {
        if (!dv.takes_part(i, T)) continue;
        const double before = escrowed;
        escrowed = dividend_adjust(escrowed, dv.amount(i), dv.time(i), dv.type, r, 0);
        int64_t step = static_cast<int64_t>(dv.time(i) / dt);
        step = std::clamp<int64_t>(step, 2, n);
        divs.push_back({dv.time(i), step, before - escrowed, dv.type == 2, dv.amount(i)});
    }
    if (!(escrowed > 0.0)) return out;
    // Restored latest first.
    std::stable_sort(divs.begin(), divs.end(),
                     [](const LatticeDividend& a, const LatticeDividend& b) { return a.time > b.time; });

    std::vector<double> value(static_cast<std::size_t>(n) + 1), life(static_cast<std::size_t>(n) + 1);
    double base = escrowed;

    // Payoff at expiry: node i has price base * u^(2i - n).
    CompoundUnderlying underlying;
    if (kind == COMPOUND && !underlying.prepare(rq)) return out;
    {
        const double u2 = u * u;
        double x = base * std::pow(d, static_cast<double>(n));
        const bool rebate_live = terms.in_window(n);
        for (int64_t i = 0; i <= n; ++i, x *= u2) {
            double v;
            if (kind == COMPOUND) {
                const double inner = underlying.value(x);
                if (is_error(inner)) return out;
                v = intrinsic(call, inner, K);
            } else if (kind == ASSET_DIGITAL) {
                v = (call ? x > K : x < K) ? x : 0.0;
            } else {
                v = touch_only ? 0.0 : intrinsic(call, x, K);
                if (rebate_live && knocked(terms, x)) v = terms.rebate;
            }
            value[static_cast<std::size_t>(i)] = v;
            life[static_cast<std::size_t>(i)] = static_cast<double>(n);
        }
    }

    // The knock or exercise test at step k on the values carried there.
    const auto test_nodes = [&](int64_t k) {
        if (terms.test == Test::none) return;
        const double u2 = u * u;
        double x = base * std::pow(d, static_cast<double>(k));
        if (terms.test == Test::american) {
            for (int64_t i = 0; i <= k; ++i, x *= u2) {
                const double ex = intrinsic(call, x, K);
                if (ex > value[i]) {
                    value[i] = ex;
                    life[i] = static_cast<double>(k);
                }
            }
            return;
        }
        if (!terms.in_window(k)) return;
        for (int64_t i = 0; i <= k; ++i, x *= u2) {
            if (knocked(terms, x)) {
                value[i] = terms.rebate;
                life[i] = static_cast<double>(k);
            }
        }
    };
    std::size_t next_div = 0;
    const auto restore_dividends = [&](int64_t k) {
        bool restored = false;
        while (next_div < divs.size() && divs[next_div].step >= k) {
            const LatticeDividend& dd = divs[next_div++];
            base = dd.percentage ? base / (1.0 - dd.percent / 100.0) : base + dd.amount;
            restored = true;
        }
        if (restored) test_nodes(k);
    };
    restore_dividends(n);

    const double u2 = u * u;
    const bool wide = frame::wide_lattice();
    // The wide path's node prices: the knock and exercise tests walk each
    // step's prices as a running product, a serial chain of multiplications;
    // the chains of up to four steps that share a base (no dividend restored
    // between them) are run side by side into these rows.
    const std::size_t stride = static_cast<std::size_t>(n) + 1;
    std::vector<double> prices;
    int64_t prices_top = -1, prices_rows = 0;
    const auto prices_of = [&](int64_t k) -> const double* {
        if (!(k <= prices_top && k > prices_top - prices_rows)) {
            if (prices.empty()) prices.resize(4 * stride);
            // The next restore comes after the step of the next dividend:
            // steps from k down to that one share the base.
            const int64_t restore_at = next_div < divs.size() ? divs[next_div].step : -1;
            const int64_t low = std::max({k - 3, restore_at, int64_t{0}});
            prices_top = k;
            prices_rows = k - low + 1;
            node_price_rows(base, d, u2, k, static_cast<int>(prices_rows), prices.data(), stride);
        }
        return prices.data() + static_cast<std::size_t>(prices_top - k) * stride;
    };
    for (int64_t k = n - 1; k >= 0; --k) {
        double x = base * std::pow(d, static_cast<double>(k));
        double* V = value.data();
        double* A = life.data();
        if (terms.test == Test::none) {
            roll_step<false>(wide, V, A, k, pu, pd, p, 1.0 - p);
        } else if (terms.test == Test::american) {
            if (wide) {
                const double* X = prices_of(k);
                const int64_t first = wide_american(V, A, X, k, pu, pd, p, 1.0 - p, call, K);
                american_nodes<true>(V, A, X, x, u2, first, k, pu, pd, p, call, K);
            } else {
                american_nodes<false>(V, A, nullptr, x, u2, 0, k, pu, pd, p, call, K);
            }
        } else {
            // One loop per test, so that the knock test is a plain comparison.
            const double rebate = terms.rebate, at = static_cast<double>(k), q = 1.0 - p;
            const auto induct = [&](auto is_knocked, auto wide_kernel) {
                if (wide) {
                    const double* X = prices_of(k);
                    const int64_t first = wide_kernel(V, A, X, k, pu, pd, p, q, terms);
                    knock_nodes<true>(V, A, X, x, u2, first, k, pu, pd, p, q, rebate, at, is_knocked);
                } else {
                    knock_nodes<false>(V, A, nullptr, x, u2, 0, k, pu, pd, p, q, rebate, at, is_knocked);
                }
            };
            const double barrier = terms.barrier, lower = terms.lower, upper = terms.upper;
            if (!terms.in_window(k))
                roll_step<true>(wide, V, A, k, pu, pd, p, q);
            else if (terms.test == Test::down)
                induct([barrier](double y) { return y <= barrier; }, wide_knock<Test::down>);
            else if (terms.test == Test::up)
                induct([barrier](double y) { return y >= barrier; }, wide_knock<Test::up>);
            else
                induct([lower, upper](double y) { return y <= lower || y >= upper; }, wide_knock<Test::outside>);
        }
        restore_dividends(k);
        if (k == 2) {
            const double X = base;
            const double v0 = V[0], v1 = V[1], v2 = V[2];
            const double spread = X * u * u - X * d * d;
            out.delta = (v2 - v0) / spread;
            out.gamma = ((v2 - v1) / ((u * u - 1.0) * X) - (v1 - v0) / (X * (1.0 - d * d))) / (0.5 * spread);
        }
    }
    out.price = value[0];
    out.fugit = tracks_life ? life[0] * dt : T;
    out.ok = std::isfinite(out.price);
    if (!out.ok) out = TreeValues{};
    return out;
}

// Knock-in by parity with the knock-out lattice that pays its rebate at the
// touch: R e^{-r f} + vanilla - knock-out, f the knock-out's expected life.
TreeValues knock_in(const EngineRequest& rq, int out_kind, int64_t n) {
    const TreeValues ko = lattice(rq, out_kind, n);
    if (!ko.ok) return TreeValues{};
    const ExoticArray& e = rq.e;
    // The double kind keeps two barriers ahead of its rebate, which puts the rebate in element 3
    // instead of 2.
    const double rebate = rq.base == DOUBLE_IN ? e.at(3) : e.at(2);
    const VanillaCall v = vanilla_of(rq);
    const double price = v(Vanilla::price), delta = v(Vanilla::delta), gamma = v(Vanilla::gamma);
    if (is_error(price)) return TreeValues{};
    TreeValues in;
    in.ok = true;
    // With a rebate of 2, a rate of 0.05, a life of 0.6, a vanilla of 10 and a knock-out of 6,
    // this gives 1.94 + 10 - 6 = 5.94.
    in.price = rebate * std::exp(-rq.rate * ko.fugit) + price - ko.price;
    in.delta = is_error(delta) ? ERROR_VALUE : delta - ko.delta;
    in.gamma = is_error(gamma) ? ERROR_VALUE : gamma - ko.gamma;
    in.fugit = rq.in.expiry;
    return in;
}

// One knock-out component of a ladder, valued forward (rate 0, dividend rate
// q - r) on a three-element array [kind, barrier, rebate].
TreeValues ladder_component(const EngineRequest& rq, int kind, double strike, double barrier, double rebate,
                            int64_t n) {
    FixedArray<3> terms(1, 3);
    terms[0] = kind;
    terms[1] = barrier;
    terms[2] = rebate;
    ExoticInputs in = rq.in;
    // Taking the rate off both sides keeps the drift but removes discounting: 0.05 and 0.02 become
    // 0 and -0.03. A rebate is then worth the same whenever it is paid, and ladder discounts the
    // total once.
    in.rate = 0.0;
    in.div_rate = rq.in.div_rate - rq.in.rate;
    in.strike = strike;
    in.exotic = terms.get();
    const EngineRequest component = make_request(in);
    return lattice(component, kind, n);
}

// Cuts the payoff into one slice per rung, each a knock-out that pays the slice's full height once
// its rung is touched. For a call at strike 100 with rungs 110 and 120, a path that touches 110
// and ends at 105 gets 10 + 0 + 0; one that ends at 115 gets 10 + 5 + 0. If one slice fails, the
// whole ladder fails.
TreeValues ladder(const EngineRequest& rq, int64_t n) {
    const ExoticArray& e = rq.e;
    const double S = rq.in.spot, K = rq.in.strike;
    const bool call = rq.call();
    double locked = e.at(1);
    if (locked == 0.0 || (call && locked < K)) locked = K;
    static constexpr std::size_t rungs[] = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12};

    double price = 0.0, delta = 0.0, gamma = 0.0;
    const auto add = [&](const TreeValues& c) {
        if (!c.ok) return false;
        price += c.price;
        delta += c.delta;
        gamma += c.gamma;
        return true;
    };
    double level = K;
    for (std::size_t index : rungs) {
        const double rung = e.at(index, K);
        // A rung that steps back towards the strike ends the ladder: after call rungs 110 and 105,
        // the last slice starts at 110.
        if (call ? rung < level : rung > level) break;
        const bool direct = call ? (rung <= locked || rung <= S) : (rung >= locked || rung >= S);
        // A rung already reached is certain money, so its height is added without a lattice.
        if (direct) {
            price += call ? rung - level : level - rung;
        } else if (!add(ladder_component(rq, call ? UP_OUT : DOWN_OUT, level, rung,
                                         call ? rung - level : level - rung, n))) {
            return TreeValues{};
        }
        level = rung;
    }
    // The last slice has no rung beyond it, and a barrier this remote leaves it in effect a plain
    // option.
    const double last = call ? 9999999999.0 : 1e-11;
    if (!add(ladder_component(rq, call ? UP_OUT : DOWN_OUT, level, last, call ? last - level : level - last, n)))
        return TreeValues{};

    double growth = std::exp(rq.rate * rq.in.expiry);
    if (growth == 0.0) growth = 1.0;
    TreeValues out;
    out.ok = true;
    out.price = price / growth;
    out.delta = delta / growth;
    out.gamma = gamma / growth;
    out.fugit = rq.in.expiry;
    return out;
}

}  // namespace

// For example 0 gives 4, 1 gives 3, -7 gives 7 and 6001 gives 4999. The floor of 3 also makes the
// rollback pass through step 2, where delta and gamma are read.
int64_t lattice_steps(int64_t n) {
    n = magnitude(n);
    if (n < 3) return n % 2 != 0 ? 3 : 4;
    if (n > 5000) return n % 2 != 0 ? 4999 : 5000;
    return n;
}

TreeValues exotic_tree(const EngineRequest& rq, int64_t steps) {
    if (rq.model.garch || !rq.model.valid_base() || rq.unusable()) return TreeValues{};
    const int kind = rq.kind, base = rq.base;

    // Kinds without a lattice: the engine's closed form of the odd model.
    if (base == ASIAN_NEW || base == ASIAN_RUNNING || base == CONTINGENT || base == LOOKBACK ||
        base == CASH_DIGITAL) {
        if (is_windowed(kind) && rq.e.size() < 7) return TreeValues{};
        ExoticInputs in = rq.in;
        in.model = static_cast<int16_t>(rq.model.odd_model());
        // The engine fills a local block, from which just price and fugit are taken; delta and
        // gamma keep their error values.
        FixedArray<vector_slots> local(1, vector_slots);
        ResultBlock block{local.get(), vector_slots};
        exotic_engine(in, SEL_PRICE, block);
        TreeValues v;
        v.price = block[PRICE];
        v.fugit = block[FUGIT];
        v.ok = !is_error(v.price);
        return v;
    }

    if (!within_limits(rq.rate, rq.in.spot, rq.in.strike, rq.in.vol, rq.in.expiry, rq.in.div_rate))
        return TreeValues{};
    // The window start sits in element 6, so a windowed kind needs at least seven elements.
    // Windowed kinds outside these two ranges are refused rather than valued as if they had no
    // window.
    const bool latticed_window = (kind >= 102 && kind <= 105) || (kind >= 113 && kind <= 117);
    if (is_windowed(kind) && (!latticed_window || rq.e.size() < 7)) return TreeValues{};
    const int64_t n = lattice_steps(steps);

    switch (base) {
        case AMERICAN:
        case EUROPEAN:
        case DOWN_OUT:
        case UP_OUT:
        case COMPOUND:
        case UP_TOUCH:
        case DOWN_TOUCH:
        case DOUBLE_TOUCH:
        case DOUBLE_OUT:
        case ASSET_DIGITAL: return lattice(rq, base, n);
        case DOWN_IN:
            if (rq.e.size() < 3) return TreeValues{};
            return knock_in(rq, DOWN_OUT, n);
        case UP_IN:
            if (rq.e.size() < 3) return TreeValues{};
            return knock_in(rq, UP_OUT, n);
        case DOUBLE_IN:
            if (rq.e.size() < 4) return TreeValues{};
            return knock_in(rq, DOUBLE_OUT, n);
        case LADDER: return ladder(rq, n);
        default: return TreeValues{};
    }
}

}  // namespace kedo::exotic
