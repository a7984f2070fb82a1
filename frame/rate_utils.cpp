#include "frame/rate_utils.h"

#include <cmath>
#include <cstdio>

#include "frame/error_value.h"

namespace kedo::frame {

namespace {

constexpr double default_cont_basis = 365.0;
constexpr double simple_span_limit = 370.0;  // longer spans compound by whole years

// Growth of simple interest at `rate` on a year of `year_days` over |days|
// days; beyond the span limit, whole years compound and the rest is simple.
double simple_growth(double rate, double days, double year_days) noexcept {
    const double span = std::fabs(days);
    if (span <= simple_span_limit) return 1.0 + rate * span / year_days;
    // With 400 days at 0.05 on a 365-day year, one whole year compounds and 35 days stay simple:
    // 1.05 * (1 + 0.05 * 35 / 365), about 1.0550.
    const double years = span / 365.0;
    const double whole = std::floor(years);
    return std::pow(1.0 + rate * 365.0 / year_days, whole) *
           (1.0 + rate * (years - whole) * 365.0 / year_days);
}

// Discount factor over `days` (negative: back in time, so the growth itself).
// A zero growth gives 0, which callers reject as not positive.
double simple_discount(double rate, double days, double year_days) noexcept {
    const double g = simple_growth(rate, days, year_days);
    if (days > 0.0) return g != 0.0 ? 1.0 / g : 0.0;
    return g;
}

// Compounding periods a year of the codes 4 to 7.
double periods_per_year(double code) noexcept {
    if (code == 4.0) return 1.0;
    if (code == 5.0) return 2.0;
    if (code == 6.0) return 4.0;
    return 12.0;
}

double sign_of(double x) noexcept { return x > 0.0 ? 1.0 : -1.0; }

}  // namespace

static double contcomp_value(double spot_day, double maturity_days, double value_day, double mmkt_basis,
                             double mmkt_rate, double cont_basis) noexcept {
    const double basis = std::fabs(mmkt_basis);
    const double code = std::round(basis);
    const double year = cont_basis <= 0.0 ? default_cont_basis : cont_basis;
    const double days = value_day - spot_day;
    if (maturity_days == 0.0) return ERROR_VALUE;

    if (code == 0.0 || code == 1.0) return days * mmkt_rate / maturity_days;

    if (code >= 4.0 && code <= 7.0) {
        const double p = periods_per_year(code);
        const double g = std::pow(1.0 + mmkt_rate / p, p * days / year);
        if (!(g > 0.0)) return ERROR_VALUE;
        return std::log(g) * year / maturity_days;
    }

    // Codes 2 and 3, and day counts of 8 and more (a basis that is not a
    // number lands here too and fails the positivity test).
    const double year_days = code == 2.0 ? 360.0 : code == 3.0 ? 365.0 : basis;
    const double discount = simple_discount(mmkt_rate, days, year_days);
    if (!(discount > 0.0)) return ERROR_VALUE;
    return -std::log(discount) * year / maturity_days;
}

// Not a number or an infinity, from arguments that are, is the error value.
double contcomp(double spot_day, double maturity_days, double value_day, double mmkt_basis, double mmkt_rate,
                double cont_basis) noexcept {
    return finite_or_error(contcomp_value(spot_day, maturity_days, value_day, mmkt_basis, mmkt_rate, cont_basis));
}

double swap_contcomp(double spot_day, double maturity_days, double value_day, double mmkt_basis, double mmkt_rate,
                     double cont_basis) noexcept {
    const double days = value_day - spot_day;
    const double discount =
        mmkt_basis < 1.0 || days == 0.0 ? 1.0 : simple_discount(mmkt_rate, days, mmkt_basis);
    if (discount > 0.0 && cont_basis > 0.0 && maturity_days != 0.0)
        return -cont_basis * std::log(discount) / maturity_days;
    return 0.0;
}

const char* display_number(double x, int format, char* buffer, std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) return buffer;

    double denominator = 0.0;
    switch (format) {
        case 0:
        case 1: break;
        case 2:
        case 3: denominator = 32.0; break;
        case 4:
        case 5: denominator = 64.0; break;
        case 6:
        case 7: denominator = 100.0; break;
        default: std::snprintf(buffer, size, "%s", "Invalid format type"); return buffer;
    }

