#include "garch/egarch_model.h"

#include <cmath>
#include <numbers>

#include "garch/normal_distribution.h"

namespace kedo::garch {

namespace {
constexpr double defaults[EGarchModel::count] = {-0.3, 0.97, -0.03, 0.15, 0.008};
enum : std::size_t { beta0, beta1, beta2, beta3, lambda };
// E|z| of a standard normal z.
const double mean_abs = std::sqrt(2.0 / std::numbers::pi);
constexpr int max_factors = 10000;
}  // namespace

EGarchModel::EGarchModel()
    : GarchModel(egarch_code, defaults, count, "EGARCH(1,1) beta0 beta1 beta2 beta3 lambda", true) {}

bool EGarchModel::next_observation(double& h, double& z) {
    const double* th = theta_.data();
    const double next =
        th[beta0] + std::fabs(th[beta1]) * h_ + th[beta2] * z_ + th[beta3] * (std::fabs(z_) - mean_abs);
    if (t_ >= n_) {
        last_variance_ = next;
        h = next;
        return false;
    }
    advance(next, std::exp(next));
    h = h_;
    z = z_;
    return true;
}

const Vector& EGarchModel::observation_score() {
    if (t_ >= n_) return failed_score();
    const double* th = theta_.data();
    double* dg = dh_.data();
    double* dz = dz_.data();
    const double g = h_, z = z_;
    const double c = sgn(z) * th[beta3] + th[beta2];
    const double d = std::fabs(z) - mean_abs;
    const double b1 = std::fabs(th[beta1]);
    for (std::size_t k = 0; k < count; ++k) dg[k] = b1 * dg[k] + c * dz[k];
    dg[beta0] += 1.0;
    dg[beta1] += sgn(th[beta1]) * g;
    dg[beta2] += z;
    dg[beta3] += d;

    const double next = th[beta0] + b1 * g + th[beta2] * z + th[beta3] * d;
    const double r = returns_[t_] - rf_;
    const double s = advance(next, std::exp(next));
    const double factor = s / 4.0 - r / (2.0 * s);
    double* out = score_.data();
    double check = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        dz[k] = dg[k] * factor;
        if (k == lambda) dz[k] -= 1.0;
        out[k] = -z_ * dz[k] - dg[k] / 2.0;
        check += out[k];
    }
    if (!std::isfinite(check)) return failed_score();
    return score_;
}

bool EGarchModel::is_stationary(const Vector& theta) const {
    return theta.size() >= count && std::fabs(theta[beta1]) < 1.0;
}

bool EGarchModel::normalise_parameters(Vector& theta) const {
    if (!is_stationary(theta)) return false;
    if (theta[beta1] >= 0.0) return true;
    theta[beta1] = std::fabs(theta[beta1]);
    return false;
}

bool EGarchModel::accept_initial_variance(Vector& variance) const {
    if (variance.empty()) return false;
    if (variance[0] > 0.0) {
        variance[0] = std::log(variance[0]);
        return true;
    }
    variance[0] = egarch_fallback_log_variance;
    return false;
}

double EGarchModel::long_run_variance() {
    const double* th = theta_.data();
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
