#include "swap/day_count.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kedo::swap {

namespace {

// Differences are formed in 64 bits and pinned here, so an extreme span gives INT32_MIN or
// INT32_MAX instead of wrapping.
int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// 360 (y2 - y1) + 30 (m2 - m1) + (d2 - d1), after the basis' day changes.
int64_t thirty(int64_t d1, int64_t m1, int64_t y1, int64_t d2, int64_t m2, int64_t y2) {
    return 360 * (y2 - y1) + 30 * (m2 - m1) + (d2 - d1);
}

// A 31st counts as a 30th on either end: 31 January to 31 March of one year is 30 x 2 + (30 - 30)
// = 60 days.
int64_t thirty_e(const CalendarDate& a, const CalendarDate& b) {
    return thirty(a.day == 31 ? 30 : a.day, a.month, a.year, b.day == 31 ? 30 : b.day, b.month, b.year);
}

// Gregorian leap years from year 1 to y (truncating, as the year offsets of
// day counts are positive in practice).
int64_t leap_years_to(int64_t y) { return y / 4 - y / 100 + y / 400; }

int days_in_year(int64_t year) { return is_leap_year(year) ? 366 : 365; }

bool before(const CalendarDate& a, const CalendarDate& b) { return day_number(a) < day_number(b); }
bool after(const CalendarDate& a, const CalendarDate& b) { return day_number(a) > day_number(b); }

// Actual/actual by calendar years: each year's days over that year's length.
double calendar_year_fraction(CalendarDate from, CalendarDate to, AccruedType type, double rate) {
    if (from.year == to.year) return static_cast<double>(day_count(from, to, type)) / days_in_year(from.year) * rate;
    double sign = 1.0;
    if (to.year < from.year) {
        std::swap(from, to);
        sign = -1.0;
    }
    // Slices meet on 31 December, so no day is lost or counted twice. 1 July 2023 to 1 July 2024
    // gives 183 / 365 + 183 / 366 of the rate.
    const CalendarDate first_end{31, 12, from.year, 0.0};
    double sum = static_cast<double>(day_count(from, first_end, type)) / days_in_year(from.year) * rate;
    for (int64_t y = static_cast<int64_t>(from.year) + 1; y < to.year; ++y) {
        const CalendarDate start{31, 12, static_cast<int32_t>(y - 1), 0.0};
        const CalendarDate end{31, 12, static_cast<int32_t>(y), 0.0};
        sum += static_cast<double>(day_count(start, end, type)) / days_in_year(y) * rate;
    }
    const CalendarDate last_start{31, 12, to.year - 1, 0.0};
    sum += static_cast<double>(day_count(last_start, to, type)) / days_in_year(to.year) * rate;
    return sign * sum;
}

// The unadjusted coupon grid of a reference date: point k is the date k
// periods away, as jump_coupons gives it. At a business-day frequency a jump
// of k periods walks k business days, so the points walked are kept and each
// new point walks one day on from its neighbour: the same dates, in time
// linear in the points asked for rather than quadratic.
class CouponGrid {
public:
    CouponGrid(const CalendarDate& reference, int32_t cpa)
        : reference_(reference), cpa_(cpa), business_days_(cpa >= 240 && cpa < 360) {
        ahead_.push_back(reference);
        behind_.push_back(reference);
    }

    CalendarDate at(int32_t k) {
        CalendarDate g;
        if (!business_days_ || k == 0) {
            jump_coupons(reference_, k, cpa_, bdr::unadjusted, 0, nullptr, nullptr, nullptr, g);
            return g;
        }
        std::vector<CalendarDate>& walked = k > 0 ? ahead_ : behind_;
        const std::size_t n = static_cast<std::size_t>(k > 0 ? k : -static_cast<int64_t>(k));
        while (walked.size() <= n)
            walked.push_back(jump_days(walked.back(), k > 0 ? 1 : -1, 0, 0, nullptr, nullptr, nullptr));
        g = walked[n];
        adjust_date(g, bdr::unadjusted, 0, nullptr, nullptr, nullptr);
        return g;
    }

private:
    CalendarDate reference_;
    int32_t cpa_;
    bool business_days_;
    std::vector<CalendarDate> ahead_;   // jump_days(reference, k) for k = 0, 1, ...
    std::vector<CalendarDate> behind_;  // jump_days(reference, -k) for k = 0, 1, ...
};

// Actual/actual by coupon periods on the unadjusted grid of `reference` with
// `cpa` coupons a year: each overlapped period contributes its accrued days
// over (period days x cpa). 0 when the grid does not reach the dates within
// 999 periods, and 0 for a frequency of 0, whose grid has no periods.
double coupon_period_fraction(CalendarDate from, CalendarDate to, AccruedType type, double rate,
                              const CalendarDate& reference, int32_t cpa) {
    if (cpa == 0 || reference.is_null()) return 0.0;
    double sign = 1.0;
    if (day_count(from, to, type) < 0) {
        std::swap(from, to);
        sign = -1.0;
    }
    CouponGrid coupon_grid(reference, cpa);
    auto grid = [&](int32_t k) { return coupon_grid.at(k); };
    int32_t k = 0;
    CalendarDate c1 = reference;
    while (before(c1, to)) {
        if (++k >= 1000) return 0.0;
        c1 = grid(k);
    }
    --k;
    CalendarDate c2 = grid(k);
    double sum = 0.0;
    while (after(c1, from)) {
        if (before(c2, to)) {
            const int64_t period = days_between(c2, c1);
            if (period != 0) {
                const CalendarDate& start = after(c2, from) ? c2 : from;
                const CalendarDate& end = before(c1, to) ? c1 : to;
                sum += static_cast<double>(day_count(start, end, type)) / (static_cast<double>(period) * cpa) * rate;
            }
        }
        c1 = c2;
        if (--k < -999) return 0.0;
        c2 = grid(k);
    }
    return sign * sum;
}

}  // namespace

