/*
 * Reads rates, discount factors and volatilities from an InterfaceArray of fitted polynomials in
 * days from spot. Zero and swap rates each have two fits, A and B, blended by a weight that
 * depends on the distance from spot. The free functions check dates and growth, then build
 * discount factors and forward rates on those blends. They return 0 when they have no answer, so a
 * caller cannot tell that from a true zero.
 */
#include "swap/compat.h"

#include <algorithm>
#include <cmath>

#include "swap/day_count.h"

namespace kedo::swap {

namespace {

constexpr double days_per_year = 365.25;
constexpr double per_day = 0.0027378507871321013;  // 1 / 365.25
constexpr double min_growth = 0.0001;

// Polynomial offsets within the array.
constexpr std::size_t zero_b = 0;
// Each block is 8 values wide, with six coefficients first; slot 6 of the first three blocks holds
// a band weight, hence 6, 14 and 22 below.
constexpr std::size_t zero_a = 8;
constexpr std::size_t swap_b = 16;
constexpr std::size_t swap_a = 24;
constexpr std::size_t volatility = 32;

// Band boundaries of the weights, in days from spot, and where each weight sits.
constexpr double band_edges[3] = {365.0, 730.0, 1095.0};
constexpr std::size_t band_weights[3] = {6, 14, 22};

double finite_or_zero(double x) { return std::isfinite(x) ? x : 0.0; }

// (1 + A(d))^(-d / 365.25): the discount factor of fit A (or B) at d days.
double fit_discount(const InterfaceArray& curve, std::size_t first, double d) {
    // Horner's scheme: the first coefficient belongs to the fifth power of d and the sixth is the
    // constant.
    double p = 0.0;
    for (std::size_t i = 0; i < 6; ++i) p = p * d + curve.at(first + i);
    return std::pow(1.0 + p, -d / days_per_year);
}

double fit_rate(const InterfaceArray& curve, std::size_t first, double d) {
    double p = 0.0;
    for (std::size_t i = 0; i < 6; ++i) p = p * d + curve.at(first + i);
    return p;
}

// Average of the band weight over [d1, d2] in days, d1 < d2.
double average_weight(const InterfaceArray& curve, double d1, double d2) {
    double sum = 0.0;
    double lo = d1;
    for (std::size_t band = 0; band <= 3 && lo < d2; ++band) {
        // Days 300 to 400 split at 365 into 65 days of the first weight and 35 of the second,
        // divided by 100. A band that ends before d1 adds nothing, and days past the last edge
        // weigh 1.
        const double hi = band < 3 ? std::min(d2, band_edges[band]) : d2;
        if (hi > lo) {
            sum += (hi - lo) * (band < 3 ? curve.at(band_weights[band]) : 1.0);
            lo = hi;
        }
    }
    return sum / (d2 - d1);
}

}  // namespace

double InterfaceArray::poly(std::size_t first, double d) const { return fit_rate(*this, first, d); }

// An edge belongs to the later band: day 365 takes the second weight. From day 1095 the weight is
// 1 and fit B drops out.
double InterfaceArray::weight(double days) const {
    for (std::size_t band = 0; band < 3; ++band)
        if (days < band_edges[band]) return at(band_weights[band]);
    return 1.0;
}

double InterfaceArray::zero_rate(double date) const {
    const double d = date - spot();
    const double w = weight(d);
    return w * poly(zero_a, d) + (1.0 - w) * poly(zero_b, d);
}

double InterfaceArray::swap_rate(double date) const {
    const double d = date - spot();
    const double w = weight(d);
    return w * poly(swap_a, d) + (1.0 - w) * poly(swap_b, d);
}

bool interface_date_valid(double date) { return date > 31000.0 && date < 55000.0; }

double interface_discount_factor(const InterfaceArray& curve, double date) {
    const double d = date - curve.spot();
    // Dates up to five days before spot are accepted and give a negative exponent's inverse, a
    // factor above 1 for a positive rate. The negated test also stops NaN.
    if (!(d >= -5.0) || !interface_date_valid(date)) return 0.0;
    const double z = curve.zero_rate(date);
    // Keeps the base of the power positive; a rate near or below -100% gives 0.
    if (!(z + 1.0 > min_growth)) return 0.0;
    return finite_or_zero(std::pow(1.0 + z, -d * per_day));
}

double interface_forward_zero(const InterfaceArray& curve, double from, double to) {
    if (!(from + 0.0001 < to) || !interface_date_valid(from) || !interface_date_valid(to)) return 0.0;
    const double s = (from - curve.spot()) / days_per_year;
    const double e = (to - curve.spot()) / days_per_year;
    const double span = e - s;
    const double za = curve.zero_rate(from);
    const double zb = curve.zero_rate(to);
    if (!(za + 1.0 > min_growth) || !(zb + 1.0 > min_growth)) return 0.0;
    // The growth to the later date over the growth to the earlier one, annualised: 4% at 1 year
    // and 5% at 2 years give 1.1025 / 1.04 - 1, about 6.01%.
    return finite_or_zero(std::pow(1.0 + zb, e / span) / std::pow(1.0 + za, s / span) - 1.0);
}

double interface_forward_swap(const InterfaceArray& curve, double from, double to) {
    if (!(from + 0.0001 < to) || !interface_date_valid(from) || !interface_date_valid(to)) return 0.0;
    const double s = (from - curve.spot()) / days_per_year;
    const double e = (to - curve.spot()) / days_per_year;
    const double span = e - s;
    // Short spans use the zero fits alone.
    if (span <= 1.25) return interface_forward_zero(curve, from, to);
    const double r = finite_or_zero(std::pow(1.0 + curve.swap_rate(to), e / span) /
                                        std::pow(1.0 + curve.swap_rate(from), s / span) -
                                    1.0);
    if (s > 0.02 && e > 0.02 && r != 0.0) {
        const double z = interface_forward_zero(curve, from, to);
        if (z != 0.0) {
            // The share of the zero forward. From year 1 to 5 the span is 0.8 of e, so v = 1.5 x
            // 0.2 = 0.3; from 4 to 6 it is 1 - 0.5 / 3 = 0.83. Both branches give 0.75 at a ratio
            // of 0.5, so the blend has no jump there.
            const double v = span / e > 0.5 ? 1.5 * s / e : 1.0 - 0.5 * span / e;
            return finite_or_zero(z * v + r * (1.0 - v));
        }
    }
    return r;
}

double interface_fra_rate(const InterfaceArray& curve, double from, double to) {
    const double length = to - from;
    if (!(length > 0.0001 && length < 375.0) || !interface_date_valid(from) || !interface_date_valid(to)) return 0.0;
    const double d1 = from - curve.spot();
    const double d2 = to - curve.spot();
    // Turns period growth into a simple rate: growth of 1% over 90 days on a 360-day year gives
    // 4%.
    const double scale = curve.days_per_annum() / length;
    const double rate_a = (fit_discount(curve, zero_a, d1) / fit_discount(curve, zero_a, d2) - 1.0) * scale;
    const double w1 = curve.weight(d1);
    const double w2 = curve.weight(d2);
    // With practically full weight on fit A at both ends, the growth tests and fit B are passed
    // over.
    if (w1 == w2 && w1 >= 0.999999) return finite_or_zero(rate_a);
    for (double d : {d1, d2})
        for (std::size_t fit : {zero_a, zero_b})
            if (!(1.0 + fit_rate(curve, fit, d) > min_growth)) return 0.0;
    const double rate_b = (fit_discount(curve, zero_b, d1) / fit_discount(curve, zero_b, d2) - 1.0) * scale;
    // The period may cross one band boundary, or two when it straddles the
    // whole 365-day middle band; the weight is averaged day by day either way.
    const double p = w1 == w2 ? w1 : average_weight(curve, d1, d2);
    return finite_or_zero(p * rate_a + (1.0 - p) * rate_b);
}

double interface_volatility(const InterfaceArray& curve, double date) {
    if (!interface_date_valid(date)) return 0.0;
    // Volatility has a single fit, so no weight applies.
    return finite_or_zero(fit_rate(curve, volatility, date - curve.spot()));
}

double round_number(double x, int decimals, bool truncate) {
    if (!std::isfinite(x)) return x;
    const double p = std::pow(10.0, decimals);
    // A large negative decimals underflows the scale to 0, and everything rounds to 0.
    if (p == 0.0) return 0.0;
    // When the scaled value overflows, x is returned unrounded instead of an infinity.
    if (!std::isfinite(p * x)) return x;
    return round_decimals(x, decimals, truncate);
}

}  // namespace kedo::swap
