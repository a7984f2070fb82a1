// Simulated price paths of the GARCH engine: the log-price step under a
// constant volatility or under the variance process of the engine's GARCH
// model, dividends paid at their grid points, and the draws of antithetic
// pairs and single paths.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "garch/garch_request.h"
#include "garch/time_grid.h"

namespace kedo::garch {

class PathEngine {
public:
    // The per-interval drifts and volatilities, the dividends as they fall on
    // the paths (type 1 the amount, type 3 the amount grown to its time at
    // the curve's rate to expiry, type 2 the percentage), and the variance
    // recursion. Returns 0 or 90.
    int prepare(const GarchRequest& request, const TimeGrid& grid);

    // Normal draws one path takes: the part of the period before time 0 and
    // every piece on a GARCH path, one per grid interval otherwise.
    std::size_t draws_per_path() const { return draws_; }
    bool garch() const { return garch_; }

    // One path on the draws z[0 .. count), each taken times `sign` (-1 for the
    // second path of a pair). The observer sees point(k, x) with x the log
    // price at grid point k (0 first, then after each interval, dividends
    // paid), and stops the path by returning false; GARCH paths also show it
    // piece(h, d), the one-period variance in force over each piece of d
    // steps. `total_shock` receives the sum of z sqrt(d) over the pieces
    // after time 0. Returns 0, or 90 when the draws run short.
    template <typename Observer>
    int run(const double* z, std::size_t count, double sign, Observer& observer, double& total_shock) const;

private:
    struct Cash {
        double amount = 0.0;      // taken off the price (types 1 and 3)
        double log_factor = 0.0;  // added to the log price (type 2)
        bool proportional = false;
    };

    static double pay(double x, const Cash& d) {
        if (d.proportional) return x + d.log_factor;
        const double s = std::exp(x) - d.amount;
        return s > 0.0 ? std::log(s) : -INFINITY;
    }

    template <typename Recursion, typename Observer>
    int run_garch(const Recursion& recursion, const double* z, double sign, Observer& observer,
                  double& total_shock) const;

    const TimeGrid* grid_ = nullptr;
    bool garch_ = false;
    int family_ = 0;
    double x0_ = 0.0;
    std::size_t draws_ = 0;
    std::vector<double> drift_;       // per interval: deterministic log growth
    std::vector<double> sd_;          // per interval, constant volatility: sigma sqrt(dt)
    std::vector<int> dividend_at_;    // per point: index into cash_, or -1
    std::vector<Cash> cash_;
    double p_[4] = {0, 0, 0, 0};      // omega, alpha, beta, gamma / beta0..beta3
    double h0_ = 0.0, g0_ = 0.0;
    double in_mean_ = 0.0;            // lambda in the log-price step of simulation paths
    double shock_offset_ = 0.0;       // lambda taken off the shock of pricing paths
};

// The families' variance updates from the period's shock e.
struct OGarchUpdate {
    double omega, alpha, beta;
    void operator()(double& h, double& /*g*/, double e) const { h = omega + (alpha * e * e + beta) * h; }
};
struct NGarchUpdate {
    double omega, gamma, alpha, beta;
    void operator()(double& h, double& /*g*/, double e) const {
        const double w = e - gamma;
        h = omega + (beta + alpha * w * w) * h;
    }
};
struct EGarchUpdate {
    double b0, b1, b2, b3;
    void operator()(double& h, double& g, double e) const {
        g = b0 + b1 * g + b2 * e + b3 * (std::fabs(e) - mean_abs());
        h = std::exp(g);
    }
    // sqrt(2/pi) as the engine writes it.
    static double mean_abs() {
        static const double c = std::sqrt(0.6366197723675814);
        return c;
    }
};

template <typename Recursion, typename Observer>
int PathEngine::run_garch(const Recursion& update, const double* z, double sign, Observer& observer,
                          double& total_shock) const {
    const TimeGrid& grid = *grid_;
    double x = x0_;
    double h = h0_, g = g0_;
    double shock = std::sqrt(grid.elapsed) * sign * z[0];
    const double* next = z + 1;
    if (grid.update_at_start) {
        update(h, g, shock - shock_offset_);
        shock = 0.0;
    }
    double total = 0.0;
    const Piece* piece = grid.pieces.data();
    const std::size_t intervals = grid.intervals();
    for (std::size_t k = 0; k < intervals; ++k) {
        const Piece* end = grid.pieces.data() + grid.first_piece[k + 1];
        for (; piece != end; ++piece) {
            const double e = piece->length * h;
            const double root = std::sqrt(e);
            const double draw = sign * *next++;
            observer.piece(h, piece->length);
            x += -0.5 * e + in_mean_ * root + root * draw;
            const double part = draw * piece->root_length;
            shock += part;
            total += part;
            if (piece->update) {
                update(h, g, shock - shock_offset_);
                shock = 0.0;
            }
        }
        x += drift_[k];
        if (dividend_at_[k + 1] >= 0) x = pay(x, cash_[static_cast<std::size_t>(dividend_at_[k + 1])]);
        if (!observer.point(k + 1, x)) break;
    }
    total_shock = total;
    return code_ok;
}

template <typename Observer>
int PathEngine::run(const double* z, std::size_t count, double sign, Observer& observer, double& total_shock) const {
    total_shock = 0.0;
    if (count < draws_ || !grid_) return code_draws;
    if (!observer.point(0, x0_)) return code_ok;
    if (garch_) {
        switch (family_) {
            case 1: return run_garch(OGarchUpdate{p_[0], p_[1], p_[2]}, z, sign, observer, total_shock);
            case 2: return run_garch(NGarchUpdate{p_[0], p_[1], p_[2], p_[3]}, z, sign, observer, total_shock);
            default: return run_garch(EGarchUpdate{p_[0], p_[1], p_[2], p_[3]}, z, sign, observer, total_shock);
        }
    }
    double x = x0_;
    const std::size_t intervals = grid_->intervals();
    for (std::size_t k = 0; k < intervals; ++k) {
        x += drift_[k] + sd_[k] * sign * z[k];
        if (dividend_at_[k + 1] >= 0) x = pay(x, cash_[static_cast<std::size_t>(dividend_at_[k + 1])]);
        if (!observer.point(k + 1, x)) break;
    }
    return code_ok;
}

}  // namespace kedo::garch
