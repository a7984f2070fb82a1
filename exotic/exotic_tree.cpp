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
// the scalar loop. The knock and exercise tests stay scalar: they walk the
// node price as a running product, whose bits only that serial chain gives.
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

double intrinsic(bool call, double x, double strike) {
    return call ? std::max(x - strike, 0.0) : std::max(strike - x, 0.0);
}

// The underlying option of a compound, valued at the compound's expiry.
struct CompoundUnderlying {
    VanillaCall call;
    OwnedArray amounts;
    OwnedArray times;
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
    for (int64_t k = n - 1; k >= 0; --k) {
        double x = base * std::pow(d, static_cast<double>(k));
        double* V = value.data();
        double* A = life.data();
        if (terms.test == Test::none) {
            roll_step<false>(wide, V, A, k, pu, pd, p, 1.0 - p);
        } else if (terms.test == Test::american) {
            for (int64_t i = 0; i <= k; ++i, x *= u2) {
                const double c = pu * V[i + 1] + pd * V[i];
                const double ex = intrinsic(call, x, K);
                if (ex > c) {
                    V[i] = ex;
                    A[i] = static_cast<double>(k);
                } else {
                    V[i] = c;
                    A[i] = p * A[i + 1] + (1.0 - p) * A[i];
                }
            }
        } else {
            // One loop per test, so that the knock test is a plain comparison.
            const double rebate = terms.rebate, at = static_cast<double>(k), q = 1.0 - p;
            const auto induct = [&](auto is_knocked) {
                for (int64_t i = 0; i <= k; ++i, x *= u2) {
                    if (is_knocked(x)) {
                        V[i] = rebate;
                        A[i] = at;
                    } else {
                        V[i] = pu * V[i + 1] + pd * V[i];
                        A[i] = p * A[i + 1] + q * A[i];
                    }
                }
            };
            const double barrier = terms.barrier, lower = terms.lower, upper = terms.upper;
            if (!terms.in_window(k))
                roll_step<true>(wide, V, A, k, pu, pd, p, q);
            else if (terms.test == Test::down)
                induct([barrier](double y) { return y <= barrier; });
            else if (terms.test == Test::up)
                induct([barrier](double y) { return y >= barrier; });
            else
                induct([lower, upper](double y) { return y <= lower || y >= upper; });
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
    const double rebate = rq.base == DOUBLE_IN ? e.at(3) : e.at(2);
    const VanillaCall v = vanilla_of(rq);
    const double price = v(Vanilla::price), delta = v(Vanilla::delta), gamma = v(Vanilla::gamma);
    if (is_error(price)) return TreeValues{};
    TreeValues in;
    in.ok = true;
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
    in.rate = 0.0;
    in.div_rate = rq.in.div_rate - rq.in.rate;
    in.strike = strike;
    in.exotic = terms.get();
    const EngineRequest component = make_request(in);
    return lattice(component, kind, n);
}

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
        if (call ? rung < level : rung > level) break;
        const bool direct = call ? (rung <= locked || rung <= S) : (rung >= locked || rung >= S);
        if (direct) {
            price += call ? rung - level : level - rung;
        } else if (!add(ladder_component(rq, call ? UP_OUT : DOWN_OUT, level, rung,
                                         call ? rung - level : level - rung, n))) {
            return TreeValues{};
        }
        level = rung;
    }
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
