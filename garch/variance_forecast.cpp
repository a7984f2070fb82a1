/*
 * Checks a model's parameters and forecasts its variance. Configuration splits the code into
 * family and orders, derives persistence and long-run variance, and stores the starting state; the
 * forecasts then read that filled model. Families 1 and 2 have a closed form for the average
 * variance, while family 3 needs a sum over the periods. The volatility functions scale a
 * per-period variance by the closes per year and take the root.
 */
#include "garch/variance_forecast.h"

#include <cmath>
#include <cstdlib>

#include "garch/egarch_model.h"
#include "garch/garch_status.h"
#include "garch/normal_distribution.h"

namespace kedo::garch {

namespace {

// sqrt(2/pi) as the engine writes it.
const double mean_abs = std::sqrt(0.6366197723675814);

}  // namespace

int configure_variance_model(int code, const Vector& parameters, const double* initial_variance,
                             const double* initial_residual, VarianceModel& model) {
    // The digits carry the layout and the sign a flag: -211 means family 2 with p = 1 and q = 1,
    // and in_mean false.
    const int digits = std::abs(code);
    model.family = digits / 100;
    model.p = (digits / 10) % 10;
    model.q = digits % 10;
    model.in_mean = code > 0;
    const std::size_t orders = static_cast<std::size_t>(model.p + model.q);
    const Vector& th = parameters;
    switch (model.family) {
        case 1: {
            if (th.size() < orders + 2 || !(th[0] > 0.0)) return status_parameters;
            double sum = 0.0;
            for (std::size_t k = 1; k <= orders; ++k) {
                if (!(th[k] >= 0.0)) return status_parameters;
                sum += th[k];
            }
            if (!(sum < 1.0)) return status_parameters;
            model.persistence = sum;
            model.long_run = th[0] / (1.0 - sum);
            break;
        }
        case 2: {
            if (th.size() < orders + 3 || !(th[0] > 0.0)) return status_parameters;
            for (std::size_t k = 2; k <= orders + 1; ++k)
                if (!(th[k] >= 0.0)) return status_parameters;
            // (gamma^2 + 1) alpha + beta over the alpha and beta terms.
            double sum = 0.0;
            // th[1] is gamma and may have either sign, since only its square enters. With gamma
            // 0.5, one alpha of 0.08 and one beta of 0.8 the sum is 1.25 * 0.08 + 0.8 = 0.9.
            for (std::size_t k = 2; k < 2 + static_cast<std::size_t>(model.p); ++k) sum += (th[1] * th[1] + 1.0) * th[k];
            for (std::size_t k = 2 + static_cast<std::size_t>(model.p); k <= orders + 1; ++k) sum += th[k];
            if (!(sum < 1.0)) return status_parameters;
            model.persistence = sum;
            model.long_run = th[0] / (1.0 - sum);
            break;
        }
        case 3: {
            if (th.size() < 5 || !(th[1] >= 0.0 && th[1] < 1.0)) return status_parameters;
            model.persistence = th[1];
            model.long_run = egarch_long_run_variance(th[0], th[1], th[2], th[3]);
            break;
        }
        default: return status_model_code;
    }
    model.parameters = parameters;
    if (!initial_variance) return status_initial_variance;
    const double v = *initial_variance;
    // Family 3 needs a variance above 0 because its logarithm is taken below; the others accept 0.
    // The negated comparisons turn away NaN as well.
    if (model.family == 3 ? !(v > 0.0) : !(v >= 0.0)) return status_initial_variance;
    if (!initial_residual) return status_initial_residual;
    model.variance = v;
    model.state = model.family == 3 ? std::log(v) : v;
    model.residual = *initial_residual;
    return status_ok;
}

int average_variance(const VarianceModel& model, double h, double periods, double& result) {
    if (!(periods > 0.0)) return status_horizon;
    if (model.family != 3) {
        const double pers = model.persistence, h_inf = model.long_run;
        // The gap to the long-run level shrinks by the factor pers each period, and this averages
        // that geometric series. With h = 0.0004, h_inf = 0.0002, pers = 0.5 and 2 periods, the
        // variances 0.0004 and 0.0003 average to 0.00035.
        result = h_inf + (h - h_inf) * (1.0 - std::pow(pers, periods)) / (periods * (1.0 - pers));
        return status_ok;
    }
    const Vector& th = model.parameters;
    const double b0 = th[0], b1 = th[1], b2 = th[2], b3 = th[3];
    if (!(std::fabs(b1) < 1.0)) return status_parameters;
    const double mu = (b0 - mean_abs * b3) / (1.0 - b1);
    // Collects the Gaussian exponents of all periods, whose weights w = b1^i have squares summing
    // to 1 / (1 - b1^2). The loop takes the part not yet reached back out through exp(-m w^2), so
    // the first term times exp(mu + m) is h itself.
    const double m = (b2 * b2 + b3 * b3) / (2.0 * (1.0 - b1 * b1));
    const double log_h = std::log(h);
    double sum = 0.0, u = 1.0, w = 1.0, previous_term = 0.0;
    double i = 0.0;
    for (std::size_t terms = 0; i < periods; ++terms, i += 1.0) {
        if (terms >= max_forecast_terms) return status_series;
        const double term = std::exp(-mu * w) * std::exp(-m * w * w) * std::exp(w * log_h) * u;
        const double factor =
            normal_cdf(w * (b3 - b2)) * std::exp(-w * w * b2 * b3) + normal_cdf(w * (b2 + b3)) * std::exp(w * w * b2 * b3);
        // Both tests are needed, as equal terms alone do not show that u has stopped changing. If
        // this holds at i = 300 of 1000 periods, the current term counts 700 times.
        if (terms > 0 && term == previous_term && factor == 1.0) {
            // w has vanished against 1: every later term is this one.
            sum += term * (periods - i);
            break;
        }
        sum += term;
        previous_term = term;
        u *= factor;
        w *= b1;
    }
    result = std::exp(mu + m) / periods * sum;
    return status_ok;
}

int average_forecast_volatility(const VarianceModel& model, double years, double closes_per_year, double& result) {
    if (!(years > 0.0)) return status_horizon;
    if (!(closes_per_year > 0.0)) return status_closes_per_year;
    // At 252 closes, 0.5 years gives 126 periods, while 0.001 years rounds to 0 and is raised to
    // 1.
    const double periods = std::max(1.0, std::round(years * closes_per_year));
    double v = 0.0;
    if (const int s = average_variance(model, model.variance, periods, v)) return s;
    result = std::sqrt(closes_per_year * v);
    return status_ok;
}

double long_run_volatility(const VarianceModel& model, double closes_per_year) {
    // The long-run field can hold an encoded status in place of a number, so it must be tested
    // before any arithmetic is done on it.
    if (is_encoded_status(model.long_run)) return model.long_run;
    return std::sqrt(closes_per_year * model.long_run);
}

}  // namespace kedo::garch
