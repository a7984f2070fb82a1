/*
 * Precomputes the per-interval and per-dividend figures that the path loops in the header only
 * look up. It must succeed before run is called, and the grid must outlive the engine's use of it.
 * Constant-volatility paths get their variance correction here, whereas GARCH paths apply it piece
 * by piece as the variance changes.
 */
#include "garch/path_simulation.h"

#include <cmath>

#include "garch/working_arrays.h"

namespace kedo::garch {

int PathEngine::prepare(const GarchRequest& rq, const TimeGrid& grid) {
    grid_ = &grid;
    garch_ = rq.garch_paths;
    x0_ = std::log(rq.spot);
    const std::size_t intervals = grid.intervals();
    if (!allocate(drift_, intervals) || !allocate(dividend_at_, grid.points.size(), -1) ||
        !allocate(cash_, rq.dividends.size()))
        return code_draws;
    if (!garch_ && !allocate(sd_, intervals)) return code_draws;

    // The deterministic part of the log growth between grid points: the
    // curve's forward rate less q, nothing on a futures price.
    const auto growth = [&](double t) { return rq.futures ? 0.0 : rq.curve.log_growth(t) - rq.div_rate * t; };
    const double sigma = rq.volatility;
    for (std::size_t k = 0; k < intervals; ++k) {
        const double t0 = grid.points[k].time, t1 = grid.points[k + 1].time;
        // Differencing cumulative growth gives the forward growth: zero rates of 4% to year 1 and
        // 5% to year 2, with no dividend yield, give 0.10 - 0.04 = 0.06 for the second year.
        drift_[k] = growth(t1) - growth(t0);
        if (!garch_) {
            const double dt = t1 - t0;
            // With sigma 0.2 and dt 0.25 this takes off 0.005, and sd_ becomes 0.1.
            drift_[k] -= sigma * sigma * dt / 2.0;
            sd_[k] = sigma * std::sqrt(dt);
        }
    }
    const double expiry_rate = rq.curve.rate(rq.expiry);
    for (std::size_t i = 0; i < rq.dividends.size(); ++i) {
        const Dividend& d = rq.dividends[i];
        Cash& c = cash_[i];
        if (rq.div_type == 2) {
            const double left = 1.0 - d.amount / 100.0;
            c.proportional = true;
            // A dividend of 100% or more sends the log price to minus infinity, a price of 0,
            // instead of taking the log of a non-positive number.
            c.log_factor = left > 0.0 ? std::log(left) : -INFINITY;
        } else {
            c.amount = rq.div_type == 3 ? d.amount * std::exp(expiry_rate * d.time) : d.amount;
        }
    }
    for (std::size_t k = 0; k < grid.points.size(); ++k) dividend_at_[k] = grid.points[k].dividend;

    if (!garch_) {
        draws_ = intervals;
        return code_ok;
    }
    const VarianceModel& m = rq.variance;
    family_ = m.family;
    for (std::size_t i = 0; i < 4; ++i) p_[i] = m.parameters[i];
    h0_ = m.variance;
    g0_ = m.state;
    // Lambda goes either into the price step or into the shock, with the other left at 0, so it is
    // not counted twice.
    in_mean_ = m.in_mean ? rq.lambda : 0.0;
    shock_offset_ = m.in_mean ? 0.0 : rq.lambda;
    // Must match run_garch, which takes z[0] for the time before 0 and then one draw per piece.
    draws_ = 1 + grid.pieces.size();
    return code_ok;
}

}  // namespace kedo::garch
