#include "convertible/share_samples.h"

#include <algorithm>
#include <cmath>

namespace kedo::convertible {

namespace {

constexpr int fewest_steps = 62;
constexpr int most_steps = 1050;
constexpr int trigger_multiple = 3;
constexpr double negligible = 1e-18;

// One binomial distribution of n steps with up move u, and the run of its
// outcomes k (up moves) that matter.
class Distribution {
public:
    Distribution(double up, int n) : n_(n) {
        const double p = 1.0 / (1.0 + up);
        log_p_ = std::log(p);
        log_q_ = std::log1p(-p);
        log_up_ = std::log(up);
        log_n_ = std::lgamma(n + 1.0);
        // The weights rise to the mode and fall after it; the weights times
        // the factors do the same about a higher k: keep the run about the
        // mode where either is above the negligible.
        const int mode = std::clamp(static_cast<int>(std::floor((n + 1) * p)), 0, n);
        lo_ = hi_ = mode;
        while (lo_ > 0 && kept(lo_ - 1)) --lo_;
        while (hi_ < n && kept(hi_ + 1)) ++hi_;
    }

    int lo() const { return lo_; }
    int hi() const { return hi_; }
    double log_weight(int k) const {
        return log_n_ - std::lgamma(k + 1.0) - std::lgamma(n_ - k + 1.0) + k * log_p_ + (n_ - k) * log_q_;
    }
    double log_factor(int k) const { return (2.0 * k - n_) * log_up_; }  // u^(2k - n)

private:
    bool kept(int k) const {
        const double lw = log_weight(k);
        return std::exp(lw) >= negligible || std::exp(lw + log_factor(k)) >= negligible;
    }
    int n_;
    double log_p_, log_q_, log_up_, log_n_;
    int lo_ = 0, hi_ = 0;
};

// The up move over `years` in `n` steps; 0 when there is no spread (or none
// that makes sense), and the node's own price stands for the distribution.
double up_move(double vol, double years, int n) {
    const double up = std::exp(vol * std::sqrt(std::max(years, 0.0) / n));
    return std::isfinite(up) && up > 1.0 ? up : 0.0;
}

}  // namespace

int sample_steps(int tree_steps, bool triggered) {
    const long long n = static_cast<long long>(tree_steps) * (triggered ? trigger_multiple : 1);
    return static_cast<int>(std::clamp<long long>(n, fewest_steps, most_steps));
}

int sample_count(double vol, double years, int steps) {
    int count = 0;
    for (int n : {steps, steps - 1}) {
        const double up = up_move(vol, years, n);
        if (up == 0.0) {
            ++count;
        } else {
            const Distribution d(up, n);
            count += d.hi() - d.lo() + 1;
        }
    }
    return count;
}

void binomial_samples(double vol, double years, int steps, std::vector<ShareSample>& out) {
    out.clear();
    for (int n : {steps, steps - 1}) {
        const double up = up_move(vol, years, n);
        if (up == 0.0) {
            out.push_back(ShareSample{1.0, 0.5});
            continue;
        }
        const Distribution d(up, n);
        const std::size_t first = out.size();
        double total = 0.0;
        for (int k = d.lo(); k <= d.hi(); ++k) {
            const double w = std::exp(d.log_weight(k));
            out.push_back(ShareSample{std::exp(d.log_factor(k)), w});
            total += w;
        }
        for (std::size_t i = first; i < out.size(); ++i) out[i].weight *= 0.5 / total;
    }
}

}  // namespace kedo::convertible
