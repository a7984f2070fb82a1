/*
 * Tests a sample against the standard normal distribution, so the sample has to be standardized
 * before the statistics are taken. The statistics cut trailing zeros, sort, compute the moments,
 * and then turn two distribution distances and a cell count into probabilities in percent, whose
 * mean goes in the first row. Errors travel as encoded statuses inside the doubles, so each
 * probability is checked before it is scaled or averaged.
 */
#include "garch/normality_test.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "garch/garch_state.h"
#include "garch/garch_status.h"
#include "garch/incomplete_gamma.h"
#include "garch/normal_distribution.h"

namespace kedo::garch {

namespace {

constexpr int max_terms = 10000;
constexpr double settled = 1e-10;
constexpr double smallest = 2.2250738585072014e-308;  // where the distance maxima start

// Sums 2 * term(k) over k = 1, 2, ... until one term changes the running sum
// by a relative 1e-10 or less.
template <typename Term>
double doubled_series(Term term) {
    double sum = 0.0;
    for (int k = 1; k <= max_terms; ++k) {
        const double previous = sum;
        sum += term(k);
        // The first term always gives a relative change of 1, so at least two terms are summed. A
        // sum of exactly zero gives NaN here, which does not count as settled.
        if (std::fabs(1.0 - previous / sum) < settled) return 2.0 * sum;
    }
    return encode_status(status_series);
}

// Ascending, with anything that is not a number last, so that the order is
// always a strict weak one.
bool ascending(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

// The chi-square statistic over K equiprobable cells of the standard normal:
// bounds at the quantiles j/K in single precision, the last cell open.
double chi_square(const Vector& sorted, std::size_t cells) {
    // bounds[i] is the upper limit of cell i; for 8 cells, entries 0 to 6 hold the quantiles 1/8
    // to 7/8.
    std::vector<float> bounds(cells);
    for (std::size_t j = 1; j < cells; ++j)
        bounds[j - 1] = static_cast<float>(normal_quantile(static_cast<double>(j) / static_cast<double>(cells)));
    // For an even number of cells the middle bound is the median, set to exactly 0 instead of a
    // rounded quantile.
    if (cells % 2 == 0) bounds[cells / 2 - 1] = 0.0f;
    bounds[cells - 1] = FLT_MAX;
    std::vector<double> observed(cells, 0.0);
    std::size_t cell = 0;
    // The values must be ascending: the cell index only moves forward, so one pass sorts them all
    // into cells. A value equal to a bound stays in the lower cell, and narrowing to float makes
    // it comparable with the bounds.
    for (double x : sorted) {
        const float v = static_cast<float>(x);
        while (cell + 1 < cells && bounds[cell] < v) ++cell;
        observed[cell] += 1.0;  // beyond the last bound (an infinity): the last cell
    }
    // 40 values fall into 20 cells, so 2 are expected in each; a cell holding 5 adds (5 - 2)^2 / 2
    // = 4.5.
    const double expected = static_cast<double>(sorted.size()) / static_cast<double>(cells);
    double chi2 = 0.0;
    for (double o : observed) chi2 += (o - expected) * (o - expected) / expected;
    return chi2;
}

}  // namespace

std::size_t chi_square_cells(std::size_t n) {
    // Every count returned is even, so the median is always one of the cell bounds.
    if (n <= 10) return 8;
    if (n <= 100) return 20;
    if (n <= 500) return 40;
    if (n <= 1200) return 60;
    if (n <= 2500) return 80;
    if (n <= 6000) return 112;
    if (n <= 10000) return 140;
    return 180;
}

double kolmogorov_probability(double lambda) {
    const double l2 = lambda * lambda;
    // At lambda = 1 the first two terms are 0.1353 and -0.0003, so the probability is about 0.27.
    return doubled_series([l2](int k) { return (k % 2 == 1 ? 1.0 : -1.0) * std::exp(-2.0 * k * k * l2); });
}

double kuiper_probability(double lambda) {
    const double l2 = lambda * lambda;
    return doubled_series([l2](int k) { return (4.0 * k * k * l2 - 1.0) * std::exp(-2.0 * k * k * l2); });
}

void standardize(Vector& sample) {
    const std::size_t m = sample.size();
    if (m < 2) return;
    double sum = 0.0, squares = 0.0;
    for (double x : sample) {
        sum += x;
        squares += x * x;
    }
    const double dm = static_cast<double>(m);
    const double mean = sum / dm;
    const double v = (squares - sum * sum / dm) / (dm - 1.0);
    const double s = v > 0.0 ? std::sqrt(v) : v;
    // A constant sample has no spread to divide by and is left as it is.
    if (s == 0.0) return;
    for (double& x : sample) x = (x - mean) / s;
}

void normality_statistics(Vector sample, double* out) {
    // Zeros are cut from the end before sorting, which would otherwise move them among the other
    // values; {1, 0, 2, 0, 0} keeps its first three.
    std::size_t n = sample.size();
    while (n > 0 && sample[n - 1] == 0.0) --n;
    std::sort(sample.begin(), sample.begin() + n, ascending);
    const double unusable = encode_status(status_unusable_sample);
    auto fail = [&] { std::fill(out, out + normality_rows, unusable); };
    // The kurtosis formula divides by n - 3 and the skewness by n - 2, so 4 is the smallest usable
    // size.
    if (n < 4) return fail();

    const double dn = static_cast<double>(n);
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) mean += sample[i];
    mean /= dn;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = sample[i] - mean, d2 = d * d;
        s1 += d;
        s2 += d2;
        s3 += d2 * d;
        s4 += d2 * d2;
    }
    // In exact arithmetic s1 is zero; subtracting its square over n removes the rounding error
    // left in the mean.
    const double v = (s2 - s1 * s1 / dn) / (dn - 1.0);
    const double sd = std::sqrt(v);
    const double skewness = dn / ((dn - 1.0) * (dn - 2.0)) * s3 / (v * sd);
    const double kurtosis =
        (dn * (dn + 1.0) / (dn - 1.0) * s4 / (v * v) - 3.0 * (dn - 1.0) * (dn - 1.0)) / ((dn - 2.0) * (dn - 3.0));
    // Zero variance makes both moments NaN, so a constant sample ends here, before any probability
    // is computed.
    if (!std::isfinite(skewness) || !std::isfinite(kurtosis)) return fail();
    out[4] = skewness;
    out[5] = kurtosis;

