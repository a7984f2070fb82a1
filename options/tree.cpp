#include "options/tree.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "frame/vector_unit.h"
#include "options/closed_form.h"

namespace kedo::options {

namespace {

constexpr double tiny = 1e-30;

// Working arrays of one tree: node values V, expected exercise steps A, spot
// weights W (n + 1 each) and the exercise row L (2n + 1). The row is kept as
// its even and odd elements apart, so that the nodes of one step read it
// contiguously: L[j] is even[j / 2] or odd[j / 2].
class TreeArrays {
public:
    // Carves the five arrays out of one buffer, held inside the object up to n = 128 and on the
    // heap above that. The contents are not initialised, and the pointers refer to this object's
    // own storage, so they are of use only while it lives and stays in place.
    bool allocate(int n) {
        const std::size_t nodes = static_cast<std::size_t>(n) + 1;
        const std::size_t need = 5 * nodes + 2;
        double* base = small_;
        if (need > small_size) {
            heap_.reset(new (std::nothrow) double[need]);
            if (!heap_) return false;
            base = heap_.get();
        }
        v = base;
        a = v + nodes;
        w = a + nodes;
        even = w + nodes;
        odd = even + nodes + 1;
        return true;
    }
    double exercise(int j) const { return (j & 1) ? odd[j >> 1] : even[j >> 1]; }
    void set_exercise(int j, double x) {
        if (j & 1)
            odd[j >> 1] = x;
        else
            even[j >> 1] = x;
    }