int32_t day_count(const CalendarDate& from, const CalendarDate& to, AccruedType type) {
    switch (type) {
        case accrued::thirty_e_360:
            return clamp32(thirty_e(from, to));
        case accrued::thirty_360: {
            const int64_t d1 = from.day == 31 ? 30 : from.day;
            // d1 is already changed here, so a start on the 30th or the 31st turns an end on the
            // 31st into a 30th. 15 January to 31 March keeps its 31st: 60 + 16 = 76 days.
            const int64_t d2 = to.day == 31 && d1 == 30 ? 30 : to.day;
            return clamp32(thirty(d1, from.month, from.year, d2, to.month, to.year));
        }
        case accrued::thirty_e_360_plus_one: {
            CalendarDate end = add_days(to, 1);
            // A 30th moved to a 31st goes on to the 1st, so 1 January to 30 January is counted to
            // 1 February, 30 days.
            if (end.day == 31) end = add_days(end, 1);
            return clamp32(thirty_e(from, end));
        }
        case accrued::actual_365_no_leap: {
            // Each 29 February from the start (inclusive) to the end
            // (exclusive) is left out; years are shifted so that January and
            // February belong to the year before.
            const int64_t y1 = from.month > 2 ? from.year : static_cast<int64_t>(from.year) - 1;
            const int64_t y2 = to.month > 2 ? to.year : static_cast<int64_t>(to.year) - 1;
            // 1 February to 1 March 2024 is 29 actual days; y1 is 2023 with 490 leap years and y2
            // is 2024 with 491, which leaves 28.
            return clamp32(days_between(from, to) - (leap_years_to(y2) - leap_years_to(y1)));
        }
        default:
            return clamp32(days_between(from, to));
    }
}

double round_decimals(double x, int decimals, bool truncate) {
    const double p = std::pow(10.0, decimals);
    double q = 0.0;
    // modf gives the fraction the sign of x, so negatives need their own test: -2.5 to 0 decimals
    // becomes -3, or -2 when truncated.
    const double phi = std::modf(p * x, &q);
    if (!truncate) {
        if (x >= 0.0 && phi >= 0.5) return (q + 1.0) / p;
        if (x < 0.0 && phi <= -0.5) return (q - 1.0) / p;
    }
    return q / p;
}

double accrual(const CalendarDate& from, const CalendarDate& to, AccruedType type, double rate, double nominal,
               int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa) {
    int32_t r = rounding_rule;
    const bool truncate = std::abs(r) >= 10000;
    // Takes the truncation flag out on the side of the sign. 10402 leaves 402: truncated, factor
    // code 2, amount code 4.
    if (truncate) r = r > 0 ? r - 10000 : r + 10000;
    const int32_t factor_decimals = r % 100;
    const int32_t amount_decimals = r / 100;

    double a = 0.0;
    if (equal_coupon == 1) {
        a = rate / (cpa == 0 ? 1 : cpa);
    } else {
        const double days = day_count(from, to, type);
        switch (type) {
            case accrued::thirty_e_360:
            case accrued::thirty_360:
            case accrued::actual_360:
            case accrued::thirty_e_360_plus_one:
                a = days * rate * (1.0 / 360.0);
                break;
            case accrued::actual_365:
            case accrued::actual_365_no_leap:
                a = days * rate * (1.0 / 365.0);
                break;
            case accrued::actual_actual:
            case accrued::actual_actual_rounded:
                a = equal_coupon >= 100
                        ? coupon_period_fraction(from, to, type, rate, serial_to_date(equal_coupon), cpa)
                        : calendar_year_fraction(from, to, type, rate);
                break;
            case accrued::actual_actual_calendar:
                a = calendar_year_fraction(from, to, type, rate);
                break;
            default:
                return 0.0;
        }
        if (type == accrued::actual_actual_rounded) a = round_decimals(a, 5, false);
    }
    a *= 1.0 - withholding_tax;
    // Type 5 is rounded before and after the tax, since the tax can bring back further decimals.
    if (type == accrued::actual_actual_rounded) a = round_decimals(a, 5, false);
    // Code 0 means no rounding, so 10 stands for zero digits. The 2 extra places make the code
    // count decimals of a percentage: code 2 keeps four places, as in 0.0512.
    if (factor_decimals != 0) a = round_decimals(a, factor_decimals == 10 ? 2 : factor_decimals + 2, truncate);
    double amount = a * nominal;
    if (amount_decimals != 0) amount = round_decimals(amount, amount_decimals == 10 ? 0 : amount_decimals, truncate);
    return amount;
}

}  // namespace kedo::swap
