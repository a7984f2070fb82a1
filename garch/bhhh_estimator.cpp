/*
 * Fits a GARCH model to a price series and lays the estimates out as a two-column result. The
 * worksheet function first runs the whole estimation into a local buffer and only then asks the
 * shared state for a result block. The fit alternates between summing per-observation scores into
 * a search direction and searching along that direction for a higher likelihood. The model object
 * carries its recursion state, parameters and statistics between these steps, so the order of
 * calls on it matters.
 */
#include "garch/bhhh_estimator.h"

#include <algorithm>
#include <cmath>

#include "garch/garch_state.h"
#include "garch/line_search.h"
#include "garch/returns.h"

namespace kedo::garch {

namespace {

// Maximises L along theta + step * d; the new point and its likelihood are
// those of the last evaluation.
int line_search(GarchModel& model, const Vector& theta, double likelihood, const Vector& d, int exponent,
                Vector& theta_new, double& likelihood_new) {
    const std::size_t p = theta.size();
    Vector trial(p);
    auto point = [&](double step) {
        for (std::size_t k = 0; k < p; ++k) trial[k] = theta[k] + step * d[k];
    };
    auto accept = [&](double value) {
        theta_new = trial;
        likelihood_new = value;
    };
    // The exponent sets the search tolerance: 3 gives 0.001 and 6 gives 0.000001.
    LineSearch search(std::pow(10.0, -exponent));
    double requested_before = 0.0;
    for (int pass = 1;; ++pass) {
        if (pass > max_line_passes) return status_fit_failed;
        const double previous = requested_before;
        const double step = search.requested();
        requested_before = step;
        // A step of zero is theta itself, whose likelihood the caller already supplied, so nothing
        // is evaluated. Likelihoods are fed with their sign reversed because the search looks for
        // a minimum.
        if (step == 0.0) {
            search.feed(-likelihood);
        } else {
            point(step);
            // A non-stationary trial is not evaluated; its encoded status goes through the same
            // usability test as a computed likelihood.
            const double value = model.is_stationary(trial) ? model.log_likelihood(trial) : encode_status(status_parameters);
            if (!is_usable(value)) {
                // Back off from the previous step, halving while it fails.
                double s = previous != 0.0 ? previous : 1.0;
                for (;;) {
                    // Starting from 1 the back-off tries 1, 0.5 and 0.25, then gives up at 0.125.
                    // A usable point found here ends the whole search and is not fed back to it.
                    if (std::fabs(s) < 0.2) return status_fit_failed;
                    point(s);
                    const double v = model.log_likelihood(trial);
                    if (is_usable(v)) {
                        accept(v);
                        return status_ok;
                    }
                    s /= 2.0;
                }
            }
            accept(value);
            search.feed(-value);
        }
        if (search.done()) break;
    }
    return status_ok;
}

}  // namespace

int bhhh_fit(GarchModel& model) {
    const std::size_t n = model.observation_count(), p = model.parameter_count();
    if (n < p) return status_too_few_returns;
    Vector theta = model.parameters();
    double likelihood = model.log_likelihood(theta);
    if (!is_usable(likelihood)) return status_parameters;
    int exponent = 3;
    Vector g(p), d(p), theta_new(p);
    PackedMatrix m(p), inverse(p);
    for (int i = 1;; ++i) {
        if (i > max_iterations) return status_fit_failed;
        model.set_iterations(i);
        g.fill(0.0);
        m.fill(0.0);
        // observation_score takes no index, so the n calls below must start from a reset state to
        // run through the observations in order.
        model.reset_state();
        for (std::size_t t = 0; t < n; ++t) {
            const Vector& s = model.observation_score();
            if (is_encoded_status(s[0])) return status_fit_failed;
            for (std::size_t k = 0; k < p; ++k) g[k] += s[k];
            // The sum of the outer products of the scores takes the place of second derivatives,
            // so only first derivatives are needed.
            m.add_outer(s.data());
        }
        m.scale(static_cast<double>(n));
        if (!cholesky_inverse(m, inverse)) return status_not_positive_definite;
        inverse.multiply(g.data(), d.data());
        for (double v : d)
            if (!std::isfinite(v)) return status_direction;

        // The line search ends on its last evaluation, so the model's
        // parameters are theta_new when it returns.
        theta_new = theta;
        double likelihood_new = likelihood;
        const int searched = line_search(model, theta, likelihood, d, exponent, theta_new, likelihood_new);
        if (searched != status_ok) return searched;

        double crit = 0.0;
        // The change is relative for parameters above 1 in size and absolute below. Moving from
        // 0.05 to 0.0502 counts as 0.0002, and so, nearly, does moving from 2 to 2.0004.
        for (std::size_t k = 0; k < p; ++k)
            crit = std::max(crit, std::fabs(theta_new[k] - theta[k]) / std::max(std::fabs(theta_new[k]), 1.0));
        if (crit < convergence_limit) {
            // The final values are normalised before they are stored, and the long-run variance is
            // requested only after that.
            model.normalise_parameters(theta_new);
            model.set_parameters(theta_new);
            model.long_run_variance();
            PackedMatrix& v = model.covariance();
            // This inverse was formed from the scores at theta, before the last step. The scaling
            // below repeats the one applied to m before inversion, so the two cancel and the
            // covariance is the inverse of the plain sum of outer products.
            v = inverse;
            v.scale(static_cast<double>(n));
            for (std::size_t k = 0; k < p; ++k) {
                const double se = std::sqrt(v.at(k, k));
                model.standard_errors()[k] = se;
                model.t_statistics()[k] = std::fabs(theta_new[k]) / se;
            }
            model.set_status(status_ok);
            return status_ok;
        }
        // The line search tightens as the steps shrink: 0.0005 selects exponent 4 and 0.0002
        // selects 6. A larger change leaves the exponent as it was.
        if (crit < 0.0003) {
            exponent = 6;
        } else if (crit < 0.0009) {
            exponent = 4;
        }
        // The point and its likelihood move together, since the next line search reuses the
        // likelihood for step zero.
        theta = theta_new;
        likelihood = likelihood_new;
    }
}

std::size_t estimation_rows(const GarchModel& m, double* out) {
    const std::size_t k = m.parameter_count();  // 4 or 5: at most 8 rows
    const double c = m.closes_per_year();
    const double h_inf = m.long_run();
    double first[8], second[8];
    first[0] = m.code();
    second[0] = m.likelihood();
    first[1] = c;
    second[1] = m.iterations();
    first[2] = std::sqrt(m.variance_of(m.last_variance()) * c);
    // A long-run variance that could not be formed is reported as its status.
    second[2] = is_encoded_status(h_inf) ? h_inf : std::sqrt(h_inf * c);
    for (std::size_t j = 0; j < k; ++j) {
        first[3 + j] = m.parameters()[j];
        second[3 + j] = m.t_statistics()[j];
    }
    std::size_t rows = 3 + k;
    if (m.code() == ogarch_code && rows == 7) {
        // Seven rows mean four parameters; a zero is put in as the second parameter to give the
        // five-parameter layout. Copying from the bottom up keeps each row from being overwritten
        // before it has moved.
        for (std::size_t r = 7; r > 4; --r) {
            first[r] = first[r - 1];
            second[r] = second[r - 1];
        }
        first[4] = second[4] = 0.0;
        rows = 8;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        out[2 * r] = first[r];
        out[2 * r + 1] = second[r];
    }
    return rows;
}

namespace {

int estimate(const NumArray* prices, int32_t code, double annual_rate, double closes_per_year,
             double initial_volatility, double initial_residual, const NumArray* guess, double* out,
             std::size_t& rows) {
    Vector start;
    if (!is_empty(guess)) {
        start.assign(guess->rows);
        // Only the first column of the guess is read, by stepping a full row each time.
        for (std::size_t r = 0; r < start.size(); ++r) start[r] = guess->values[r * guess->columns];
        if (code == ogarch_code && start.size() >= 5) {
            // This undoes the zero row that estimation_rows inserts, so an earlier result can
            // serve as a guess: 0.1, 0, 0.2, 0.3, 0.4 becomes 0.1, 0.2, 0.3, 0.4, 0.
            start[1] = start[2];
            start[2] = start[3];
            start[3] = start[4];
            start[4] = 0.0;
        }
    }
    const Vector returns = close_to_returns(prices);
    std::unique_ptr<GarchModel> model = create_model(code);
    if (!model) return status_model_code;
    const Vector variance(1, variance_of_volatility(initial_volatility, closes_per_year));
    const Vector residual(1, initial_residual);
    if (const int s = model->set_data(returns, variance, residual, annual_rate, closes_per_year)) return s;
    // A missing guess and one made of zeros are treated alike: the model keeps the parameters it
    // already has.
    const bool given = std::any_of(start.begin(), start.end(), [](double v) { return v != 0.0; });
    if (given) {
        if (!model->normalise_parameters(start)) return status_parameters;
        if (const int s = model->set_parameters(start)) return s;
    }
    if (const int s = bhhh_fit(*model)) return s;
    rows = estimation_rows(*model, out);
    return status_ok;
}

}  // namespace

NumArray* estimator_result(const NumArray* prices, int32_t code, double annual_rate, double closes_per_year,
                           double initial_volatility, double initial_residual, const NumArray* guess) {
    // Room for the largest result, 8 rows of 2 values.
    double values[16];
    std::size_t rows = 0;
    const int status = estimate(prices, code, annual_rate, closes_per_year, initial_volatility, initial_residual,
                                guess, values, rows);
    ResultBlock block = garch_state().estimation_block();
    if (!block) return garch_state().allocation_failure();
    if (status != status_ok) return block.single(encode_status(status));
    std::copy(values, values + 2 * rows, block.values());
    return block.shaped(rows, 2);
}

}  // namespace kedo::garch
