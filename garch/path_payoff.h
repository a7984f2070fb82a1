// The payoffs the GARCH Monte Carlo values on a path: the kind's monitoring
// at the grid points (barriers and touches inside the window, the lookback's
// extreme) and the payoff discounted with the rate curve to the time it is
// paid. Rebates of knock-outs and touches are paid at the touch; expiry
// payoffs, a knock-in's rebate and the cash-or-nothing amount at expiry.
#pragma once

#include <cmath>
#include <cstddef>

#include "garch/garch_request.h"
#include "garch/time_grid.h"

namespace kedo::garch {

class PathPayoff {
public:
    // The kind's parameters: code 7 for a kind the Monte Carlo does not
    // value (-1, 2..5, 7, 12..18 it does), 6 for fewer exotic elements than
    // the kind reads.
    int setup(const GarchRequest& request, const TimeGrid& grid);

    // Grid point k with log price x; point 0 starts a path. False once the
    // path has ended (knocked out or touched).
    bool point(std::size_t k, double x);
    void piece(double, double) {}

    // The discounted payoff of the path just run.
    double payoff() const { return payoff_; }

private:
    bool touched(double s) const;
    double vanilla(double s) const { return call_ ? std::fmax(s - strike_, 0.0) : std::fmax(strike_ - s, 0.0); }
    void finish(double s);

    const TimeGrid* grid_ = nullptr;
    const RateCurve* curve_ = nullptr;
    int kind_ = kind_european;
    bool call_ = true;
    double strike_ = 0.0;
    double spot_ = 0.0;  // the spot as given, at point 0
    double barrier_ = 0.0, lower_ = 0.0, upper_ = 0.0, amount_ = 0.0;
    double expiry_discount_ = 1.0;
    std::size_t last_ = 0;
    bool watches_ = false;  // the kind looks at every point, not just the last

    double extreme_ = 0.0;
    bool knocked_in_ = false;
    double payoff_ = 0.0;
};

}  // namespace kedo::garch
