// The GARCH(1,1)-in-mean model family: one abstract model with the data, the
// parameters, the variance state and the fit results, and one derived class
// per model code supplying the recursions, scores and parameter rules.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <string>

#include "garch/garch_status.h"
#include "garch/linear_algebra.h"

namespace kedo::garch {

inline constexpr int ogarch_code = 1;
inline constexpr int ngarch_code = 2;
inline constexpr int egarch_code = 3;

// sgn with sgn(0) = +1, as the scores take it.
inline double sgn(double x) { return x >= 0.0 ? 1.0 : -1.0; }

// The standardized residual of a return r - r_f with volatility s under the
// mean equation r = r_f + lambda s - s^2/2 + s z.
inline double residual(double excess_return, double s, double lambda) {
    return excess_return / s + s / 2.0 - lambda;
}

// What the score of one observation carries over from the last: the variance
// state, the residual and their derivatives by the K parameters.
template <std::size_t K>
struct ScoreState {
    double h, z;
    double dh[K], dz[K];
};

// The end of a score step of codes 1 and 2 from the new variance h_t: s_t and
// z_t, dz <- dh (s_t - z_t - lambda)/(2 h_t) - e_lambda and the score
// -z_t dz - dh/(2 h_t). False when the score is not finite.
template <std::size_t K>
bool finish_variance_score(ScoreState<K>& st, double next, double excess, double lambda, double* out) {
    const double s = std::sqrt(next);
    const double zt = residual(excess, s, lambda);
    st.h = next;
    st.z = zt;
    const double half_inverse = 0.5 / next;  // one division for all K terms
    const double factor = (s - zt - lambda) * half_inverse;
    double check = 0.0;
    for (std::size_t k = 0; k < K; ++k) {
        st.dz[k] = st.dh[k] * factor;
        if (k == K - 1) st.dz[k] -= 1.0;  // lambda is the last parameter
        out[k] = -zt * st.dz[k] - st.dh[k] * half_inverse;
        check += out[k];
    }
    return std::isfinite(check);
}

class GarchModel {
public:
    virtual ~GarchModel() = default;
    GarchModel(const GarchModel&) = delete;
    GarchModel& operator=(const GarchModel&) = delete;

    // L at theta over all n returns from a reset state, leaving the forecast
    // as the last variance; the encoded status when set_parameters refuses
    // theta.
    virtual double log_likelihood(const Vector& theta) = 0;
    // The sum of the per-observation scores over one pass at theta; every
    // element the encoded status when set_parameters refuses theta.
    virtual Vector total_score(const Vector& theta) = 0;
    // The score of the next observation, advancing t; its first element is an
    // encoded status when the score is not finite or the data are exhausted.
    virtual const Vector& observation_score() = 0;
    // The variance state (code 3: the log-variance) and the residual of
    // observation t, advancing t; at t = n the forecast goes into h, z is left
    // alone and the result is false.
    virtual bool next_observation(double& h, double& z) = 0;
    // At least parameter_count() entries and the model's stationarity rule.
    virtual bool is_stationary(const Vector& theta) const = 0;
    // True when theta is stationary and canonical; a stationary theta that is
    // not canonical has its signed parameters replaced by their absolute
    // values (and false is returned).
    virtual bool normalise_parameters(Vector& theta) const = 0;
    // True when the first value is an acceptable initial variance; otherwise
    // it is overwritten. Code 3 stores the logarithm of an accepted value.
    virtual bool accept_initial_variance(Vector& variance) const = 0;
    // The long-run variance h-infinity of the current parameters (code 3: a
    // status value when it cannot be formed), also kept in the model.
    virtual double long_run_variance() = 0;

    // Copies the returns and the starting state: status 29 for fewer returns
    // than parameters, 12 for closes per year not positive, else 0 with the
    // state reset.
    int set_data(const Vector& returns, const Vector& initial_variance, const Vector& initial_residual,
                 double annual_rate, double closes_per_year);
    // Status 25 when theta is too short or not stationary; otherwise copies
    // the first parameter_count() entries, resets the state and returns 0.
    int set_parameters(const Vector& theta);
    // Returns the state to observation 0 (status 30) when a pass has moved it
    // or new data or parameters were set; with the default start (flag 2) the
    // initial variance is the long-run variance of the current parameters.
    int reset_state();

