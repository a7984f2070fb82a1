/*
 * Converts between serials, calendar dates and running day numbers, and moves dates past closed
 * weekdays and listed holidays. Day arithmetic goes through day_number and its inverse
 * date_from_day_number, while serials need a separate offset on each side of 1 March 1900.
 * is_holiday decides whether a day is open and walk steps until it finds one; the rules in
 * adjust_date and the jumps are built on that pair, and tenor_date turns a text into a call of
 * jump_coupons. A failed step yields a null date, which later steps pass on, so a chain of moves
 * can be tested once at its end.
 */
#include "swap/calendar.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kedo::swap {

namespace {

// Day number of 1 March 1900. From that day on, serial = day number - 2415019;
// before it the serials run one lower, because the numbering keeps a
// 29 February 1900 (serial 60) that the calendar does not have.
constexpr DayNumber march_1900 = 2415080;
constexpr DayNumber serial_offset = 2415019;

// Whole serial of a day number.
int64_t serial_of_day(DayNumber n) { return n >= march_1900 ? n - serial_offset : n - serial_offset - 1; }

bool is_feb29_1900(const CalendarDate& d) { return d.year == 1900 && d.month == 2 && d.day == 29; }

// Whole serial of a (non-null) date.
int64_t whole_serial(const CalendarDate& d) {
    // day_number gives 29 February 1900 the same number as 1 March 1900, so without this case it
    // would come out as serial 61.
    if (is_feb29_1900(d)) return 60;
    return serial_of_day(day_number(d));
}

// Entries are cut to whole days, so a time of day in the list does not matter; `serial` must
// already be whole.
bool in_list(double serial, const NumArray* list) {
    const std::size_t n = element_count(list);
    for (std::size_t i = n; i-- > 0;)
        if (std::trunc(list->values[i]) == serial) return true;
    return false;
}

// The walking rules (0, 1, 2, 5, 7, 8): clamp or set the day, then step over
// holidays, at most 1000 steps.
void walk(CalendarDate& d, BusinessDayRule rule, HolidayRule holiday_rule, const NumArray* hols1, const NumArray* hols2,
          const NumArray* hols3) {
    if (d.is_null()) return;
    const int length = month_length(d.year, d.month);
    if (length == 0) {
        d = null_date;
        return;
    }
    // The clamp must come before any day arithmetic: day_number would carry 31 April over into 1
    // May.
    if (d.day > length || rule == bdr::last_business_day) d.day = length;
    if (rule == bdr::first_business_day) d.day = 1;
    bool backward = rule == bdr::preceding || rule == bdr::last_business_day;
    // These two rules go forward until a closed day is also the last of its month, then go back
    // for good. With Saturday and Sunday closed, Saturday 30 May 2026 steps to Sunday the 31st,
    // turns, and ends on Friday the 29th.
    const bool turns_at_month_end = rule == bdr::modified_following || rule == bdr::end_of_month_roll;
    int steps = 0;
    while (is_holiday(d, holiday_rule, hols1, hols2, hols3)) {
        // If all seven weekdays are closed there is no open day to find, so the cap ends the walk
        // with a null date.
        if (steps > 1000) {
            d = null_date;
            return;
        }
        if (turns_at_month_end && d.day == month_length(d.year, d.month)) backward = true;
        // add_days clears the fraction, so a date that moves loses its time of day and one that is
        // already open keeps it.
        d = add_days(d, backward ? -1 : 1);
        if (d.is_null()) return;
        ++steps;
    }
}

// The first of the month moved onto the third Wednesday.
void to_third_wednesday(CalendarDate& d) {
    d.day = 1;
    const int w = day_of_week(d);
    // Wednesday is weekday 4. A month starting on Wednesday adds 14 and lands on the 15th; one
    // starting on Thursday (5) has its first Wednesday on the 7th, so it adds 20 and lands on the
    // 21st.
    d = add_days(d, w < 5 ? 18 - w : 25 - w);
}

}  // namespace

