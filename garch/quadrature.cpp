/*
 * Integrates a function by splitting the interval where the estimate is worst. The rule function
 * gives each segment a value and an error from 15 evaluations, and integrate sums them over its
 * list, replaces the worst segment by its two halves and repeats. The loop ends on a non-finite
 * result, on reaching the tolerance, or at the segment limit, and just the second counts as
 * converged.
 */
#include "garch/quadrature.h"

#include <cmath>
#include <vector>

namespace kedo::garch {

namespace {

// Kronrod nodes on [0, 1] (the Gauss nodes are the odd ones) and weights.
constexpr double xk[8] = {0.991455371120812639, 0.949107912342758525, 0.864864423359769073, 0.741531185599394440,
                          0.586087235467691130, 0.405845151377397167, 0.207784955007898468, 0.0};
constexpr double wk[8] = {0.022935322010529225, 0.063092092629978553, 0.104790010322250184, 0.140653259715525919,
                          0.169004726639267903, 0.190350578064785410, 0.204432940075298892, 0.209482141084727828};
// These belong to xk[1], xk[3], xk[5] and the centre, in that order.
constexpr double wg[4] = {0.129484966168869693, 0.279705391489276668, 0.381830050505118945, 0.417959183673469388};

struct Segment {
    double a, b, value, error;
};

Segment rule(const std::function<double(double)>& f, double a, double b, bool& finite) {
    const double c = (a + b) / 2.0, h = (b - a) / 2.0;
    const double fc = f(c);
    double kronrod = wk[7] * fc;
    double gauss = wg[3] * fc;
    for (int i = 0; i < 7; ++i) {
        const double f1 = f(c - h * xk[i]), f2 = f(c + h * xk[i]);
        kronrod += wk[i] * (f1 + f2);
        // Odd i maps to wg by halving: 1, 3 and 5 give 0, 1 and 2. Reusing f1 and f2 means the
        // error estimate costs no further calls of f.
        if (i % 2 == 1) gauss += wg[i / 2] * (f1 + f2);
    }
    const double value = kronrod * h;
    const double error = std::fabs((kronrod - gauss) * h);
    // The flag is only ever cleared, so one bad segment stops the whole integration.
    if (!std::isfinite(value) || !std::isfinite(error)) finite = false;
    return Segment{a, b, value, error};
}

}  // namespace

QuadratureResult integrate(const std::function<double(double)>& f, double a, double b, double tolerance,
                           int max_intervals) {
    QuadratureResult out;
    // Written as a negation so that NaN limits also end here. Equal limits converge to 0, while
    // reversed ones return 0 unconverged.
    if (!(a < b)) {
        out.converged = a == b;
        return out;
    }
    bool finite = true;
    std::vector<Segment> segments{rule(f, a, b, finite)};
    for (;;) {
        double total = 0.0, error = 0.0;
        std::size_t worst = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            total += segments[i].value;
            error += segments[i].error;
            if (segments[i].error > segments[worst].error) worst = i;
        }
        // Stored before the exit tests, so an unconverged caller still receives the latest
        // estimate.
        out.value = total;
        out.error = error;
        if (!finite) return out;
        if (error <= tolerance) {
            out.converged = true;
            return out;
        }
        // Each split adds one segment, so a limit of 400 allows 399 splits and at most 15 + 399 *
        // 30 = 11985 evaluations.
        if (static_cast<int>(segments.size()) >= max_intervals) return out;
        // A copy is needed because the next assignment overwrites this slot before s.b is used.
        const Segment s = segments[worst];
        const double mid = (s.a + s.b) / 2.0;
        segments[worst] = rule(f, s.a, mid, finite);
        segments.push_back(rule(f, mid, s.b, finite));
    }
}

}  // namespace kedo::garch
