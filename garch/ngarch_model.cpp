/*
 * Supplies the N-GARCH variance recursion and its gradient as step functions that the base class
 * passes call once per observation. The likelihood and the one-step filter share variance_step,
 * while the total and per-observation scores share score_step, so a change to the recursion has to
 * be made in both. Omega, alpha and beta enter by absolute value, which is why their derivatives
 * carry a sign factor.
 */
#include "garch/ngarch_model.h"

#include <cmath>

#include "garch/ogarch_model.h"

namespace kedo::garch {

namespace {
constexpr double defaults[NGarchModel::count] = {1.5e-05, 0.5, 0.2, 0.7, 0.008};
// These positions must match the order of the defaults above and of every parameter vector.
enum : std::size_t { omega, gamma, alpha, beta, lambda };

// h_t = |omega| + (|beta| + |alpha| (z - gamma)^2) h.
double variance_step(const double* th, double h, double z) {
    // The shift makes the response asymmetric. With the defaults and h = 3e-4, z = -1 gives 3.6e-4
    // but z = +1 only 2.4e-4.
    const double w = z - th[gamma];
    return std::fabs(th[omega]) + (std::fabs(th[beta]) + std::fabs(th[alpha]) * w * w) * h;
}

// With w = z - gamma, A = 2|alpha| w, B = |beta| + |alpha| w^2:
// dh <- B dh + A h dz - A h e_gamma + sgn(omega) e_omega + sgn(alpha) w^2 h
// e_alpha + sgn(beta) h e_beta; then as for OGARCH.
bool score_step(const double* th, double excess, ScoreState<NGarchModel::count>& st, double* out) {
    constexpr std::size_t count = NGarchModel::count;
    const double w = th[omega], g = th[gamma], a = th[alpha], b = th[beta], lam = th[lambda];
    const double h = st.h;
    const double v = st.z - g;
    const double a2 = 2.0 * std::fabs(a) * v;
    const double b2 = std::fabs(b) + std::fabs(a) * v * v;
    // Carries the previous gradient forward first; the direct partial derivatives below are added
    // afterwards, or they too would be multiplied by b2.
    for (std::size_t k = 0; k < count; ++k) st.dh[k] = b2 * st.dh[k] + a2 * h * st.dz[k];
    st.dh[gamma] -= a2 * h;
    st.dh[omega] += sgn(w);
    st.dh[alpha] += sgn(a) * v * v * h;
    st.dh[beta] += sgn(b) * h;
    return finish_variance_score(st, std::fabs(w) + b2 * h, excess, lam, out);
}

}  // namespace

NGarchModel::NGarchModel()
    : GarchModel(ngarch_code, defaults, count, "N-GARCH(1,1) omega gamma alpha beta lambda", false) {}

double NGarchModel::log_likelihood(const Vector& theta) { return likelihood_pass_with<false>(theta, variance_step); }

Vector NGarchModel::total_score(const Vector& theta) { return score_pass_with<count>(theta, score_step); }

bool NGarchModel::next_observation(double& h, double& z) { return next_observation_with(variance_step, h, z); }

const Vector& NGarchModel::observation_score() { return observation_score_with<count>(score_step); }

bool NGarchModel::is_stationary(const Vector& theta) const {
    if (theta.size() < count) return false;
    const double g = theta[gamma];
    // For a shock of mean 0 and variance 1, (z - gamma)^2 averages 1 + gamma^2, so this is the
    // mean persistence. The defaults give 0.2 * 1.25 + 0.7 = 0.95.
    return std::fabs(theta[alpha]) * (g * g + 1.0) + std::fabs(theta[beta]) < 1.0;
}

bool NGarchModel::normalise_parameters(Vector& theta) const {
    if (!is_stationary(theta)) return false;
    // True means theta was admissible as it came. Otherwise the signs are folded in place and the
    // answer is still false; an omega of exactly 0 stays 0.
    if (theta[omega] > 0.0 && theta[alpha] >= 0.0 && theta[beta] >= 0.0) return true;
    for (std::size_t k : {std::size_t{omega}, std::size_t{alpha}, std::size_t{beta}}) theta[k] = std::fabs(theta[k]);
    return false;
}

bool NGarchModel::accept_initial_variance(Vector& variance) const { return accept_nonnegative_variance(variance); }

double NGarchModel::long_run_variance() {
    const double* th = theta_.data();
    const double g = th[gamma];
    // Needs stationary parameters, or the denominator is zero or negative. The defaults give
    // 1.5e-5 / 0.05 = 3e-4.
    long_run_variance_ =
        std::fabs(th[omega]) / (1.0 - std::fabs(th[alpha]) * (g * g + 1.0) - std::fabs(th[beta]));
    return long_run_variance_;
}

}  // namespace kedo::garch