    double* v = nullptr;
    double* a = nullptr;
    double* w = nullptr;
    double* even = nullptr;
    double* odd = nullptr;

private:
    static constexpr std::size_t small_size = 5 * 129 + 2;
    double small_[small_size];
    std::unique_ptr<double[]> heap_;
};

struct Lattice {
    int n = 0;
    double u = 0.0, d = 0.0, p = 0.0, pu = 0.0, pd = 0.0;
    double strike = 0.0;
    bool put = false;
};

// Exercise row for the segment spot and principal scale; returns the node
// bound (put: highest node index that can be non-zero; call: lowest).
int fill_exercise_row(TreeArrays& ar, const Lattice& lt, double s_seg, double scale) {
    // L[j] is the exercise value at spot s_seg * u^(j - n), so L[n] belongs to the segment spot
    // itself. Expiry node m reads L[2m].
    const int n = lt.n;
    const int last = 2 * n;
    if (lt.put) {
        double x = s_seg * std::pow(lt.d, n);
        int j_stop = last + 1;
        for (int j = 0; j <= last; ++j) {
            const double e = (lt.strike - x) * scale;
            if (e >= 0.0) {
                ar.set_exercise(j, e);
                x *= lt.u;
            } else {
                // The spot rises with j, so once one put value is negative all later ones are too
                // and can be zeroed without computing them.
                for (int k = j; k <= last; ++k) ar.set_exercise(k, 0.0);
                j_stop = j + 1;
                break;
            }
        }
        // If j = 5 is the first negative element, j_stop is 6 and the bound 2: expiry nodes 0 to 2
        // read L[0], L[2] and L[4], and node 3 upwards is zero. When no element is negative the
        // bound is n.
        return (j_stop - 1) / 2;
    }
    double x = s_seg * std::pow(lt.u, n);
    int j_stop = -1;
    for (int j = last; j >= 0; --j) {
        const double e = (x - lt.strike) * scale;
        if (e >= 0.0) {
            ar.set_exercise(j, e);
            x /= lt.u;
        } else {
            for (int k = j; k >= 0; --k) ar.set_exercise(k, 0.0);
            j_stop = j - 1;
            break;
        }
    }
    // Mirror image for the call: with L[5] the first negative element from the top, the bound is
    // 2, one node below the first live node 3. A bound that is too wide only costs time; one that
    // is too narrow would skip value.
    return (j_stop + 1) / 2;
}

struct StepGreeks {
    double delta = ERROR_VALUE;
    double gamma = ERROR_VALUE;
};

// Delta and gamma from the three nodes of step 2, with w the spot weight of
// the middle node.
void step_two_greeks(const TreeArrays& ar, const Lattice& lt, double w, StepGreeks& g) {
    const double* V = ar.v;
    const double u2 = lt.u * lt.u, d2 = lt.d * lt.d;
    const double span = w * u2 - w * d2;
    g.delta = (V[2] - V[0]) / span;
    // Difference of the upper and lower slopes over half the outer span, as the three spots w *
    // d2, w and w * u2 are unevenly spaced.
    g.gamma = ((V[2] - V[1]) / ((u2 - 1.0) * w) - (V[1] - V[0]) / ((1.0 - d2) * w)) / (0.5 * span);
}

// One step's nodes lo..hi: the continuation pd V[m] + pu V[m + 1] against the
// exercise value row[m], and with them the expected exercise step A and the
// spot weight W. Each node reads only V[m], V[m + 1] (and A, W alike) before
// it writes V[m], so ascending order keeps the previous step's values.
struct StepNodes {
    double* v;
    double* a;
    double* w;
    const double* row;
    double pu, pd, p, q;
    double fi;     // the step, for an exercised node's A
    double s_seg;  // the segment spot, for an exercised node's W
};

template <bool TrackA, bool TrackW>
inline void scalar_nodes(const StepNodes& st, int lo, int hi) {
    double* const V = st.v;
    double* const A = st.a;
    double* const W = st.w;
    for (int m = lo; m <= hi; ++m) {
        const double v0 = V[m], v1 = V[m + 1];
        if constexpr (TrackW) {
            if (v0 + v1 > 0.001) W[m] = (W[m] * v0 + W[m + 1] * v1) / (v0 + v1);
        }
        const double cont = st.pd * v0 + st.pu * v1;
        const double ex = st.row[m];
        if constexpr (TrackA || TrackW) {
            if (ex <= cont) {
                V[m] = cont;
                if constexpr (TrackA) A[m] = st.q * A[m] + st.p * A[m + 1];
            } else {
                V[m] = ex;
                if constexpr (TrackA) A[m] = st.fi;
                if constexpr (TrackW) W[m] = st.s_seg;
            }
        } else {
            V[m] = ex > cont ? ex : cont;
        }
    }
}

// The same nodes four at a time on AVX2, with the scalar operations in the
// scalar order (no fused multiply-add): the same bits as scalar_nodes. The
// branches become blends: max(ex, cont) is ex > cont ? ex : cont, as MAXPD
// is; the weight update and the exercise test select on the scalar's own
// comparisons. Returns the first node left for the scalar loop.
template <bool TrackA, bool TrackW>
__attribute__((target("avx2"))) int wide_nodes(const StepNodes& st, int lo, int hi) {
    double* const V = st.v;
    double* const A = st.a;
    double* const W = st.w;
    const __m256d pu = _mm256_set1_pd(st.pu), pd = _mm256_set1_pd(st.pd);
    const __m256d p = _mm256_set1_pd(st.p), q = _mm256_set1_pd(st.q);
    const __m256d fi = _mm256_set1_pd(st.fi), s_seg = _mm256_set1_pd(st.s_seg);
    const __m256d weight_floor = _mm256_set1_pd(0.001);
    int m = lo;
    for (; m + 3 <= hi; m += 4) {
        const __m256d v0 = _mm256_loadu_pd(V + m), v1 = _mm256_loadu_pd(V + m + 1);
        __m256d w = _mm256_setzero_pd();
        if constexpr (TrackW) {
            const __m256d w0 = _mm256_loadu_pd(W + m), w1 = _mm256_loadu_pd(W + m + 1);
            const __m256d sum = _mm256_add_pd(v0, v1);
            const __m256d weighted = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(w0, v0), _mm256_mul_pd(w1, v1)), sum);
            w = _mm256_blendv_pd(w0, weighted, _mm256_cmp_pd(sum, weight_floor, _CMP_GT_OQ));
        }
        const __m256d cont = _mm256_add_pd(_mm256_mul_pd(pd, v0), _mm256_mul_pd(pu, v1));
        const __m256d ex = _mm256_loadu_pd(st.row + m);
        if constexpr (TrackA || TrackW) {
            const __m256d held = _mm256_cmp_pd(ex, cont, _CMP_LE_OQ);
            _mm256_storeu_pd(V + m, _mm256_blendv_pd(ex, cont, held));
            if constexpr (TrackA) {
                const __m256d a0 = _mm256_loadu_pd(A + m), a1 = _mm256_loadu_pd(A + m + 1);
                const __m256d carried = _mm256_add_pd(_mm256_mul_pd(q, a0), _mm256_mul_pd(p, a1));
                _mm256_storeu_pd(A + m, _mm256_blendv_pd(fi, carried, held));
            }
            if constexpr (TrackW) _mm256_storeu_pd(W + m, _mm256_blendv_pd(s_seg, w, held));
        } else {
            _mm256_storeu_pd(V + m, _mm256_max_pd(ex, cont));
        }
    }
    return m;
}

