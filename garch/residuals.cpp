/*
 * Runs a fitted model over a price history and returns one row per return, holding the
 * standardized residual and a volatility. The estimator column is first checked and turned into a
 * configured model, then the shared result block is fetched, and the model is stepped once per row
 * from its reset state. A failure on the way becomes a status encoded in a single cell.
 */
#include "garch/residuals.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "garch/bhhh_estimator.h"
#include "garch/estimator_column.h"
#include "garch/garch_model.h"
#include "garch/garch_state.h"
#include "garch/returns.h"

namespace kedo::garch {

namespace {

// The model of the estimator with the data set; status 0 or the failure.
int prepared_model(const NumArray* prices, double annual_rate, const NumArray* estimator, double initial_volatility,
                   double initial_residual, std::unique_ptr<GarchModel>& model) {
    const Vector column = estimator_column(estimator);
    // Four entries guarantee a model code, the closes per year and at least one parameter from
    // index 3 on.
    if (column.size() < 4) return status_parameters;
    // The range test has to come before the cast to int below, which is undefined for a double
    // outside that range.
    if (!is_whole_in(column[0], -2147483648.0, 2147483647.0)) return status_model_code;
    const double c = column[1];
    if (!(c > 0.0)) return status_closes_per_year;
    Vector theta = tail_of(column, 3);
    model = create_model(static_cast<int>(column[0]));
    if (!model) return status_model_code;
    if (!model->normalise_parameters(theta)) return status_parameters;
    const Vector variance(1, variance_of_volatility(initial_volatility, c));
    const Vector residual(1, initial_residual);
    if (const int s = model->set_data(close_to_returns(prices), variance, residual, annual_rate, c)) return s;
    return model->set_parameters(theta);
}

}  // namespace

NumArray* residual_volatility_result(const NumArray* prices, double annual_rate, const NumArray* estimator,
                                     double initial_volatility, double initial_residual, int16_t result_req) {
    std::unique_ptr<GarchModel> model;
    const int status = prepared_model(prices, annual_rate, estimator, initial_volatility, initial_residual, model);
    // The arguments are copied into the model: the block may be one of them.
    ResultBlock block = garch_state().series_block();
    if (!block) return garch_state().allocation_failure();
    if (status != status_ok) return block.single(encode_status(status));

    const double c = model->closes_per_year();
    // Each row takes two values, so a block of 6000 holds 3000 rows and later returns are cut off.
    const std::size_t rows = std::min(model->observation_count(), block.capacity / 2);
    double* out = block.values();
    model->reset_state();
    double h = 0.0, z = 0.0;
    for (std::size_t t = 0; t < rows && model->next_observation(h, z); ++t) {
        const double variance = model->variance_of(h);
        out[2 * t] = z;
        // With a variance of 0.0001 and c = 252 the three forms give 0.0001, 0.01 and about 0.159.
        out[2 * t + 1] = result_req == variance_per_period     ? variance
                         : result_req == volatility_per_period ? std::sqrt(variance)
                                                               : std::sqrt(variance * c);
    }
    return block.shaped(rows, 2);
}

}  // namespace kedo::garch

