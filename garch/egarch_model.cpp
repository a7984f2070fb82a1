/*
 * Supplies the EGARCH(1,1) recursion, scores and parameter rules that the pass templates of
 * GarchModel run. variance_step moves the log-variance by one observation, and score_step makes
 * the same move while carrying the derivatives by the five parameters. The state kept between
 * observations is ln h, so it may be negative and has to go through exp before it serves as a
 * variance. A change to the recursion has to be made in both step functions and in the long-run
 * series, or likelihood, scores and default start stop agreeing.
 */
#include "garch/egarch_model.h"

#include <cmath>
#include <numbers>

#include "garch/normal_distribution.h"

namespace kedo::garch {

namespace {
constexpr double defaults[EGarchModel::count] = {-0.3, 0.97, -0.03, 0.15, 0.008};
// The order has to match defaults and the parameter count, and lambda has to stay last because the
// base class reads it at parameter_count_ - 1.
enum : std::size_t { beta0, beta1, beta2, beta3, lambda };
// E|z| of a standard normal z.
const double mean_abs = std::sqrt(2.0 / std::numbers::pi);
constexpr int max_factors = 10000;

// g_t = beta0 + |beta1| g + beta2 z + beta3 (|z| - sqrt(2/pi)).
double variance_step(const double* th, double g, double z) {
    // With the default parameters, g = -9 and z = 0 give -0.3 - 8.73 - 0.15 * 0.7979, about -9.15.
    return th[beta0] + std::fabs(th[beta1]) * g + th[beta2] * z + th[beta3] * (std::fabs(z) - mean_abs);
}

// On g = ln h, with C = sgn(z) beta3 + beta2 and D = |z| - sqrt(2/pi):
// dg <- |beta1| dg + C dz + e_beta0 + sgn(beta1) g e_beta1 + z e_beta2 +
// D e_beta3; then dz <- dg (s/4 - (r - r_f)/(2s)) - e_lambda and the score
// -z dz - dg/2.
bool score_step(const double* th, double excess, ScoreState<EGarchModel::count>& st, double* out) {
    constexpr std::size_t count = EGarchModel::count;
    const double b0 = th[beta0], b1 = th[beta1], b2 = th[beta2], b3 = th[beta3], lam = th[lambda];
    const double g = st.h, z = st.z;
    const double c = sgn(z) * b3 + b2;
    const double d = std::fabs(z) - mean_abs;
    const double b1_abs = std::fabs(b1);
    // Needs the previous dz, so it runs before the loop below overwrites that array.
    for (std::size_t k = 0; k < count; ++k) st.dh[k] = b1_abs * st.dh[k] + c * st.dz[k];
    st.dh[beta0] += 1.0;
    st.dh[beta1] += sgn(b1) * g;
    st.dh[beta2] += z;
    st.dh[beta3] += d;

    const double next = b0 + b1_abs * g + b2 * z + b3 * d;
    const double s = std::sqrt(std::exp(next));
    const double zt = residual(excess, s, lam);
    st.h = next;
    st.z = zt;
    // This is dz/dg: z = excess/s + s/2 - lambda and ds/dg = s/2. For s = 0.01 and excess = 0.02
    // it is 0.0025 - 1 = -0.9975.
    const double factor = s / 4.0 - excess / (2.0 * s);
    double check = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        st.dz[k] = st.dh[k] * factor;
        if (k == lambda) st.dz[k] -= 1.0;
        out[k] = -zt * st.dz[k] - st.dh[k] / 2.0;
        // One NaN or infinite term makes the sum non-finite, so a single test covers the whole
        // score.
        check += out[k];
    }
    return std::isfinite(check);
}

}  // namespace

EGarchModel::EGarchModel()
    : GarchModel(egarch_code, defaults, count, "EGARCH(1,1) beta0 beta1 beta2 beta3 lambda", true) {}

double EGarchModel::log_likelihood(const Vector& theta) { return likelihood_pass_with<true>(theta, variance_step); }

Vector EGarchModel::total_score(const Vector& theta) { return score_pass_with<count>(theta, score_step); }

bool EGarchModel::next_observation(double& h, double& z) { return next_observation_with(variance_step, h, z); }

const Vector& EGarchModel::observation_score() { return observation_score_with<count>(score_step); }

bool EGarchModel::is_stationary(const Vector& theta) const {
    return theta.size() >= count && std::fabs(theta[beta1]) < 1.0;
}

bool EGarchModel::normalise_parameters(Vector& theta) const {
    if (!is_stationary(theta)) return false;
    if (theta[beta1] >= 0.0) return true;
    // The steps use |beta1|, so -0.97 becoming 0.97 leaves the model's variances unchanged; a
    // second call then returns true.
    theta[beta1] = std::fabs(theta[beta1]);
    return false;
}

bool EGarchModel::accept_initial_variance(Vector& variance) const {
    if (variance.empty()) return false;
    // NaN fails this test as well as zero and negatives. An accepted 0.0001 is stored as about
    // -9.21.
    if (variance[0] > 0.0) {
        variance[0] = std::log(variance[0]);
        return true;
    }
    variance[0] = egarch_fallback_log_variance;
    return false;
}

double EGarchModel::long_run_variance() {
    const double* th = theta_.data();
    // The result is h, not ln h; reset_state takes the logarithm through accept_initial_variance.
    long_run_variance_ = egarch_long_run_variance(th[beta0], std::fabs(th[beta1]), th[beta2], th[beta3]);
    return long_run_variance_;
}

double egarch_long_run_variance(double beta0, double b, double beta2, double beta3) {
    if (b >= 1.0) return encode_status(status_parameters);
    double product = 1.0;
    double bi = 1.0;  // b^i
    bool converged = false;
    for (int i = 0; i < max_factors; ++i) {
        const double ci = bi * bi * beta2 * beta3;
        const double factor =
            normal_cdf(bi * (beta2 + beta3)) * std::exp(ci) + normal_cdf(bi * (beta3 - beta2)) * std::exp(-ci);
        const double next = product * factor;
        // As b^i falls towards 0 the factor tends to 1 and the product settles. A product that has
        // become NaN never passes, so the loop runs out and gives status_series.
        const bool settled = std::fabs(next - product) <= 0.0001;
        product = next;
        if (settled) {
            converged = true;
            break;
        }
        bi *= b;
    }
    if (!converged) return encode_status(status_series);
    return product * std::exp((beta0 - beta3 * mean_abs) / (1.0 - b) + (beta2 * beta2 + beta3 * beta3) / (2.0 * (1.0 - b * b)));
}

}  // namespace kedo::garch
