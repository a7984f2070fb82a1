// Code 2, N-GARCH(1,1)-M: h_t = |omega| + (|beta| + |alpha| (z - gamma)^2) h.
#pragma once

#include "garch/garch_model.h"

namespace kedo::garch {

class NGarchModel final : public GarchModel {
public:
    static constexpr std::size_t count = 5;  // omega, gamma, alpha, beta, lambda
    NGarchModel();

    double log_likelihood(const Vector& theta) override;
    Vector total_score(const Vector& theta) override;
    const Vector& observation_score() override;
    bool next_observation(double& h, double& z) override;
    bool is_stationary(const Vector& theta) const override;
    bool normalise_parameters(Vector& theta) const override;
    bool accept_initial_variance(Vector& variance) const override;
    double long_run_variance() override;
};

}  // namespace kedo::garch
