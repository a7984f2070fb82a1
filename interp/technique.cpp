/*
 * Implements the interpolation rules behind the lookups: two-point rules, a natural cubic spline
 * and polynomial least squares by normal equations or by singular values. A technique code is
 * first fitted to the node count, then a NodeTable is laid over the caller's arrays, and
 * CurveReader prepares the matching method once and evaluates it per point. Spline and fit leave
 * their results in work structures that the evaluators read, so preparing must come before
 * evaluating and a new preparation replaces the old one. A spline or fit that cannot be built is
 * left in a state that evaluates to 0.0.
 */
#include "interp/technique.h"

#include <algorithm>
#include <cmath>

#include "frame/error_value.h"

namespace kedo::interp {

namespace {

constexpr double zero_width = 0.00001;    // stands in for a zero node spacing in the spline
constexpr double flat_denominator = 1e30; // stands in for a zero node spacing in the point rules
constexpr double singular_cut = 1e-25;    // relative size below which a singular value counts as zero
constexpr int max_sweeps = 30;            // QR sweeps allowed for one singular value

double power(double x, int k) { return k == 0 ? 1.0 : std::pow(x, k); }

// Clears the whole array, not just the degree in use, so nothing of an earlier fit of higher
// degree remains.
void clear_coefficients(FitWork& work) {
    for (double& a : work.coefficients) a = 0.0;
}

// Checks the table a fit can use and clears the coefficients; false when no
// fit of `degree` is possible.
bool start_fit(const NodeTable& table, int degree, FitWork& work) {
    clear_coefficients(work);
    // Set before the checks, so a refused table leaves a constant polynomial of value 0.
    work.degree = 0;
    if (degree < 1 || degree > max_degree) return false;
    if (table.n < 1 || table.n > max_fit_nodes) return false;
    // One NaN or infinity would spread through the sums into the coefficients, so it is refused
    // here.
    for (std::size_t r = 0; r < table.n; ++r)
        if (!std::isfinite(table.time(r)) || !std::isfinite(table.value(r))) return false;
    work.degree = degree;
    return true;
}

// The magnitude of a with the sign of b; a zero b counts as positive. with_sign(3, -2) is -3.
double with_sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Householder reduction of the m x n design matrix to bidiagonal form, then
// implicit-shift QR sweeps; on return the design matrix holds U, w the
// singular values and v the matrix V. False when a singular value does not
// converge.
bool decompose(FitWork& work, std::size_t m, std::size_t n) {
    auto& a = work.design;
    auto& v = work.v;
    double* w = work.w;
    double* rv1 = work.rv1;
    double g = 0.0, scale = 0.0, anorm = 0.0;
    std::size_t l = 0;

    // Each pass clears column i below the diagonal, then row i to the right of the superdiagonal.
    // The reflection vectors stay in `a`, where the later loops use them to build V and U.
    for (std::size_t i = 0; i < n; ++i) {
        l = i + 1;
        // Still holds the row step of the previous pass: rv1[i] is the superdiagonal entry above
        // w[i], and rv1[0] is 0.
        rv1[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        if (i < m) {
            for (std::size_t k = i; k < m; ++k) scale += std::fabs(a[k][i]);
            // Dividing by the sum of magnitudes keeps the squares from overflowing or vanishing.
            // An all-zero column needs no reflection and leaves g at 0.
            if (scale != 0.0) {
                for (std::size_t k = i; k < m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                const double f = a[i][i];
                // Takes the sign opposite to f so that f - g adds magnitudes instead of
                // cancelling. For a column (3, 4), scale is 7, g is -5/7 and w[i] becomes -5, the
                // negated column length.
                g = -with_sign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][i] = f - g;
                for (std::size_t j = l; j < n; ++j) {
                    double sum = 0.0;
                    for (std::size_t k = i; k < m; ++k) sum += a[k][i] * a[k][j];
                    const double factor = sum / h;
                    for (std::size_t k = i; k < m; ++k) a[k][j] += factor * a[k][i];
                }
                for (std::size_t k = i; k < m; ++k) a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        // The last column has nothing to its right, so no row step is needed.
        if (i < m && i + 1 != n) {
            for (std::size_t k = l; k < n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (std::size_t k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -with_sign(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                // Borrows the later entries of rv1 as scratch space; the following passes
                // overwrite them with the real superdiagonal.
                for (std::size_t k = l; k < n; ++k) rv1[k] = a[i][k] / h;
                for (std::size_t j = l; j < m; ++j) {
                    double sum = 0.0;
                    for (std::size_t k = l; k < n; ++k) sum += a[j][k] * a[i][k];
                    for (std::size_t k = l; k < n; ++k) a[j][k] += sum * rv1[k];
                }
                for (std::size_t k = l; k < n; ++k) a[i][k] *= scale;
            }
        }
        // The largest sum of a diagonal entry and its superdiagonal neighbour; it sets the scale
        // against which entries are judged negligible below.
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Right-hand transformations into V.
    for (std::size_t ii = n; ii-- > 0;) {
        const std::size_t i = ii;
        if (i + 1 < n) {
            if (g != 0.0) {
                // g and l come from the previous turn and hold rv1[i + 1] and i + 1. Two divisions
                // are used because the product a[i][l] * g could underflow.
                for (std::size_t j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (std::size_t j = l; j < n; ++j) {
                    double sum = 0.0;
                    for (std::size_t k = l; k < n; ++k) sum += a[i][k] * v[k][j];
                    for (std::size_t k = l; k < n; ++k) v[k][j] += sum * v[k][i];
                }
            }
            for (std::size_t j = l; j < n; ++j) v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Left-hand transformations into U.
    for (std::size_t ii = std::min(m, n); ii-- > 0;) {
        const std::size_t i = ii;
        l = i + 1;
        g = w[i];
        for (std::size_t j = l; j < n; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (std::size_t j = l; j < n; ++j) {
                double sum = 0.0;
                for (std::size_t k = l; k < m; ++k) sum += a[k][i] * a[k][j];
                const double f = (sum / a[i][i]) * g;
                for (std::size_t k = i; k < m; ++k) a[k][j] += f * a[k][i];
            }
            for (std::size_t j = i; j < m; ++j) a[j][i] *= g;
        } else {
            // A zero singular value has no direction to scale; the column is cleared and the 1
            // added below makes it a unit vector.
            for (std::size_t j = i; j < m; ++j) a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form.
    for (std::size_t kk = n; kk-- > 0;) {
        const std::size_t k = kk;
        for (int sweep = 1;; ++sweep) {
            // Find the split: rv1[l] negligible (l = 0 always is), or w[l-1]
            // negligible, which needs the cancellation below.
            bool cancel = false;
            std::size_t split = 0;
            for (std::size_t ll = k; ll >= 1; --ll) {
                // An entry is negligible when adding it to anorm changes nothing in double
                // precision; with anorm = 1 that is true of 1e-17.
                if (std::fabs(rv1[ll]) + anorm == anorm) {
                    split = ll;
                    break;
                }
                if (std::fabs(w[ll - 1]) + anorm == anorm) {
                    split = ll;
                    cancel = true;
                    break;
                }
            }
            l = split;
            // With w[l - 1] negligible, rotations between column l - 1 and columns l to k of U
            // remove rv1[l]. The split is at least 1 here, so l - 1 is a valid index.
            if (cancel) {
                const std::size_t nm = l - 1;
                double c = 0.0, s = 1.0;
                for (std::size_t i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    double h = std::hypot(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (std::size_t j = 0; j < m; ++j) {
                        const double y = a[j][nm];
                        const double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            // Converged. Singular values are kept non-negative, and flipping the matching column
            // of V leaves the product of the three matrices unchanged.
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (std::size_t j = 0; j < n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            // Comes after the convergence test, so a value that settled in the 29th step is still
            // accepted on entering sweep 30.
            if (sweep >= max_sweeps) return false;
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            const std::size_t nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            // Divides by rv1[k] and w[k - 1]. A zero in either would have ended the split search
            // at k and finished this value; likewise a zero w[l] would have moved the split past
            // l.
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = std::hypot(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + with_sign(g, f))) - h)) / x;
            double c = 1.0, s = 1.0;
            // Chases the unwanted entry down the block with pairs of rotations: the first of each
            // pair goes into V, the second into U.
            for (std::size_t j = l; j <= nm; ++j) {
                const std::size_t i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = std::hypot(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (std::size_t jj = 0; jj < n; ++jj) {
                    const double vx = v[jj][j];
                    const double vz = v[jj][i];
                    v[jj][j] = vx * c + vz * s;
                    v[jj][i] = vz * c - vx * s;
                }
                z = std::hypot(f, h);
                w[j] = z;
                // When z is 0, f and h are 0 too and any rotation will do, so the previous c and s
                // are kept.
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (std::size_t jj = 0; jj < m; ++jj) {
                    const double ay = a[jj][j];
                    const double az = a[jj][i];
                    a[jj][j] = ay * c + az * s;
                    a[jj][i] = az * c - ay * s;
                }
            }
            // Writes back the ends of the block: its first superdiagonal entry is gone, and f and
            // x are the new last superdiagonal and diagonal entries for the next sweep.
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
    }
    // Finite input can still overflow on the way, so the singular values are checked once more
    // before use.
    for (std::size_t j = 0; j < n; ++j)
        if (!std::isfinite(w[j])) return false;
    return true;
}

}  // namespace

TechniqueKind technique_kind(Technique code) {
    switch (code) {
        case technique::straight_line:
        case technique::exponential_constant:
        case technique::exponential_interpolated:
        case technique::straight_line_extrapolated:
            return TechniqueKind::point;
        case technique::cubic_spline:
            return TechniqueKind::spline;
        default:
            break;
    }
    // Two ranges carry the degree in the code: -d selects the normal equations and -100 - d the
    // SVD. Both -3 and -103 mean degree 3. Zero and the gap between the ranges never reach a fit.
    if (code <= -1 && code >= -max_degree) return TechniqueKind::fit_normal;
    if (code <= -101 && code >= -100 - max_degree) return TechniqueKind::fit_svd;
    return TechniqueKind::unknown;
}

int fit_degree(Technique code) {
    switch (technique_kind(code)) {
        case TechniqueKind::fit_normal:
            return -code;
        case TechniqueKind::fit_svd:
            return -code - 100;
        default:
            return 0;
    }
}

Technique adjust_technique(Technique code, std::size_t n) {
    // The cap keeps the conversion to long in range on platforms where long has 32 bits.
    const long nodes = static_cast<long>(std::min<std::size_t>(n, 100000));
    long c = code;
    if (c == technique::cubic_spline) {
        // A spline needs at least three nodes; spline_prepare refuses fewer.
        if (nodes <= 2) c = technique::straight_line_extrapolated;
    } else if (c <= -1 && c >= -max_degree) {
        // A polynomial of degree d needs d + 1 nodes, so the degree drops to nodes - 1. Code -5
        // with 4 nodes becomes -3. With 2 nodes it becomes -1, which the next line turns into the
        // straight line through both.
        if (nodes < -c + 1) c = 1 - nodes;
        if (c >= -1 && nodes <= 2) c = technique::straight_line_extrapolated;
    } else if (c <= -101 && c >= -100 - max_degree) {
        // The same rule shifted by 100: -105 with 4 nodes becomes -103.
        if (nodes < -c - 99) c = -99 - nodes;
        if (c >= -101 && nodes <= 2) c = technique::straight_line_extrapolated;
    }
    return static_cast<Technique>(c);
}

// Lays a view over the arrays without copying, so both must stay alive and unchanged while the
// table is used. Times come from the first column. The strides step over the other columns: column
// 1 of a three-column array uses elements 1, 4, 7 and so on.
bool make_node_table(const NumArray* times, const NumArray* values, std::size_t column, std::size_t n,
                     NodeTable& table) {
    if (!times || !values || times->columns == 0 || column >= values->columns) return false;
    if (n > times->rows || n > values->rows) return false;
    table.times = times->values;
    table.time_stride = times->columns;
    table.values = values->values + column;
    table.value_stride = values->columns;
    table.n = n;
    bool ascending = true;
    for (std::size_t r = 0; r < n && ascending; ++r) {
        const double t = table.time(r);
        // Equal neighbours still count as ascending. A drop or a NaN makes find_bracket scan node
        // by node, since bisection needs ordered times.
        if (std::isnan(t) || (r > 0 && t < table.time(r - 1))) ascending = false;
    }
    table.ascending = ascending;
    return true;
}

namespace {

// First i in lo..hi with !(t_i < x), or hi; t_i < x must hold for a leading
// run of nodes only.
std::size_t first_not_below(const NodeTable& table, double x, std::size_t lo, std::size_t hi) {
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (table.time(mid) < x) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

}  // namespace

Bracket find_bracket(const NodeTable& table, double x, std::size_t* hint) {
    // Needs at least two nodes: with none this would wrap, and with one the bracket would name a
    // node that does not exist. Both callers handle those sizes first.
    const std::size_t last = table.n - 1;
    std::size_t i = 0;
    if (table.ascending) {
        // On ascending times the scan stops at the first i in 0..n-2 with
        // !(t_i < x); bisection finds the same node. A hint (the previous
        // answer) starts the search there, which makes ascending points cheap.
        if (!hint || *hint > last) {
            i = first_not_below(table, x, 0, last);
        } else if (*hint == 0 || table.time(*hint - 1) < x) {
            // The node before the hint is below x, so the answer is the hint or later. Four single
            // steps are tried before bisection takes over from the node reached.
            i = *hint;
            for (int step = 0; i < last && table.time(i) < x; ++step, ++i) {
                if (step == 4) {
                    i = first_not_below(table, x, i, last);
                    break;
                }
            }
        } else {
            // The node before the hint is already not below x, so the answer lies no further than
            // that node.
            i = first_not_below(table, x, 0, *hint - 1);
        }
        if (hint) *hint = i;
    } else {
        while (i < last && x > table.time(i)) ++i;
    }
    // For times 1, 2, 4: x = 3 gives nodes 1 and 2, inside; x = 5 gives the same pair, after; x =
    // 1 or less gives nodes 0 and 1, before. The end pairs are what extrapolating codes continue
    // from.
    Bracket b;
    if (i == 0) {
        b.j = 0;
        b.i = 1;
        b.where = Bracket::before;
    } else {
        b.j = i - 1;
        b.i = i;
        b.where = x > table.time(i) ? Bracket::after : Bracket::inside;
    }
    return b;
}

double resolve_spot(double spot, const NodeTable& table) {
    // A spot below -99 asks for a derived one: the first time when that exceeds 100, otherwise 0.
    // Other values are used as given.
    if (spot < -99.0) {
        const double t0 = table.n > 0 ? table.time(0) : 0.0;
        return t0 > 100.0 ? t0 : 0.0;
    }
    return spot;
}

double interpolate_in_bracket(const NodeTable& table, const Bracket& b, double x, Technique code,
                              double resolved_spot) {
    // Only this code holds the end values flat; the rest extend the end bracket.
    if (code == technique::straight_line) {
        if (b.where == Bracket::before) return table.value(0);
        if (b.where == Bracket::after) return table.value(table.n - 1);
    }
    const double tj = table.time(b.j);
    const double ti = table.time(b.i);
    const double vj = table.value(b.j);
    const double vi = table.value(b.i);
    double span = ti - tj;
    // Two nodes at the same time would divide by zero. The huge span makes u practically 0, so the
    // earlier node's value results.
    if (span == 0.0) span = flat_denominator;
    const double u = (x - tj) / span;
    // With times 1 and 3, values 10 and 20 and x = 2.5, u is 0.75 and the result 17.5. Outside the
    // nodes u leaves the range 0 to 1, which extrapolates.
    if (code != technique::exponential_constant && code != technique::exponential_interpolated)
        return u * vi + (1.0 - u) * vj;
    double a = u;
    double e = 1.0 - u;
    // Without this step log(value) is linear in time; with it, log(value) / (time - spot) is. A
    // node lying on the spot has no such quotient, so the plain weights are kept.
    if (code == technique::exponential_interpolated) {
        const double di = ti - resolved_spot;
        const double dj = tj - resolved_spot;
        if (di != 0.0 && dj != 0.0) {
            a = u * (x - resolved_spot) / di;
            e = (1.0 - u) * (x - resolved_spot) / dj;
        }
    }
    // The values should be positive: std::pow gives NaN for a negative base with a fractional
    // exponent.
    return std::pow(vi, a) * std::pow(vj, e);
}

double interpolate_point(const NodeTable& table, double x, Technique code, double spot) {
    if (table.n == 0) return ERROR_VALUE;
    if (table.n == 1) return table.value(0);
    return interpolate_in_bracket(table, find_bracket(table, x), x, code, resolve_spot(spot, table));
}

// Solves for the second derivatives at the nodes, with 0 at both ends. Nodes 0, 1, 2 with values
// 0, 1, 0 give sigma 0.5, p 2 and w[1] = -3, hence second derivatives 0, -3, 0.
void spline_prepare(const NodeTable& table, SplineWork& work) {
    const std::size_t n = table.n;
    work.n = n;
    // Stays true until the last step, so an early return leaves a spline that evaluates to 0.0.
    work.empty = true;
    if (n < 3 || n > max_fit_nodes) return;
    for (std::size_t r = 0; r < n; ++r) {
        work.t[r] = table.time(r);
        work.v[r] = table.value(r);
    }
    const double* t = work.t;
    const double* v = work.v;
    double* y2 = work.y2;
    double* w = work.w;
    y2[0] = w[0] = 0.0;
    // Forward elimination of the tridiagonal system; until the back-substitution y2 holds
    // elimination factors, not second derivatives.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        double ha = t[i] - t[i - 1];
        double hb = t[i + 1] - t[i];
        if (ha == 0.0) ha = zero_width;
        if (hb == 0.0) hb = zero_width;
        // Spacings that cancel, such as 1 and -1 in unordered times, would make the divisor zero,
        // so hb is nudged away from it.
        if (ha + hb == 0.0) hb = hb <= 0.0 ? hb - zero_width : hb + zero_width;
        const double sigma = ha / (ha + hb);
        const double p = sigma * y2[i - 1] + 2.0;
        if (p == 0.0) return;
        y2[i] = (sigma - 1.0) / p;
        w[i] = (6.0 * ((v[i + 1] - v[i]) / hb - (v[i] - v[i - 1]) / ha) / (ha + hb) - sigma * w[i - 1]) / p;
    }
    y2[n - 1] = 0.0;
    // Runs from n - 2 down to 0, because each entry needs the finished one above it.
    for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + w[k];
    work.empty = false;
}

double spline_evaluate(const SplineWork& work, double x) {
    if (work.empty || work.n < 3 || work.n > max_fit_nodes) return 0.0;
    const double* t = work.t;
    std::size_t lo = 0, hi = work.n - 1;
    // Narrows to the interval around x, assuming ascending times. Outside the nodes the first or
    // last interval remains, and its cubic is continued.
    while (hi - lo > 1) {
        const std::size_t m = (hi + lo) / 2;
        if (x < t[m]) {
            hi = m;
        } else {
            lo = m;
        }
    }
    double h = t[hi] - t[lo];
    if (h == 0.0) h = zero_width;
    const double a = (t[hi] - x) / h;
    const double b = (x - t[lo]) / h;
    return a * work.v[lo] + b * work.v[hi] +
           ((a * a * a - a) * work.y2[lo] + (b * b * b - b) * work.y2[hi]) * (h * h) / 6.0;
}

// Builds and solves the normal equations, whose entry (j, k) is the sum of x^(j + k). Times 0, 1,
// 2 with values 1, 3, 5 and degree 1 give the rows 3, 3 | 9 and 3, 5 | 13, solved by 1 + 2x.
bool poly_fit_normal(const NodeTable& table, int degree, FitWork& work) {
    if (!start_fit(table, degree, work)) return false;
    const int m = degree + 1;
    auto& a = work.normal;
    double* b = work.rhs;
    for (int j = 0; j < m; ++j) {
        b[j] = 0.0;
        for (int k = 0; k < m; ++k) a[j][k] = 0.0;
    }
    double basis[max_degree + 1];
    for (std::size_t r = 0; r < table.n; ++r) {
        const double x = table.time(r);
        const double y = table.value(r);
        for (int j = 0; j < m; ++j) basis[j] = power(x, j);
        for (int j = 0; j < m; ++j) {
            for (int k = 0; k <= j; ++k) a[j][k] += basis[j] * basis[k];
            b[j] += y * basis[j];
        }
    }
    // Only the lower half was summed; elimination needs the full symmetric matrix.
    for (int j = 1; j < m; ++j)
        for (int k = 0; k < j; ++k) a[k][j] = a[j][k];

    // Gauss-Jordan elimination with full pivoting; only the solution is kept.
    int* pivoted = work.pivoted;
    for (int j = 0; j < m; ++j) pivoted[j] = 0;
    for (int step = 0; step < m; ++step) {
        double big = 0.0;
        int row = -1, col = -1;
        for (int j = 0; j < m; ++j) {
            if (pivoted[j] == 1) continue;
            for (int k = 0; k < m; ++k) {
                if (pivoted[k] == 0) {
                    if (std::fabs(a[j][k]) > big) {
                        big = std::fabs(a[j][k]);
                        row = j;
                        col = k;
                    }
                } else if (pivoted[k] > 1) {
                    clear_coefficients(work);
                    return false;
                }
            }
        }
        // No nonzero pivot left means a singular system, for instance too few distinct times for
        // the degree.
        if (row < 0 || !std::isfinite(big)) {
            clear_coefficients(work);
            return false;
        }
        if (++pivoted[col] > 1) {
            clear_coefficients(work);
            return false;
        }
        // Swapping whole rows, right-hand side included, puts the pivot on the diagonal. Equation
        // `col` then yields coefficient `col`, so the solution needs no reordering afterwards.
        if (row != col) {
            for (int k = 0; k < m; ++k) std::swap(a[row][k], a[col][k]);
            std::swap(b[row], b[col]);
        }
        if (a[col][col] == 0.0) {
            clear_coefficients(work);
            return false;
        }
        const double inverse = 1.0 / a[col][col];
        a[col][col] = 1.0;
        for (int k = 0; k < m; ++k) a[col][k] *= inverse;
        b[col] *= inverse;
        for (int j = 0; j < m; ++j) {
            if (j == col) continue;
            const double factor = a[j][col];
            // Cleared only after the factor is saved, since the row operation below also runs over
            // this column.
            a[j][col] = 0.0;
            for (int k = 0; k < m; ++k) a[j][k] -= a[col][k] * factor;
            b[j] -= b[col] * factor;
        }
    }
    for (int j = 0; j < m; ++j) {
        if (!std::isfinite(b[j])) {
            clear_coefficients(work);
            return false;
        }
    }
    for (int j = 0; j < m; ++j) work.coefficients[j] = b[j];
    return true;
}

bool poly_fit_svd(const NodeTable& table, int degree, FitWork& work) {
    if (!start_fit(table, degree, work)) return false;
    const std::size_t rows = table.n;
    const std::size_t cols = static_cast<std::size_t>(degree) + 1;
    // adjust_technique lowers the degree to fit the nodes; this check also covers callers that do
    // not go through it.
    if (rows < cols) {
        clear_coefficients(work);
        return false;
    }
    // The matrix has to be refilled for each fit because decompose replaces it with U.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k) work.design[r][k] = power(table.time(r), static_cast<int>(k));
    if (!decompose(work, rows, cols)) {
        clear_coefficients(work);
        return false;
    }
    double largest = 0.0;
    for (std::size_t k = 0; k < cols; ++k) largest = std::max(largest, work.w[k]);
    // The cut is relative to the largest singular value: with 1000 it is 1e-22. Values below it
    // would blow up rounding noise when divided by, so they become 0 and their direction adds
    // nothing to the solution.
    const double cut = singular_cut * largest;
    for (std::size_t k = 0; k < cols; ++k)
        if (work.w[k] < cut) work.w[k] = 0.0;
    // Back-substitution: a = V diag(1/w) U' y.
    for (std::size_t k = 0; k < cols; ++k) {
        double s = 0.0;
        if (work.w[k] != 0.0) {
            // The design matrix now holds U, so this is U' y divided by w.
            for (std::size_t r = 0; r < rows; ++r) s += work.design[r][k] * table.value(r);
            s /= work.w[k];
        }
        work.tmp[k] = s;
    }
    for (std::size_t j = 0; j < cols; ++j) {
        double s = 0.0;
        for (std::size_t k = 0; k < cols; ++k) s += work.v[j][k] * work.tmp[k];
        work.coefficients[j] = s;
    }
    for (std::size_t j = 0; j < cols; ++j) {
        if (!std::isfinite(work.coefficients[j])) {
            clear_coefficients(work);
            return false;
        }
    }
    return true;
}

double poly_evaluate(const FitWork& work, double x) {
    double sum = work.coefficients[0];
    for (int k = 1; k <= work.degree; ++k) sum += work.coefficients[k] * std::pow(x, k);
    return sum;
}

bool CurveReader::prepare(const NodeTable& table, Technique code, double spot) {
    table_ = table;
    code_ = code;
    // The hint refers to a bracket of the previous table and must not carry over.
    hint_ = 0;
    kind_ = technique_kind(code);
    switch (kind_) {
        case TechniqueKind::point:
            // Resolved once here, so the points of one call share the same spot.
            spot_ = resolve_spot(spot, table);
            return true;
        case TechniqueKind::spline:
            spline_prepare(table, spline_);
            return true;
        case TechniqueKind::fit_normal:
            // The fit's outcome is not passed on: a failed fit has zero coefficients, and prepare
            // still returns true, so at() gives 0.0 rather than the caller an empty result.
            poly_fit_normal(table, fit_degree(code), fit_);
            return true;
        case TechniqueKind::fit_svd:
            poly_fit_svd(table, fit_degree(code), fit_);
            return true;
        case TechniqueKind::unknown:
            break;
    }
    return false;
}

double CurveReader::at(double x) const {
    switch (kind_) {
        case TechniqueKind::point:
            if (table_.n == 0) return ERROR_VALUE;
            if (table_.n == 1) return table_.value(0);
            // Updates the hint although the method is const, so calls on one reader are not
            // independent across threads. Points in ascending order profit most.
            return interpolate_in_bracket(table_, find_bracket(table_, x, &hint_), x, code_, spot_);
        case TechniqueKind::spline:
            return spline_evaluate(spline_, x);
        case TechniqueKind::fit_normal:
        case TechniqueKind::fit_svd:
            return poly_evaluate(fit_, x);
        case TechniqueKind::unknown:
            break;
    }
    return 0.0;
}

}  // namespace kedo::interp
