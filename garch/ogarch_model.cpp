/*
 * Supplies one variance recursion and its derivatives to generic passes over the observations. The
 * likelihood and the single-observation step take variance_step, while both scores take
 * score_step, so the two functions must describe the same recursion. Parameters enter the variance
 * by absolute value, and the stationarity test and long-run variance read them likewise.
 */
#include "garch/ogarch_model.h"

#include <cmath>

namespace kedo::garch {

namespace {
// Listed in the order of the enum below, which indexes every parameter array here. Here |alpha| +
// |beta| = 0.9, giving a long-run variance of 1.5e-05 / 0.1 = 1.5e-04.
constexpr double defaults[OGarchModel::count] = {1.5e-05, 0.2, 0.7, 0.008};
enum : std::size_t { omega, alpha, beta, lambda };

// h_t = |omega| + (|alpha| z^2 + |beta|) h.
double variance_step(const double* th, double h, double z) {
    return std::fabs(th[omega]) + (std::fabs(th[alpha]) * z * z + std::fabs(th[beta])) * h;
}

// dh <- B dh + A h dz + sgn(omega) e_omega + sgn(alpha) z^2 h e_alpha +
// sgn(beta) h e_beta with A = 2|alpha| z, B = |alpha| z^2 + |beta|; then the
// new variance, residual and dz, and the score -z dz - dh/(2h).
bool score_step(const double* th, double excess, ScoreState<OGarchModel::count>& st, double* out) {
    constexpr std::size_t count = OGarchModel::count;
    const double w = th[omega], a = th[alpha], b = th[beta], lam = th[lambda];
    const double h = st.h, z = st.z;
    const double a2 = 2.0 * std::fabs(a) * z;
    const double b2 = std::fabs(a) * z * z + std::fabs(b);
    // Needs the previous dz and the old h and z copied above, so it must run before
    // finish_variance_score moves the state on.
    for (std::size_t k = 0; k < count; ++k) st.dh[k] = b2 * st.dh[k] + a2 * h * st.dz[k];
    st.dh[omega] += sgn(w);
    st.dh[alpha] += sgn(a) * z * z * h;
    st.dh[beta] += sgn(b) * h;
    return finish_variance_score(st, std::fabs(w) + b2 * h, excess, lam, out);
}

}  // namespace

OGarchModel::OGarchModel()
    : GarchModel(ogarch_code, defaults, count, "OGARCH(1,1) omega alpha beta lambda", false) {}

double OGarchModel::log_likelihood(const Vector& theta) { return likelihood_pass_with<false>(theta, variance_step); }

Vector OGarchModel::total_score(const Vector& theta) { return score_pass_with<count>(theta, score_step); }

bool OGarchModel::next_observation(double& h, double& z) { return next_observation_with(variance_step, h, z); }

const Vector& OGarchModel::observation_score() { return observation_score_with<count>(score_step); }

bool OGarchModel::is_stationary(const Vector& theta) const {
    // The size test comes first so that a short vector is never indexed. A sum of exactly 1 is
    // refused, as it would make the divisor in long_run_variance zero.
    return theta.size() >= count && std::fabs(theta[alpha]) + std::fabs(theta[beta]) < 1.0;
}

// True means theta was already acceptable and is unchanged. False covers both a non-stationary
// theta, left alone, and one whose signs were just dropped: omega = -1e-05 becomes 1e-05 and
// returns false, and a second call returns true if alpha and beta are also non-negative. Lambda
// keeps its sign.
bool OGarchModel::normalise_parameters(Vector& theta) const {
    if (!is_stationary(theta)) return false;
    if (theta[omega] > 0.0 && theta[alpha] >= 0.0 && theta[beta] >= 0.0) return true;
    for (std::size_t k : {std::size_t{omega}, std::size_t{alpha}, std::size_t{beta}}) theta[k] = std::fabs(theta[k]);
    return false;
}

bool accept_nonnegative_variance(Vector& variance) {
    if (variance.empty()) return false;
    // A NaN fails this comparison too, so it is replaced by 0 like a negative value.
    if (variance[0] >= 0.0) return true;
    variance[0] = 0.0;
    return false;
}

bool OGarchModel::accept_initial_variance(Vector& variance) const { return accept_nonnegative_variance(variance); }

double OGarchModel::long_run_variance() {
    const double* th = theta_.data();
    long_run_variance_ = std::fabs(th[omega]) / (1.0 - std::fabs(th[alpha]) - std::fabs(th[beta]));
    return long_run_variance_;
}

}  // namespace kedo::garch
