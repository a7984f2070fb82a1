#include "convertible/convertible_arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "swap/exercise_schedule.h"
#include "swap/value_at_time.h"

namespace kedo::convertible {

namespace {

constexpr double days_per_year = 365.0;
constexpr double least_rate_vol = 1e-12;
constexpr double least_redemption = 1e-13;
constexpr double least_notice_days = 0.0001;
// A dividend a rounding error from a window's end counts as on it.
constexpr double date_tolerance_years = 1e-9;

double redemption_of(const ConvertibleArguments& a) { return a.redemption <= 0.0 ? least_redemption : a.redemption; }

bool flat_yield_argument(const NumArray* curve) { return !curve || (curve->rows <= 1 && curve->columns <= 1); }

// A copy of the live rows of a curve with `shift` added to every zero yield
// (column 2); the copy keeps the curve's columns.
bool shifted_curve(const NumArray* curve, double shift, OwnedArray& out) {
    const std::size_t rows = swap::live_rows(curve, swap::curve_columns);
    const std::size_t columns = curve->columns;
    if (!out.reset(rows, columns)) return false;
    std::memcpy(out.get()->values, curve->values, rows * columns * sizeof(double));
    if (columns > 2)
        for (std::size_t r = 0; r < rows; ++r) out.get()->values[r * columns + 2] += shift;
    return true;
}

// A copy of the share volatilities with `shift` added to every volatility:
// column 0 of a table of rows, every value of a single figure.
bool shifted_volatilities(const NumArray* vols, double shift, OwnedArray& out) {
    if (!out.copy_of(vols)) return false;
    NumArray* v = out.get();
    const bool table = v->rows >= 2 && v->columns >= 2;
    for (std::size_t i = 0; i < element_count(v); ++i)
        if (!table || i % v->columns == 0) v->values[i] += shift;
    return true;
}

}  // namespace

ConvertibleTerms::ConvertibleTerms(const ConvertibleArguments& a, const Bump& bump)
    : conversion(a.conversion, a.value_date, redemption_of(a)) {
    zero_[0] = 0.0;
    value_date = a.value_date;
    maturity_date = a.maturity;
    years = (a.maturity - a.value_date) / days_per_year;
    steps = std::max(1, std::abs(static_cast<int>(a.steps)));
    average = a.steps > 0;

    vol_today = (a.yield_vol <= 0.0 ? least_rate_vol : a.yield_vol) + bump.rate_vol;
    mean_reversion = a.mean_reversion;
    technique = a.technique;
    curve_kind = a.curve_kind;
    if (flat_yield_argument(a.curve)) {
        // A flat yield compounded CPA times a year becomes continuous.
        double y = is_empty(a.curve) ? 0.0 : a.curve->values[0];
        if (a.cpa > 0 && y > 0.0) y = a.cpa * std::log1p(y / a.cpa);
        flat_[0] = y + bump.zero_yield;
        curve = flat_.get();
    } else if (bump.zero_yield != 0.0) {
        curve = shifted_curve(a.curve, bump.zero_yield, bumped_curve_) ? bumped_curve_.get() : zero_.get();
        curve_kind = swap::curve_kind::zero_yields;
    } else {
        curve = a.curve;
    }
    bond = swap::TreeBond{
        a.cpa,          a.coupon ? a.coupon : zero_.get(), years, redemption_of(a), swap::bond_type::fixed_clean,
        a.credit_spread};
    accrued_type = a.accrued_type;

    fx = a.fx <= 0.0 ? 1.0 : a.fx;
    share_price = a.share_price * bump.share_factor / fx;
    share_vol = a.share_vol;
    if (bump.share_vol != 0.0 && a.share_vol)
        share_vol = shifted_volatilities(a.share_vol, bump.share_vol, bumped_vol_) ? bumped_vol_.get() : nullptr;
    fx_vol = a.fx_vol;
    fx_corr = a.fx_corr;
    bond_corr = a.bond_corr;
    div_yield = a.div_yield;
    notice_years = (a.call_notice <= 0.0 ? least_notice_days : a.call_notice) / days_per_year;

    // Rows need a price, a date and a class; their dates must ascend,
    // examined from the last row up (a date that is no number is out of
    // order too).
    const NumArray* cp = a.call_put;
    if (cp && cp->columns >= 3 && cp->rows > 0) {
        const std::size_t c = cp->columns;
        for (std::size_t r = cp->rows - 1; r > 0; --r)
            if (!(cp->values[(r - 1) * c + 1] <= cp->values[r * c + 1])) {
                status = TermsStatus::unordered_rows;
                return;
            }
        if (!std::isfinite(cp->values[1])) {
            status = TermsStatus::unordered_rows;
            return;
        }
        rows.reserve(cp->rows);
        for (std::size_t r = 0; r < cp->rows; ++r) {
            const double* v = cp->values + r * c;
            const double trigger = c >= 4 && v[3] > 0.0 ? v[3] : 0.0;
            rows.push_back(
                CallPutRow{v[0], (v[1] - a.value_date) / days_per_year, swap::schedule_class(v[2]), trigger});
        }
    }

    if (element_count(a.pv_divs) != element_count(a.div_dates)) {
        status = TermsStatus::unpaired_dividends;
        return;
    }
    const std::size_t n = element_count(a.pv_divs);
    dividends.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double pv = a.pv_divs->values[i];
        dividends.push_back(Dividend{a.div_dates->values[i], fx != 1.0 ? pv / fx : pv});
    }
}

double ConvertibleTerms::share_volatility(double t) const {
    const double v = swap::value_at_time(share_vol, t);
    const double radicand = v * v + fx_vol * fx_vol - 2.0 * fx_corr * v * fx_vol;
    return radicand > 0.0 ? std::sqrt(radicand) : v;
}

double ConvertibleTerms::dividends_between(double from, double to) const {
    double sum = 0.0;
    for (const Dividend& d : dividends) {
        const double t = (d.date - value_date) / days_per_year;
        if (t > from + date_tolerance_years && t <= to + date_tolerance_years) sum += d.amount;
    }
    return sum;
}

}  // namespace kedo::convertible