    // Without a finite value there is no whole part or numerator to show.
    if (std::isnan(x)) {
        std::snprintf(buffer, size, "%s", " nan");
        return buffer;
    }
    const char sign = x >= 0.0 ? ' ' : '-';
    const double v = std::fabs(x);
    if (std::isinf(v)) {
        std::snprintf(buffer, size, "%cinf", sign);
        return buffer;
    }

    if (format == 0) {
        std::snprintf(buffer, size, "%c%.15f", sign, v);
        return buffer;
    }
    if (format == 1) {
        std::snprintf(buffer, size, "%c%.3f", sign, v);
        return buffer;
    }

    double whole = std::floor(v);
    const double ticks = (v - whole) * denominator;
    // Even formats round to whole ticks. For 10.51 in format 2, 16.32 ticks become 16 with
    // residual 0.32, shown as " 10.16+".
    if (format % 2 == 0) {
        double t = std::floor(ticks + 0.5);
        const double residual = ticks - t;
        const char suffix = residual > 0.25 ? '+' : residual < -0.25 ? '-' : ' ';
        // Rounding can reach a full unit: 10.99 has 31.68 of 32 ticks, rounds to 32 and prints as
        // " 11.00-". The suffix is taken before this carry, while t still matches the residual.
        if (t >= denominator) {
            whole += 1.0;
            t -= denominator;
        }
        std::snprintf(buffer, size, "%c%.0f.%02.0f%c", sign, whole, t, suffix);
        return buffer;
    }

    double t = std::floor(10.0 * ticks + 0.5) / 10.0;
    if (t >= denominator) {
        whole += 1.0;
        t -= denominator;
    }
    // Tested after the carry, so 0.999 in format 3 prints as " 1'00.0" rather than as bare ticks.
    if (std::fabs(whole) > 0.0001)
        std::snprintf(buffer, size, "%c%.0f'%04.1f", sign, whole, t);
    else
        std::snprintf(buffer, size, "%c%.1f", sign, t);
    return buffer;
}

static double mround_value(double x, double fraction) noexcept {
    if (fraction == 0.0) return x;
    const double sigma = sign_of(x);
    const double v = std::fabs(x);
    if (fraction > 0.0) return sigma * fraction * std::floor(v / fraction + 0.5);
    const double q = std::fabs(fraction);
    return sigma * q * std::floor(v / q);
}

// Not a number or an infinity, from arguments that are, is the error value.
double mround(double x, double fraction) noexcept { return finite_or_error(mround_value(x, fraction)); }

static double fract_to_dec_value(double x, double fraction) noexcept {
    if (fraction == 0.0) return x;
    const double v = std::fabs(x);
    const double whole = std::floor(v);
    return sign_of(x) * (whole + (v - whole) * 100.0 / fraction);
}

double fwd_vol(double t1, double vol1, double t2, double vol2) noexcept {
    if (t2 == t1) return vol2 == vol1 ? vol1 : ERROR_VALUE;
    const double variance = (vol2 * vol2 * t2 - vol1 * vol1 * t1) / (t2 - t1);
    if (variance < 0.0) return ERROR_VALUE;
    return finite_or_error(std::sqrt(variance));
}

// Not a number or an infinity, from arguments that are, is the error value.
double fract_to_dec(double x, double fraction) noexcept { return finite_or_error(fract_to_dec_value(x, fraction)); }

double imply_divrate(double rate, double years, double cash, double future) noexcept {
    if (!(future > 0.0 && cash > 0.0 && years > 0.0)) return ERROR_VALUE;
    return finite_or_error(rate - std::log(future / cash) / years);
}

double imply_future(double rate, double years, double cash, double div_yield) noexcept {
    return finite_or_error(cash * std::exp((rate - div_yield) * years));
}

double imply_cash(double rate, double years, double future, double div_yield) noexcept {
    const double growth = std::exp((rate - div_yield) * years);
    if (growth == 0.0) return ERROR_VALUE;
    return finite_or_error(future / growth);
}

}  // namespace kedo::frame