    double d_max = smallest, above = smallest, below = smallest;
    for (std::size_t j = 1; j <= n; ++j) {
        const double f = normal_cdf(sample[j - 1]);
        const double e = static_cast<double>(j) / dn;
        d_max = std::max(d_max, std::fabs(f - e));
        above = std::max(above, f - e);
        below = std::max(below, e - f);
    }
    const double root = std::sqrt(dn);
    // The bracket adjusts the distance for a finite sample: for n = 100 it is 10 + 0.12 + 0.011 =
    // 10.131, so a distance of 0.1 gives lambda = 1.013.
    const double ks = kolmogorov_probability((root + 0.12 + 0.11 / root) * d_max);
    // A status must pass through unscaled, because multiplying it by 100 would destroy the code.
    out[1] = is_encoded_status(ks) ? ks : 100.0 * ks;
    const double kuiper_lambda = (root + 0.155 + 0.24 / root) * (above + below);
    // Below 0.4 the series settles slowly while its value is 1 to many figures, so 100 percent is
    // set directly.
    if (kuiper_lambda < 0.4) {
        out[2] = 100.0;
    } else {
        const double kp = kuiper_probability(kuiper_lambda);
        out[2] = is_encoded_status(kp) ? kp : 100.0 * kp;
    }
    const std::size_t cells = chi_square_cells(n);
    Vector used(sample.data(), n);
    const double chi2 = chi_square(used, cells);
    // The chi-square tail with cells - 1 degrees of freedom is Q(df/2, chi2/2); 20 cells give a
    // first argument of 9.5.
    const double q = upper_incomplete_gamma((static_cast<double>(cells) - 1.0) / 2.0, chi2 / 2.0);
    out[3] = is_encoded_status(q) ? q : 100.0 * q;

    double total = 0.0;
    int count = 0;
    // Averages only the rows that hold a probability: 30, 50 and a status give 40.
    for (int r = 1; r <= 3; ++r)
        if (is_usable(out[r])) {
            total += out[r];
            ++count;
        }
    // With no usable probability the first row carries the first one's status.
    out[0] = count > 0 ? total / count : out[1];
}

NumArray* normality_test_result(const NumArray* sample) {
    const std::size_t m = element_count(sample);
    Vector values(m);  // the argument may be the result block itself
    // Bounded by values.size() and not m: if the allocation failed the vector is empty, nothing is
    // copied, and the rows report too few values.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = sample->values[i];
    standardize(values);
    double rows[normality_rows];
    normality_statistics(std::move(values), rows);
    // Taken only once the rows are complete, since writing to the block may overwrite the sample.
    ResultBlock block = garch_state().estimation_block();
    if (!block) return garch_state().allocation_failure();
    std::copy(rows, rows + normality_rows, block.values());
    return block.shaped(normality_rows, 1);
}

}  // namespace kedo::garch