// Backward induction from step h - 1 down to step `stop`, on AVX2 when `wide`.
template <bool Put, bool TrackA, bool TrackW>
void induce(TreeArrays& ar, const Lattice& lt, int h, int stop, int& mp, int& mc, double s_seg, StepGreeks& g,
            bool wide) {
    StepNodes st{ar.v, ar.a, ar.w, nullptr, lt.pu, lt.pd, lt.p, 1.0 - lt.p, 0.0, s_seg};
    for (int i = h - 1; i >= stop; --i) {
        int lo, hi;
        if constexpr (Put) {
            lo = 0;
            hi = std::min(i, mp);
        } else {
            if (mc > 0) --mc;
            lo = mc;
            hi = i;
        }
        // Node m reads L[n + 2m - i]: row elements of one parity, contiguous.
        const int offset = lt.n - i;
        st.row = (offset & 1) ? ar.odd + (offset >> 1) : ar.even + (offset >> 1);
        st.fi = static_cast<double>(i);
        if (wide) lo = wide_nodes<TrackA, TrackW>(st, lo, hi);
        scalar_nodes<TrackA, TrackW>(st, lo, hi);
        if (i == 2) step_two_greeks(ar, lt, TrackW ? ar.w[1] : s_seg, g);
    }
}

using InduceFn = void (*)(TreeArrays&, const Lattice&, int, int, int&, int&, double, StepGreeks&, bool);

// The flags become template arguments, so the inner loop carries no run-time tests for them.
template <bool Put>
InduceFn pick_induction(bool track_a, bool track_w) {
    if (track_a) return track_w ? &induce<Put, true, true> : &induce<Put, true, false>;
    return track_w ? &induce<Put, false, true> : &induce<Put, false, false>;
}

bool qualifies(const DividendSchedule& dv, std::size_t i, double expiry) {
    const double t = dv.times[i];
    return t > 0.0 && t <= expiry && dv.amounts[i] != 0.0;
}

}  // namespace

// Limits the count to 3..5000 and keeps its parity: 0 and 2 become 4, 1 becomes 3, 7000 becomes
// 5000 and 7001 becomes 4999. Two neighbouring counts therefore never collapse into the same tree.
int32_t normalise_steps(int64_t n) {
    if (n < 0) n = -n;
    if (n < 3) return (n % 2 == 0) ? 4 : 3;
    if (n > 5000) return (n % 2 == 0) ? 5000 : 4999;
    return static_cast<int32_t>(n);
}