    int code() const { return code_; }
    std::size_t parameter_count() const { return parameter_count_; }
    std::size_t observation_count() const { return n_; }
    std::size_t observation_index() const { return t_; }
    const Vector& parameters() const { return theta_; }
    const Vector& returns() const { return returns_; }
    const std::string& description() const { return description_; }
    int status() const { return status_; }
    void set_status(int s) { status_ = s; }
    // 1: the caller's initial variance and residual; 2: the default start.
    int start_flag() const { return start_flag_; }
    double initial_variance() const { return initial_variance_.empty() ? 0.0 : initial_variance_[0]; }
    double initial_residual() const { return initial_residual_.empty() ? 0.0 : initial_residual_[0]; }
    double variance_state() const { return h_; }
    double residual_state() const { return z_; }
    double per_period_rate() const { return rf_; }
    double closes_per_year() const { return closes_per_year_; }
    double likelihood() const { return log_likelihood_; }
    double long_run() const { return long_run_variance_; }
    // The last variance produced; after a full pass the one-step forecast h_n
    // (code 3: its logarithm).
    double last_variance() const { return last_variance_; }
    // The per-period variance of a state value (code 3 holds ln h).
    double variance_of(double state) const { return log_state_ ? std::exp(state) : state; }

    // Fit results, filled by the estimator.
    Vector& t_statistics() { return t_statistics_; }
    const Vector& t_statistics() const { return t_statistics_; }
    Vector& standard_errors() { return standard_errors_; }
    const Vector& standard_errors() const { return standard_errors_; }
    PackedMatrix& covariance() { return covariance_; }
    const PackedMatrix& covariance() const { return covariance_; }
    int iterations() const { return iterations_; }
    void set_iterations(int i) { iterations_ = i; }
    // Likelihood passes since the model was made.
    long evaluations() const { return evaluations_; }

protected:
    GarchModel(int code, const double* defaults, std::size_t count, const char* description, bool log_state);

    // Ends a step from the new variance state: s_t, z_t, the stored state and
    // t + 1. Returns s_t.
    double advance(double state, double variance) {
        const double s = std::sqrt(variance);
        const double z = residual(returns_[t_] - rf_, s, theta_[parameter_count_ - 1]);
        h_ = state;
        z_ = z;
        last_variance_ = state;
        ++t_;
        return s;
    }
    // The score vector marked as a failure.
    const Vector& failed_score();

    // The next observation and one likelihood pass by a model's variance
    // step: double step(theta, state, z), the next variance state from the
    // last state and residual. The pass keeps the state in locals.
    template <class Step>
    bool next_observation_with(Step step, double& h, double& z);
    template <bool LogState, class Step>
    double likelihood_pass_with(const Vector& theta, Step step);
    // The score of the next observation, and the sum over one pass, by a
    // model's step: bool step(theta, r_t - r_f, ScoreState<K>&, score out),
    // false when the score is not finite. The pass keeps the state in
    // locals from the first observation to the last.
    template <std::size_t K, class Step>
    const Vector& observation_score_with(Step step);
    template <std::size_t K, class Step>
    Vector score_pass_with(const Vector& theta, Step step);
    template <std::size_t K>
    ScoreState<K> score_state() const;
    template <std::size_t K>
    void keep_score_state(const ScoreState<K>& state);

