#include "garch/forward_volatility.h"

#include <cmath>
#include <utility>

#include "garch/bhhh_estimator.h"
#include "garch/estimator_column.h"
#include "garch/garch_status.h"
#include "garch/variance_forecast.h"

namespace kedo::garch {

namespace {

int forward(const NumArray* estimator, double t1, double t2, double& result) {
    const Vector column = estimator_column(estimator);
    if (column.size() < 4) return status_parameters;
    if (!is_whole_in(column[0], 1, 9)) return status_model_code;
    const double c = column[1];
    if (!(c > 0.0)) return status_closes_per_year;
    const double h1 = variance_of_volatility(column[2], c);
    const double residual = 0.0;
    VarianceModel model;
    const int code = 100 * static_cast<int>(column[0]) + 11;
    if (const int s = configure_variance_model(code, tail_of(column, 3), &h1, &residual, model)) return s;
    if (t1 == t2) {
        result = long_run_volatility(model, c);
        return status_ok;
    }
    if (!std::isfinite(t1) || !std::isfinite(t2)) return status_horizon;
    if (t1 > t2) std::swap(t1, t2);
    double s1 = 0.0, s2 = 0.0;
    if (t1 != 0.0)
        if (const int s = average_forecast_volatility(model, t1, c, s1)) return s;
    if (const int s = average_forecast_volatility(model, t2, c, s2)) return s;
    // The averages are taken over whole closes, so two times that round to
    // neighbouring closes under a falling forecast can leave less variance
    // to T2 than to T1: no forward volatility exists between them.
    const double forward_variance = (s2 * s2 * t2 - s1 * s1 * t1) / (t2 - t1);
    if (!(forward_variance >= 0.0) || !std::isfinite(forward_variance)) return status_horizon;
    result = std::sqrt(forward_variance);
    return status_ok;
}

}  // namespace

double forward_volatility(const NumArray* estimator, double t1, double t2) {
    double result = 0.0;
    const int status = forward(estimator, t1, t2, result);
    return status == status_ok ? result : encode_status(status);
}

}  // namespace kedo::garch
