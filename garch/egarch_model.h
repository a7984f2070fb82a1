// Code 3, EGARCH(1,1)-M on the log-variance g = ln h:
// g_t = beta0 + |beta1| g + beta2 z + beta3 (|z| - sqrt(2/pi)).
#pragma once

#include "garch/garch_model.h"

namespace kedo::garch {

class EGarchModel final : public GarchModel {
public:
    static constexpr std::size_t count = 5;  // beta0, beta1, beta2, beta3, lambda
    EGarchModel();

    double log_likelihood(const Vector& theta) override;
    Vector total_score(const Vector& theta) override;
    const Vector& observation_score() override;
    bool next_observation(double& h, double& z) override;
    bool is_stationary(const Vector& theta) const override;
    bool normalise_parameters(Vector& theta) const override;
    bool accept_initial_variance(Vector& variance) const override;
    double long_run_variance() override;
};

// The initial log-variance used when a variance cannot be taken.
inline constexpr double egarch_fallback_log_variance = -9.21;

// The EGARCH long-run variance for b = |beta1|: the product over i >= 0 of
// N(b^i (beta2 + beta3)) e^{c_i} + N(b^i (beta3 - beta2)) e^{-c_i},
// c_i = b^{2i} beta2 beta3, multiplied in until a factor moves it by no more
// than 0.0001, times exp((beta0 - beta3 sqrt(2/pi))/(1 - b) + (beta2^2 +
// beta3^2)/(2(1 - b^2))). Status 25 encoded when b >= 1, status 42 encoded
// without convergence in 10,000 factors.
double egarch_long_run_variance(double beta0, double b, double beta2, double beta3);

}  // namespace kedo::garch