    // Members in the model's order.
    Vector theta_;
    Vector t_statistics_;
    Vector standard_errors_;
    Vector returns_;
    Vector initial_variance_;
    Vector initial_residual_;
    double h_ = 0.0;  // variance state (code 3: ln h)
    double z_ = 0.0;  // standardized residual
    Vector dz_;
    Vector dh_;  // code 3: derivatives of ln h
    std::size_t parameter_count_;
    std::size_t variance_count_ = 1;
    std::size_t residual_count_ = 1;
    int code_;
    int status_ = status_reset;
    int start_flag_ = 2;
    double rf_ = 0.0;
    double closes_per_year_ = 0.0;
    double log_likelihood_ = 0.0;
    double long_run_variance_ = 0.0;
    double last_variance_ = 0.0;
    PackedMatrix covariance_;
    int iterations_ = 0;
    std::size_t n_ = 0;
    std::size_t t_ = 0;
    std::string description_;

    // Working storage of the scores and the pass bookkeeping.
    Vector score_;
    bool reset_pending_ = false;
    bool log_state_;
    long evaluations_ = 0;
};

template <class Step>
bool GarchModel::next_observation_with(Step step, double& h, double& z) {
    const double next = step(theta_.data(), h_, z_);
    if (t_ >= n_) {
        last_variance_ = next;
        h = next;
        return false;
    }
    advance(next, variance_of(next));
    h = h_;
    z = z_;
    return true;
}

template <bool LogState, class Step>
double GarchModel::likelihood_pass_with(const Vector& theta, Step step) {
    const int refused = set_parameters(theta);
    if (refused != status_ok) return encode_status(refused);
    ++evaluations_;
    const double* th = theta_.data();
    const double lambda = th[parameter_count_ - 1];
    double state = h_, z = z_, sum = 0.0;
    for (std::size_t t = 0; t < n_; ++t) {
        state = step(th, state, z);
        const double variance = LogState ? std::exp(state) : state;
        z = residual(returns_[t] - rf_, std::sqrt(variance), lambda);
        sum += (LogState ? state : std::log(variance)) + z * z;
    }
    h_ = state;
    z_ = z;
    t_ = n_;
    last_variance_ = step(th, state, z);  // the one-step forecast
    const double n = static_cast<double>(n_);
    log_likelihood_ = -(n / 2.0) * std::log(2.0 * std::numbers::pi) - 0.5 * sum;
    return log_likelihood_;
}

template <std::size_t K>
ScoreState<K> GarchModel::score_state() const {
    ScoreState<K> state;
    state.h = h_;
    state.z = z_;
    for (std::size_t k = 0; k < K; ++k) {
        state.dh[k] = dh_[k];
        state.dz[k] = dz_[k];
    }
    return state;
}

template <std::size_t K>
void GarchModel::keep_score_state(const ScoreState<K>& state) {
    h_ = state.h;
    z_ = state.z;
    last_variance_ = state.h;
    for (std::size_t k = 0; k < K; ++k) {
        dh_[k] = state.dh[k];
        dz_[k] = state.dz[k];
    }
}

template <std::size_t K, class Step>
const Vector& GarchModel::observation_score_with(Step step) {
    if (t_ >= n_) return failed_score();
    ScoreState<K> state = score_state<K>();
    const bool finite = step(theta_.data(), returns_[t_] - rf_, state, score_.data());
    keep_score_state(state);
    ++t_;
    return finite ? score_ : failed_score();
}

template <std::size_t K, class Step>
Vector GarchModel::score_pass_with(const Vector& theta, Step step) {
    Vector total(K);
    const int refused = set_parameters(theta);
    if (refused != status_ok) {
        total.fill(encode_status(refused));
        return total;
    }
    ScoreState<K> state = score_state<K>();
    const double* th = theta_.data();
    double score[K], sum[K] = {};
    for (std::size_t t = 0; t < n_; ++t) {
        step(th, returns_[t] - rf_, state, score);
        for (std::size_t k = 0; k < K; ++k) sum[k] += score[k];
    }
    keep_score_state(state);
    t_ = n_;
    for (std::size_t k = 0; k < K; ++k) total[k] = sum[k];
    return total;
}

// The model for a code (1 OGARCH, 2 N-GARCH, 3 EGARCH); null for any other.
std::unique_ptr<GarchModel> create_model(int code);

}  // namespace kedo::garch
