/*
 * Turns a data range into observations computed on demand and reduces them in separate passes: the
 * mean, then the variance about it, then for skewness or kurtosis the averaged third or fourth
 * power of the standardised values. Observations keeps a pointer to the data, not a copy, and its
 * ok() must be checked before the index operator is used.
 */
#include "exotic/sample_statistics.h"

#include <cmath>
#include <cstddef>

#include "frame/error_value.h"

namespace kedo::exotic {

namespace {

// The observations d_j, j = 0..n-1, of one data range and mode.
class Observations {
public:
    // The data must not be null. Each early return leaves ok_ false; a series of N_ values gives
    // N_ - 1 observations, so both minimums ensure at least two.
    Observations(const NumArray* data, int16_t mode) : x_(data->values), N_(element_count(data)), mode_(mode) {
        series_ = !(mode == 0 || mode == 10);
        if (series_) {
            if (N_ < 3) return;
            n_ = N_ - 1;
            ok_ = true;
            return;
        }
        if (N_ < 2) return;
        n_ = N_;
        double sum = 0.0;
        for (std::size_t j = 0; j < N_; ++j) {
            if (mode == 10)
                sum += x_[j];
            else if (x_[j] > 0.0)
                sum += std::log(x_[j]);
        }
        mean_ = sum / static_cast<double>(N_);
        ok_ = mode != 10 || mean_ != 0.0;
    }

    bool ok() const { return ok_; }
    std::size_t size() const { return n_; }

    double operator[](std::size_t j) const {
        if (!series_) {
            if (mode_ == 10) return (x_[j] - mean_) / mean_;
            return x_[j] > 0.0 ? std::log(x_[j]) - mean_ : -1.0;
        }
        // From 100 to 125, modes of 11 and above give 25 / 125 = 0.2 and the log return is about
        // 0.2231. The fixed values 1 and -1 replace results that would be infinite or undefined.
        const double before = x_[j], after = x_[j + 1];
        if (mode_ >= 11) return after == 0.0 ? -1.0 : (after - before) / after;
        if (before == 0.0) return 1.0;
        const double ratio = after / before;
        return ratio > 0.0 ? std::log(ratio) : -1.0;
    }

private:
    const double* x_;
    std::size_t N_;
    int16_t mode_;
    bool series_ = true;
    bool ok_ = false;
    std::size_t n_ = 0;
    double mean_ = 0.0;
};

}  // namespace

double sample_statistic(const NumArray* data, double interval, int16_t mode, Statistic what) {
    if (!data) return ERROR_VALUE;
    const Observations d(data, mode);
    if (!d.ok()) return ERROR_VALUE;
    const std::size_t n = d.size();
    const double count = static_cast<double>(n);

    double s1 = 0.0;
    for (std::size_t j = 0; j < n; ++j) s1 += d[j];
    const double a = s1 / count;
    // The sample variance (S2 - S1^2/n)/(n - 1), summed about the mean so
    // that observations far from 0 keep their spread.
    double squares = 0.0;
    for (std::size_t j = 0; j < n; ++j) squares += (d[j] - a) * (d[j] - a);
    const double v = squares / (count - 1.0);
    const double s = v > 0.0 ? std::sqrt(v) : v;

    if (what == Statistic::volatility) {
        // An s of 0.1 over an interval of 0.25 gives 0.1 / 0.5 = 0.2.
        const double root = interval > 0.0 ? std::sqrt(interval) : 0.0;
        return root > 0.0 ? s / root : s;
    }
    // Observations that do not vary have no skewness or kurtosis.
    if (!(s > 0.0)) return ERROR_VALUE;
    const int power = what == Statistic::skewness ? 3 : 4;
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double z = (d[j] - a) / s;
        sum += power == 3 ? z * z * z : z * z * z * z;
    }
    // The divisor is n here and n - 1 in the variance: observations -1 and 1 have s^2 = 2 and a
    // kurtosis of 0.25.
    return sum / count;
}

}  // namespace kedo::exotic
