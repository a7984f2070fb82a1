#include "garch/ngarch_model.h"

#include <cmath>

#include "garch/ogarch_model.h"

namespace kedo::garch {

namespace {
constexpr double defaults[NGarchModel::count] = {1.5e-05, 0.5, 0.2, 0.7, 0.008};
enum : std::size_t { omega, gamma, alpha, beta, lambda };
}  // namespace

NGarchModel::NGarchModel()
    : GarchModel(ngarch_code, defaults, count, "N-GARCH(1,1) omega gamma alpha beta lambda", false) {}

bool NGarchModel::next_observation(double& h, double& z) {
    const double* th = theta_.data();
    const double w = z_ - th[gamma];
    const double next = std::fabs(th[omega]) + (std::fabs(th[beta]) + std::fabs(th[alpha]) * w * w) * h_;
    if (t_ >= n_) {
        last_variance_ = next;
        h = next;
        return false;
    }
    advance(next, next);
    h = h_;
    z = z_;
    return true;
}

const Vector& NGarchModel::observation_score() {
    if (t_ >= n_) return failed_score();
    const double* th = theta_.data();
    double* dh = dh_.data();
    double* dz = dz_.data();
    const double h = h_;
    const double w = z_ - th[gamma];
    const double a = 2.0 * std::fabs(th[alpha]) * w;
    const double b = std::fabs(th[beta]) + std::fabs(th[alpha]) * w * w;
    for (std::size_t k = 0; k < count; ++k) dh[k] = b * dh[k] + a * h * dz[k];
    dh[gamma] -= a * h;
    dh[omega] += sgn(th[omega]);
    dh[alpha] += sgn(th[alpha]) * w * w * h;
    dh[beta] += sgn(th[beta]) * h;

    const double next = std::fabs(th[omega]) + b * h;
    const double s = advance(next, next);
    const double factor = (s - z_ - th[lambda]) / (2.0 * next);
    double* out = score_.data();
    double check = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        dz[k] = dh[k] * factor;
        if (k == lambda) dz[k] -= 1.0;
        out[k] = -z_ * dz[k] - dh[k] / (2.0 * next);
        check += out[k];
    }
    if (!std::isfinite(check)) return failed_score();
    return score_;
}

bool NGarchModel::is_stationary(const Vector& theta) const {
    if (theta.size() < count) return false;
    const double g = theta[gamma];
    return std::fabs(theta[alpha]) * (g * g + 1.0) + std::fabs(theta[beta]) < 1.0;
}

bool NGarchModel::normalise_parameters(Vector& theta) const {
    if (!is_stationary(theta)) return false;
    if (theta[omega] > 0.0 && theta[alpha] >= 0.0 && theta[beta] >= 0.0) return true;
    for (std::size_t k : {std::size_t{omega}, std::size_t{alpha}, std::size_t{beta}}) theta[k] = std::fabs(theta[k]);
    return false;
}

bool NGarchModel::accept_initial_variance(Vector& variance) const { return accept_nonnegative_variance(variance); }

double NGarchModel::long_run_variance() {
    const double* th = theta_.data();
    const double g = th[gamma];
    long_run_variance_ =
        std::fabs(th[omega]) / (1.0 - std::fabs(th[alpha]) * (g * g + 1.0) - std::fabs(th[beta]));
    return long_run_variance_;
}

}  // namespace kedo::garch
