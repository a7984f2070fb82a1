/*
 * Keeps the data, parameters and starting state common to the model codes and rewinds them between
 * passes. set_data and set_parameters both end in reset_state, which puts the recursion back at
 * observation 0. The derived classes decide through virtual calls what is stationary and which
 * initial variance is acceptable. Data have to be set before a pass, because a pass sets only the
 * parameters.
 */
#include "garch/garch_model.h"

#include <cmath>

#include "garch/egarch_model.h"
#include "garch/ngarch_model.h"
#include "garch/ogarch_model.h"

namespace kedo::garch {

GarchModel::GarchModel(int code, const double* defaults, std::size_t count, const char* description,
                       bool log_state)
    : theta_(defaults, count),
      t_statistics_(count),
      standard_errors_(count),
      initial_variance_(1),
      initial_residual_(1),
      dz_(count),
      dh_(count),
      parameter_count_(count),
      code_(code),
      covariance_(count),
      description_(description),
      score_(count),
      log_state_(log_state) {}

int GarchModel::set_data(const Vector& returns, const Vector& initial_variance, const Vector& initial_residual,
                         double annual_rate, double closes_per_year) {
    returns_ = returns;
    n_ = returns_.size();
    if (n_ < parameter_count_) return status_too_few_returns;
    if (!(closes_per_year > 0.0)) return status_closes_per_year;
    closes_per_year_ = closes_per_year;
    // The annual rate is split evenly: 0.05 over 250 closes is 0.0002 per period.
    rf_ = annual_rate / closes_per_year;
    // One value of each kind; a missing one selects the default start.
    start_flag_ = initial_variance.empty() || initial_residual.empty() ? 2 : 1;
    initial_variance_[0] = initial_variance.empty() ? 0.0 : initial_variance[0];
    initial_residual_[0] = initial_residual.empty() ? 0.0 : initial_residual[0];
    if (start_flag_ == 1 && !accept_initial_variance(initial_variance_)) start_flag_ = 2;
    // Without this flag reset_state would return early while t_ is 0 and keep the old start.
    reset_pending_ = true;
    reset_state();
    return status_ok;
}

int GarchModel::set_parameters(const Vector& theta) {
    if (theta.size() < parameter_count_ || !is_stationary(theta)) return status_parameters;
    for (std::size_t k = 0; k < parameter_count_; ++k) theta_[k] = theta[k];
    // The default start follows the parameters: the next reset recomputes it.
    reset_pending_ = true;
    reset_state();
    return status_ok;
}

int GarchModel::reset_state() {
    if (t_ == 0 && !reset_pending_) return status_;
    reset_pending_ = false;
    status_ = status_reset;
    t_ = 0;
    if (start_flag_ == 2) {
        initial_residual_[0] = 0.0;
        const double v = long_run_variance();
        // Zero, NaN, infinite and subnormal values become 0, which the EGARCH rule then replaces
        // with its fallback log-variance.
        initial_variance_[0] = std::isnormal(v) ? v : 0.0;
        accept_initial_variance(initial_variance_);
    }
    h_ = initial_variance_[0];
    z_ = initial_residual_[0];
    dz_.fill(0.0);
    dh_.fill(0.0);
    return status_;
}

const Vector& GarchModel::failed_score() {
    // Just the first element is marked; the rest keep earlier values, so callers have to test
    // element 0 before using the vector.
    score_[0] = encode_status(status_fit_failed);
    return score_;
}

std::unique_ptr<GarchModel> create_model(int code) {
    switch (code) {
        case ogarch_code: return std::make_unique<OGarchModel>();
        case ngarch_code: return std::make_unique<NGarchModel>();
        case egarch_code: return std::make_unique<EGarchModel>();
        // Callers have to check for null before using the model.
        default: return nullptr;
    }
}

}  // namespace kedo::garch