TreeResult binomial_tree(const OptionInputs& in, int64_t steps, bool clamp, TreeNeeds needs) {
    TreeResult res;
    const int model = in.model;
    if (!is_tree_model(model)) return res;

    // European floor: the closed form of the same inputs.
    OptionInputs european = in;
    european.model = static_cast<int16_t>(model == 3 ? 2 : model == 7 ? 6 : 0);
    const double floor_value = closed_form_value(european);

    const MarketRates m = market_rates(in);
    double sigma = m.sigma;
    const double r = m.r, q = m.q;

    const DividendSchedule& dv = in.dividends;
    if (dv.has_amounts != dv.has_times || dv.mismatched()) return res;
    const std::size_t count = dv.count();
    bool principal_on = dv.principal_valid() && count > 0;

    double s = in.spot, k = in.strike, t = in.expiry;
    bool put = in.option_class == PUT;
    if (model == 7) {
        s = 100.0 - s;
        k = 100.0 - k;
        put = !put;
    }
    if (t == 0.0) t = tiny;
    if (sigma == 0.0) sigma = tiny;
    if (!(s > 0.0 && k > 0.0 && t > 0.0)) return res;

    const int n = normalise_steps(steps);
    const double sqrt_t = std::sqrt(t);
    if (!(sqrt_t > 0.0)) return res;
    const double g = (model == 1 || model == 5) ? std::exp((r - q) * t / n) : 1.0;
    if (!(in.value_time - in.spot_time > 0.0)) return res;

    // Dividends in (0, T]: lower the segment spot, find each one's step.
    double p_ref = 0.0;
    double s_seg = s;
    std::size_t last = 0;
    int last_step = 0;
    std::size_t live = 0;
    auto cash_growth = [&](double ti) { return dividend_growth(in, ti - in.spot_time); };
    auto dividend_step = [&](std::size_t i) {
        // t_i <= T puts the step in 0..n; the bounds also hold when n t_i overflows.
        const double k = std::trunc(n * dv.times[i] / t + 0.5);
        return k >= 0.0 ? (k <= n ? static_cast<int>(k) : n) : 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!qualifies(dv, i, t)) continue;
        if (live == 0 && principal_on) {
            p_ref = dv.principal[i];
            if (p_ref == 0.0) principal_on = false;
        }
        const double amount = dv.amounts[i];
        if (is_discounted_cash(dv.type)) {
            const double gt = cash_growth(dv.times[i]);
            if (gt != 0.0) s_seg -= amount / gt;
        } else if (is_percentage(dv.type)) {
            s_seg *= 1.0 - amount / 100.0;
        } else {
            s_seg -= amount;
        }
        if (!(s_seg > 0.0)) return res;
        last = i;
        last_step = dividend_step(i);
        ++live;
    }
    double scale = principal_on ? dv.principal[last + 1] / p_ref : 1.0;

    Lattice lt;
    lt.n = n;
    lt.u = std::exp(sigma * sqrt_t / std::sqrt(static_cast<double>(n)));
    lt.d = 1.0 / lt.u;
    if (lt.u == lt.d) return res;
    lt.p = (g - lt.d) / (lt.u - lt.d);
    if (!(lt.p >= 0.0 && lt.p <= 1.0)) return res;
    const double disc = std::exp(r * t / n);
    lt.pu = lt.p / disc;
    lt.pd = (1.0 - lt.p) / disc;
    lt.strike = k;
    lt.put = put;

    bool moved = false;
    auto clamp_step = [&](int step) {
        if (clamp) {
            if (step < 2) {
                moved = true;
                return 2;
            }
            return step;
        }
        return step < 0 ? 0 : step;
    };
    int stop = live == 0 ? 0 : clamp_step(last_step);

    TreeArrays ar;
    if (!ar.allocate(n)) return res;
    const bool track_w = needs.greeks && live > 0;
    const InduceFn step_fn = put ? pick_induction<true>(needs.fugit, track_w) : pick_induction<false>(needs.fugit, track_w);
    const bool wide = frame::wide_lattice();

    StepGreeks greeks;
    int mp = 0, mc = 0;
    int h = n;
    bool first = true;
    bool first_segment = true;
    for (;;) {
        const int bound = fill_exercise_row(ar, lt, s_seg, scale);
        if (first) {
            mp = mc = bound;
            for (int j = 0; j <= n; ++j) {
                ar.v[j] = ar.exercise(2 * j);
                ar.a[j] = n;
                ar.w[j] = s_seg;
            }
            first = false;
        } else {
            mp = std::max(mp, bound);
            mc = std::min(mc, bound);
            // Exercise check at the dividend step with the spot before the
            // dividend. Nodes that become non-zero here widen the bound, so the
            // induction below never skips a live node.
            for (int j = 0; j <= h; ++j) {
                const double ex = ar.exercise(n + 2 * j - h);
                if (ex > ar.v[j]) {
                    ar.v[j] = ex;
                    ar.a[j] = h;
                    ar.w[j] = s_seg;
                    if (put) mp = std::max(mp, j);
                    else mc = std::min(mc, j);
                }
            }
        }
        if (!first_segment && h == 2 && needs.greeks) {
            // A dividend at step 2 (or clamped to it): read delta and gamma
            // after its exercise check, so that exercise before the dividend
            // shows in them.
            step_two_greeks(ar, lt, track_w ? ar.w[1] : s_seg, greeks);
        }
        step_fn(ar, lt, h, stop, mp, mc, s_seg, greeks, wide);
        first_segment = false;
        if (live == 0) break;

        // Pay the dividend back into the spot and move to the previous one.
        const double amount = dv.amounts[last];
        if (is_discounted_cash(dv.type)) {
            const double gt = cash_growth(dv.times[last]);
            if (gt != 0.0) s_seg += amount / gt;
        } else if (is_percentage(dv.type)) {
            s_seg /= 1.0 - amount / 100.0;
        } else {
            s_seg += amount;
        }
        --live;
        const int old_stop = stop;
        if (live == 0) {
            stop = 0;
            scale = 1.0;
        } else {
            bool found = false;
            while (last > 0) {
                --last;
                if (qualifies(dv, last, t)) {
                    found = true;
                    break;
                }
            }
            if (!found) return res;
            const int step = clamp_step(dividend_step(last));
            if (step > stop) return res;  // schedule not in ascending time order
            stop = step;
            if (principal_on) scale = dv.principal[last + 1] / p_ref;
        }
        h = old_stop;
    }

    res.ok = true;
    res.price = std::max(ar.v[0], floor_value);
    res.fugit = ar.a[0] / n * t;
    res.delta = model == 7 ? -greeks.delta : greeks.delta;
    res.gamma = greeks.gamma;
    res.moved = moved;
    if (!needs.fugit) res.fugit = ERROR_VALUE;
    if (!needs.greeks) res.delta = res.gamma = ERROR_VALUE;
    return res;
}

TreeResult two_tree(const OptionInputs& in, bool clamp, TreeNeeds needs) {
    const int64_t n = in.steps;
    // A negative count asks for one tree of that many steps instead of the mean of two.
    if (n < 0) return binomial_tree(in, -n, clamp, needs);
    const TreeResult a = binomial_tree(in, n / 2, clamp, needs);
    if (!a.ok) return TreeResult{};
    // The two counts differ in parity, and their mean damps the odd-even oscillation of binomial
    // prices. Both runs must succeed, as half a mean is not returned.
    const TreeResult b = binomial_tree(in, n / 2 - 1, clamp, needs);
    if (!b.ok) return TreeResult{};
    TreeResult mean;
    mean.ok = true;
    mean.price = (a.price + b.price) / 2.0;
    mean.delta = needs.greeks ? (a.delta + b.delta) / 2.0 : ERROR_VALUE;
    mean.gamma = needs.greeks ? (a.gamma + b.gamma) / 2.0 : ERROR_VALUE;
    mean.fugit = needs.fugit ? (a.fugit + b.fugit) / 2.0 : ERROR_VALUE;
    mean.moved = a.moved || b.moved;
    return mean;
}

}  // namespace kedo::options
