// Code 1, OGARCH(1,1)-M: h_t = |omega| + (|alpha| z^2 + |beta|) h.
#pragma once

#include "garch/garch_model.h"

namespace kedo::garch {

class OGarchModel final : public GarchModel {
public:
    static constexpr std::size_t count = 4;  // omega, alpha, beta, lambda
    OGarchModel();

    double log_likelihood(const Vector& theta) override;
    Vector total_score(const Vector& theta) override;
    const Vector& observation_score() override;
    bool next_observation(double& h, double& z) override;
    bool is_stationary(const Vector& theta) const override;
    bool normalise_parameters(Vector& theta) const override;
    bool accept_initial_variance(Vector& variance) const override;
    double long_run_variance() override;
};

// The initial-variance rule of codes 1 and 2: a value >= 0 is kept, any other
// becomes 0.
bool accept_nonnegative_variance(Vector& variance);

}  // namespace kedo::garch
