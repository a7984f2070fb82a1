#include "exotic/rainbow.h"

#include <array>
#include <cmath>

#include "frame/error_value.h"

namespace kedo::exotic {

namespace {

// The most levels a grid within the value limit can have (one asset).
constexpr int64_t max_levels = rainbow_capacity / rainbow_columns;

bool futures_model(int model) { return model == 2 || model == 3 || model == 12 || model == 13; }

// ln cosh(s) without overflow for large s.
double log_cosh(double s) {
    const double a = std::fabs(s);
    return a + std::log1p(std::exp(-2.0 * a)) - std::log(2.0);
}

// One asset's grid: its centre and whether its levels are geometric.
struct AssetGrid {
    double centre = 0.0;
    double step_vol = 0.0;  // sigma sqrt(dt)
    bool geometric = true;

    // A geometric grid's drift is matched to the first moment: with M = L -
    // sigma^2/2, L' = M + L - ln((e^{dt M - s} + e^{dt M + s})/2)/dt, which is
    // L - ln cosh(s)/dt, so that the centre is S e^{T L} / cosh(s)^n.
    AssetGrid(const RainbowAsset& a, bool geometric_model, double time, int64_t n) : geometric(geometric_model) {
        const double drift = futures_model(a.model) ? 0.0 : a.rate - a.yield;
        const double dt = time / static_cast<double>(n);
        step_vol = a.vol * std::sqrt(dt);
        const double growth = geometric ? time * drift - static_cast<double>(n) * log_cosh(step_vol) : time * drift;
        centre = a.spot * std::exp(growth);
    }
    double level(double exponent) const { return geometric ? centre * std::exp(exponent) : centre * (1.0 + exponent); }
};

}  // namespace

void binomial_weights(int64_t n, double* w) {
    if (n < 0) return;
    const int64_t middle = n / 2;
    w[middle] = 1.0;
    for (int64_t k = middle + 1; k <= n; ++k) w[k] = w[k - 1] * static_cast<double>(n - k + 1) / static_cast<double>(k);
    for (int64_t k = 0; k < middle; ++k) w[k] = w[n - k];
    double sum = 0.0;
    for (int64_t k = 0; k <= n; ++k) sum += w[k];
    for (int64_t k = 0; k <= n; ++k) w[k] /= sum;
}

void rainbow_grid(const RainbowInputs& in, FixedArray<rainbow_capacity>& out) {
    const RainbowAsset &a1 = in.first, &a2 = in.second;
    const int64_t n = in.steps;
    if (n < 0) {
        out.shape(1, rainbow_columns);
        for (std::size_t i = 0; i < rainbow_columns; ++i) out[i] = ERROR_VALUE;
        return;
    }
    const bool one_asset = a2.spot == 0.0;
    const int64_t levels = n + 1;
    if (levels > max_levels || (!one_asset && levels * levels > max_levels)) {
        out.shape(0, rainbow_columns);
        return;
    }
    const std::size_t rows = static_cast<std::size_t>(one_asset ? levels : levels * levels);
    out.shape(rows, rainbow_columns);
    double* cell = out.get()->values;

    const double T = in.time;
    if (n == 0) {
        const auto forward = [T](const RainbowAsset& a) {
            return futures_model(a.model) ? a.spot : a.spot * std::exp((a.rate - a.yield) * T);
        };
        cell[0] = forward(a1);
        cell[1] = forward(a2);
        cell[2] = 1.0;
        return;
    }
    if (!(a1.vol >= 0.0 && a2.vol >= 0.0 && T > 0.0)) {
        for (std::size_t i = 0; i < rows * rainbow_columns; ++i) cell[i] = ERROR_VALUE;
        return;
    }

    const AssetGrid g1(a1, a1.model <= 9, T, n), g2(a2, a2.model <= 5, T, n);
    std::array<double, max_levels> w;
    binomial_weights(n, w.data());
    const double rho = in.correlation;
    const double w2 = 1.0 - rho * rho;
    const double cross = w2 > 0.0 ? std::sqrt(w2) : w2;

    if (one_asset) {
        for (int64_t k = 0; k <= n; ++k, cell += 3) {
            cell[0] = g1.level(static_cast<double>(2 * k - n) * g1.step_vol);
            cell[1] = 0.0;
            cell[2] = w[static_cast<std::size_t>(k)];
        }
        return;
    }
    // Each block of n + 1 rows: one level of the first asset with every
    // level of the second.
    const double centre2 = g2.centre, s2 = g2.step_vol;
    for (int64_t k = 0; k <= n; ++k) {
        const double x = static_cast<double>(2 * k - n);
        const double first = g1.level(x * g1.step_vol), wk = w[static_cast<std::size_t>(k)];
        const double shift = rho * x;
        if (g2.geometric) {
            for (int64_t l = 0; l <= n; ++l, cell += 3) {
                cell[0] = first;
                cell[1] = centre2 * std::exp(s2 * (shift + cross * static_cast<double>(2 * l - n)));
                cell[2] = wk * w[static_cast<std::size_t>(l)];
            }
        } else {
            for (int64_t l = 0; l <= n; ++l, cell += 3) {
                cell[0] = first;
                cell[1] = centre2 * (1.0 + s2 * (shift + cross * static_cast<double>(2 * l - n)));
                cell[2] = wk * w[static_cast<std::size_t>(l)];
            }
        }
    }
}

}  // namespace kedo::exotic
