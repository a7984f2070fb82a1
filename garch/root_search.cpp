/*
 * Finds roots in two layers. The outer search doubles and halves its way outwards from a guess
 * until the function changes sign, then hands that bracket to the inner one, which mixes
 * interpolation with bisection. Both return false on failure and write the root only on success.
 */
#include "garch/root_search.h"

#include <cmath>
#include <algorithm>

namespace kedo::garch {

bool brent_root(const std::function<double(double)>& f, double lo, double hi, double tolerance, double& root) {
    double a = lo, b = hi, fa = f(a), fb = f(b);
    if (!std::isfinite(fa) || !std::isfinite(fb)) return false;
    if (fa == 0.0) return (root = a, true);
    if (fb == 0.0) return (root = b, true);
    if ((fa > 0.0) == (fb > 0.0)) return false;
    double c = a, fc = fa, d = b - a, e = d;
    for (int i = 0; i < 200; ++i) {
        // b is the current estimate, a the one before it, and c the end where f has the opposite
        // sign to f(b). Once b has crossed to the side of c, the old point a takes over as c.
        if ((fb > 0.0) == (fc > 0.0)) {
            c = a;
            fc = fa;
            d = e = b - a;
        }
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        const double tol = 2.0 * 1e-16 * std::fabs(b) + 0.5 * tolerance;
        const double m = 0.5 * (c - b);
        if (std::fabs(m) <= tol || fb == 0.0) return (root = b, true);
        if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
            // Inverse quadratic interpolation, or the secant step.
            const double s = fb / fa;
            double p, q;
            if (a == c) {
                p = 2.0 * m * s;
                q = 1.0 - s;
            } else {
                const double qa = fa / fc, r = fb / fc;
                p = s * (2.0 * m * qa * (qa - r) - (b - a) * (r - 1.0));
                q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
            }
            if (p > 0.0) q = -q;
            p = std::fabs(p);
            // The interpolated step is taken only if it heads towards c, covers less than three
            // quarters of the way there and is shorter than half of e; otherwise the bracket is
            // halved.
            if (2.0 * p < std::min(3.0 * m * q - std::fabs(tol * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = m;
                e = m;
            }
        } else {
            d = m;
            e = m;
        }
        a = b;
        fa = fb;
        // Moving by at least tol keeps b from stalling next to the root.
        b += std::fabs(d) > tol ? d : (m > 0.0 ? tol : -tol);
        fb = f(b);
        if (!std::isfinite(fb)) return false;
    }
    return false;
}

bool positive_root(const std::function<double(double)>& f, double guess, double& root) {
    if (!(guess > 0.0) || !std::isfinite(guess)) guess = 1.0;
    const double f0 = f(guess);
    if (!std::isfinite(f0)) return false;
    if (f0 == 0.0) return (root = guess, true);
    // Widen upwards and downwards in turn until the sign changes between a
    // side's last point and the next one.
    struct Side {
        double x, fx, factor;
    };
    // For f(x) = x - 5 and a guess of 1, the upper side passes 2 and 4 and meets the sign change
    // at 8, so the bracket is [4, 8].
    Side sides[2] = {{guess, f0, 2.0}, {guess, f0, 0.5}};
    for (int i = 0; i < 2000; ++i) {
        for (Side& s : sides) {
            const double next = s.x * s.factor;
            if (!(next > 0.0) || !std::isfinite(next)) continue;
            const double fn = f(next);
            // A value that is not finite leaves this side where it stands while the other goes on.
            if (!std::isfinite(fn)) continue;
            if ((fn > 0.0) != (s.fx > 0.0)) {
                const double lo = std::min(s.x, next), hi = std::max(s.x, next);
                return brent_root(f, lo, hi, 1e-13 * hi, root);
            }
            s.x = next;
            s.fx = fn;
        }
    }
    return false;
}

}  // namespace kedo::garch