// --- serial numbers and day numbers ------------------------------------------

CalendarDate serial_to_date(double serial) {
    // The test is written as a negation so that NaN is refused too, before the cast to an integer.
    if (!(serial >= 1.0 && serial < static_cast<double>(max_serial) + 1.0)) return null_date;
    const double whole = std::trunc(serial);
    const int64_t n = static_cast<int64_t>(whole);
    CalendarDate d;
    if (n <= 31) {
        d = CalendarDate{static_cast<int32_t>(n), 1, 1900, 0.0};
    } else if (n <= 60) {
        // Serial 60 becomes 29 February 1900 here, a date that date_from_day_number cannot
        // produce; serial 61 takes the next branch and gives 1 March.
        d = CalendarDate{static_cast<int32_t>(n - 31), 2, 1900, 0.0};
    } else {
        d = date_from_day_number(n + serial_offset);
    }
    d.fraction = serial - whole;
    return d;
}

double date_to_serial(const CalendarDate& date) {
    if (date.is_null() || date.month < 1 || date.month > 12) return 0.0;
    return static_cast<double>(whole_serial(date)) + date.fraction;
}

// Counts years from March, with January and February belonging to the year before, so that a leap
// day falls at the end of the counted year. For 1 March 1900 the terms are 0 + 1 + 693960 + 0 +
// 1721119 = 2415080. The day is not checked against the month.
DayNumber day_number(const CalendarDate& date) {
    const int64_t k = date.month < 3 ? 1 : 0;
    const int64_t y = static_cast<int64_t>(date.year) - k;
    const int64_t m = date.month;
    return (1836 * k + 153 * m - 457) / 5 + date.day + ((y / 100) * 146097) / 4 + ((y % 100) * 1461) / 4 + 1721119;
}

// Undoes day_number by splitting off centuries (b), then years (c), then months counted from March
// (d, 0 to 11). For 2415080, b = 19, c = 0 and d = 0, which gives 1 March 1900. Values of d above
// 9 are January and February of the following year.
CalendarDate date_from_day_number(DayNumber n) {
    const int64_t b = (4 * n - 6884477) / 146097;
    int64_t a = ((4 * n - 146097 * b - 6884477) / 4) * 4;
    const int64_t c = (a + 3) / 1461;
    a = ((a - 1461 * c + 7) / 4) * 5;
    const int64_t d = (a - 3) / 153;
    const int64_t year = 100 * b + c + (d > 9 ? 1 : 0);
    // Checked in 64 bits, because the year would no longer fit its field after the cast.
    if (year < INT32_MIN || year > INT32_MAX) return null_date;
    CalendarDate out;
    out.year = static_cast<int32_t>(year);
    out.month = static_cast<int32_t>(d > 9 ? d - 9 : d + 3);
    out.day = static_cast<int32_t>(((a - 3) % 153 + 5) / 5);
    out.fraction = 0.0;
    return out;
}

// Going through a date gives 0 for a day number whose year is out of range. Serial 60 cannot come
// out, as no day number maps to it.
double serial_of_day_number(DayNumber n) { return date_to_serial(date_from_day_number(n)); }

// The result has no fraction, even for n = 0, and an overlong day is carried into the next month.
CalendarDate add_days(const CalendarDate& date, int64_t n) {
    if (date.is_null()) return null_date;
    return date_from_day_number(day_number(date) + n);
}

int64_t days_between(const CalendarDate& a, const CalendarDate& b) { return day_number(b) - day_number(a); }

// The numbering starts at Saturday = 0 and Sunday = 1 and ends at Friday = 6. 1 March 1900, a
// Thursday, gives 2415075 mod 7 = 5. The bits of a holiday rule use the same order.
int day_of_week(const CalendarDate& date) {
    // (JDN - 5) mod 7, kept in 0..6 for day numbers before the epoch too.
    const int64_t r = (day_number(date) - 5) % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

bool is_leap_year(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// A month outside 1 to 12 has length 0, which walk and adjust_date take as the sign of an invalid
// date. February 1900 has 28 days here, although serial 60 exists.
int month_length(int64_t year, int32_t month) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// --- holidays and business-day rules -----------------------------------------

int is_holiday(const CalendarDate& date, HolidayRule holiday_rule, const NumArray* hols1, const NumArray* hols2,
               const NumArray* hols3) {
    // A null date counts as closed, so loops that look for an open day must test for null
    // themselves.
    if (date.is_null()) return 1;
    const unsigned mask = static_cast<uint16_t>(holiday_rule);
    // Bit w closes weekday w, so a mask of 3 closes Saturday and Sunday.
    if ((mask >> day_of_week(date)) & 1u) return 1;
    const double serial = static_cast<double>(whole_serial(date));
    return in_list(serial, hols1) || in_list(serial, hols2) || in_list(serial, hols3) ? 1 : 0;
}

// Applies one rule in place. A null date stays null, and an invalid month or an unknown rule makes
// it null. Every other rule clamps or sets the day first, which lets jump_coupons pass in a day
// beyond the month's end.
void adjust_date(CalendarDate& date, BusinessDayRule rule, HolidayRule holiday_rule, const NumArray* hols1,
                 const NumArray* hols2, const NumArray* hols3) {
    if (date.is_null()) return;
    const int length = month_length(date.year, date.month);
    if (length == 0) {
        date = null_date;
        return;
    }
    switch (rule) {
        case bdr::following:
        case bdr::modified_following:
        case bdr::preceding:
        case bdr::last_business_day:
        case bdr::first_business_day:
        case bdr::end_of_month_roll:
            walk(date, rule, holiday_rule, hols1, hols2, hols3);
            return;
        case bdr::unadjusted:
            if (date.day > length) date.day = length;
            return;
        case bdr::month_end:
            date.day = length;
            return;
        case bdr::month_start:
            date.day = 1;
            return;
        case bdr::third_wednesday:
        case bdr::third_wednesday_plus_two:
        case bdr::third_wednesday_minus_two:
            to_third_wednesday(date);
            walk(date, bdr::following, holiday_rule, hols1, hols2, hols3);
            if (rule == bdr::third_wednesday_plus_two) {
                // Each pass moves one calendar day and then on to an open day, so this counts two
                // business days, not two calendar days.
                for (int i = 0; i < 2; ++i) {
                    date = add_days(date, 1);
                    walk(date, bdr::following, holiday_rule, hols1, hols2, hols3);
                }
            } else if (rule == bdr::third_wednesday_minus_two) {
                for (int i = 0; i < 2; ++i) {
                    date = add_days(date, -1);
                    walk(date, bdr::preceding, holiday_rule, hols1, hols2, hols3);
                }
            }
            return;
        case bdr::second_friday:
            date.day = 1;
            // Friday is weekday 6. A month starting on Friday adds 7 and gives the 8th; one
            // starting on Saturday (0) adds 13 and gives the 14th.
            date = add_days(date, 13 - day_of_week(date));
            walk(date, bdr::preceding, holiday_rule, hols1, hols2, hols3);
            return;
        default:
            date = null_date;
            return;
    }
}

// --- jumps --------------------------------------------------------------------

CalendarDate jump_days(const CalendarDate& start, int32_t n, int32_t calendar_flag, HolidayRule holiday_rule,
                       const NumArray* hols1, const NumArray* hols2, const NumArray* hols3) {
    CalendarDate d = start;
    if (d.is_null()) return d;
    // A non-zero flag counts plain calendar days and ignores holidays, even if the result falls on
    // one.
    if (calendar_flag != 0) {
        if (n != 0) d = add_days(d, n);
        return d;
    }
    if (n == 0) {
        walk(d, bdr::following, holiday_rule, hols1, hols2, hols3);
        return d;
    }
    // Widened before the sign change, since the negative of INT32_MIN does not fit in 32 bits.
    const int64_t steps = n > 0 ? static_cast<int64_t>(n) : -static_cast<int64_t>(n);
    const int64_t step = n > 0 ? 1 : -1;
    const BusinessDayRule rule = n > 0 ? bdr::following : bdr::preceding;
    for (int64_t i = 0; i < steps && !d.is_null(); ++i) {
        d = add_days(d, step);
        // Walking after each single step makes every step one business day. With weekends closed,
        // one step from Friday passes Saturday and Sunday and ends on Monday; a start on Saturday
        // also ends on Monday.
        walk(d, rule, holiday_rule, hols1, hols2, hols3);
    }
    return d;
}

// Moves `start` by n coupon periods and then applies the rule. False is returned only for a null
// start; other failures return true with a null result, so the result has to be tested as well.
// With n = 0 the start comes back unadjusted.
bool jump_coupons(const CalendarDate& start, int32_t n, int32_t coupons_per_annum, BusinessDayRule rule,
                  HolidayRule holiday_rule, const NumArray* hols1, const NumArray* hols2, const NumArray* hols3,
                  CalendarDate& result) {
    if (start.is_null()) {
        result = null_date;
        return false;
    }
    result = start;
    if (n == 0) return true;
    const int32_t cpa = coupons_per_annum;
    if (cpa == 0) {
        // With no coupons only the year is replaced, and neither the rule nor the holidays are
        // applied.
        result.year = n > 0 ? 2070 : 1900;
        return true;
    }
    if (cpa <= 12) {
        // Whole months; the day stays and may run past the new month's end.
        const int64_t m = static_cast<int64_t>(result.month) + static_cast<int64_t>(n) * (12 / cpa);
        // The remainder takes the sign of m, so r <= 0 means borrowing a year. November plus 3
        // months is m = 14, February of the next year; January minus 3 is m = -2, October of the
        // year before; m = 12 stays December of the same year.
        const int64_t r = m % 12;
        const int64_t year = static_cast<int64_t>(result.year) + m / 12 - (r <= 0 ? 1 : 0);
        if (year < INT32_MIN || year > INT32_MAX) {
            result = null_date;
            return true;
        }
        result.month = static_cast<int32_t>(r <= 0 ? r + 12 : r);
        result.year = static_cast<int32_t>(year);
    } else if (cpa < 240) {
        // The period is a whole number of days: 52 a year gives 365 / 52 = 7.
        result = add_days(result, static_cast<int64_t>(n) * (365 / cpa));
    } else {
        // From 240 up to 359 a year the periods are business days; from 360 they are calendar
        // days, and only the final date is adjusted.
        result = jump_days(result, n, cpa < 360 ? 0 : 1, holiday_rule, hols1, hols2, hols3);
    }
    adjust_date(result, rule, holiday_rule, hols1, hols2, hols3);
    return true;
}

int32_t business_days_between(const CalendarDate& from, const CalendarDate& to, HolidayRule holiday_rule,
                              const NumArray* hols1, const NumArray* hols2, const NumArray* hols3) {
    if (from.is_null() || to.is_null()) return 0;
    const DayNumber a = day_number(from);
    const DayNumber b = day_number(to);
    if (a == b) return 0;
    // Stepping from `from` towards `to` counts one for the first step and one
    // more for each business day met strictly between the two; the count is
    // formed directly, so long spans cost no more than short ones.
    const DayNumber lo = std::min(a, b);
    const DayNumber hi = std::max(a, b);
    const int64_t days = hi - lo - 1;
    const unsigned mask = static_cast<uint16_t>(holiday_rule) & 0x7Fu;
    auto weekday_open = [&](DayNumber n) {
        const int64_t r = (n - 5) % 7;
        return ((mask >> (r < 0 ? r + 7 : r)) & 1u) == 0;
    };
    int64_t open_per_week = 0;
    for (int i = 0; i < 7; ++i) open_per_week += ((mask >> i) & 1u) == 0 ? 1 : 0;
    // Any seven days in a row hold each weekday once, so whole weeks are multiplied out and the
    // loop below tests at most six days. For two Fridays 14 days apart with weekends closed, 13
    // days lie between: 5 + 4 = 9, and the count is 10.
    int64_t business = (days / 7) * open_per_week;
    for (DayNumber n = lo + 1 + (days / 7) * 7; n < hi; ++n) business += weekday_open(n) ? 1 : 0;

    // Listed holidays on open weekdays strictly between, each day once.
    if (days > 0 && open_per_week > 0) {
        const double first_serial = static_cast<double>(serial_of_day(lo + 1));
        const double last_serial = static_cast<double>(serial_of_day(hi - 1));
        std::vector<DayNumber> listed;
        for (const NumArray* list : {hols1, hols2, hols3}) {
            const std::size_t count = element_count(list);
            for (std::size_t i = 0; i < count; ++i) {
                const double s = std::trunc(list->values[i]);
                // The range test also drops NaN and keeps the cast below within bounds. Serial 60
                // is skipped because it has no day number of its own.
                if (!(s >= first_serial && s <= last_serial) || s == 60.0) continue;
                const int64_t whole = static_cast<int64_t>(s);
                const DayNumber n = whole >= 61 ? whole + serial_offset : whole + serial_offset + 1;
                // A listed holiday on a closed weekday was never counted, so taking it off would
                // subtract it twice.
                if (n > lo && n < hi && weekday_open(n)) listed.push_back(n);
            }
        }
        std::sort(listed.begin(), listed.end());
        // A day may be in more than one list, so only the distinct days are taken off.
        business -= std::unique(listed.begin(), listed.end()) - listed.begin();
    }

    const int64_t count = 1 + business;
    // The two directions have different caps: 10000 going forward, INT32_MAX going back, where the
    // result is negative.
    if (b > a) return static_cast<int32_t>(std::min<int64_t>(count, 10000));
    return static_cast<int32_t>(-std::min<int64_t>(count, INT32_MAX));
}

// --- tenor texts ----------------------------------------------------------------

CalendarDate tenor_date(const CalendarDate& spot, const char* text, HolidayRule holiday_rule, const NumArray* hols1) {
    // Reads a leading number and takes the unit from the last character; characters between them
    // are ignored. A text without a leading number counts as 0, which returns spot unchanged for
    // the units D, W, M and Y.
    if (text == nullptr) return null_date;
    const std::size_t length = std::strlen(text);
    if (length < 2) return null_date;
    long value = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, a large number would not survive the cast to 32 bits, so it is held
    // at the limits.
    value = std::clamp<long>(value, INT32_MIN, INT32_MAX);
    int32_t n = static_cast<int32_t>(value);
    int32_t cpa = 0;
    BusinessDayRule rule = bdr::following;
    switch (text[length - 1]) {
        case 'D':
        case 'd':
            // 365 selects calendar days in jump_coupons, so weekends count towards the tenor and
            // only the end date rolls forward.
            cpa = 365;
            break;
        case 'W':
        case 'w':
            cpa = 52;
            break;
        case 'M':
        case 'm':
            cpa = 12;
            rule = bdr::modified_following;
            break;
        case 'Y':
        case 'y':
            cpa = 1;
            rule = bdr::modified_following;
            break;
        case 'N':
        case 'n':
            // Overnight and tom-next: one day, following.
            if (length != 2 || std::strchr("OoTt", text[0]) == nullptr) return null_date;
            n = 1;
            cpa = 365;
            break;
        default:
            return null_date;
    }
    CalendarDate maturity;
    // False here means a null spot; a jump that fails later leaves `maturity` null, so both cases
    // return a null date.
    if (!jump_coupons(spot, n, cpa, rule, holiday_rule, hols1, nullptr, nullptr, maturity)) return null_date;
    return maturity;
}

}  // namespace kedo::swap
