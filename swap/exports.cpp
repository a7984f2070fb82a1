// Worksheet functions of the swap add-in for dates, business days, day counts
// and accrued interest, and its copies of the shared utilities. Each reads its
// arguments, calls the internal routine and returns; no exception leaves this
// file.
#include <cmath>
#include <cstdint>

#include "frame/num_array.h"
#include "frame/rate_utils.h"
#include "frame/utility_exports.h"
#include "swap/calendar.h"
#include "swap/day_count.h"
#include "swap/swap_state.h"

using kedo::NumArray;
namespace sw = kedo::swap;
namespace fr = kedo::frame;

KEDO_EXPORT_GETVERSION(QWR)

namespace {

double serial_or_zero(const sw::CalendarDate& d) { return d.is_null() ? 0.0 : sw::date_to_serial(d); }

}  // namespace

extern "C" {

// --- calendar -------------------------------------------------------------------

KEDO_API int16_t QWR_ISHOLIDAY(double date, int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                               const NumArray* hols3) {
    return static_cast<int16_t>(sw::is_holiday(sw::serial_to_date(date), holiday_rule, hols1, hols2, hols3));
}

// Years below 200 count from 1900 (98 is 1998, 100 is 2000).
KEDO_API double QWR_ADJUSTDATE(int16_t year, int16_t month, int16_t day, int16_t business_day_rule,
                               int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                               const NumArray* hols3) {
    // A month outside 1..12 adjusts to no date.
    sw::CalendarDate d{day, month, year < 200 ? 1900 + year : year, 0.0};
    sw::adjust_date(d, business_day_rule, holiday_rule, hols1, hols2, hols3);
    return serial_or_zero(d);
}

// A Business Day Rule of 0 jumps business days; any other value calendar days.
KEDO_API double QWR_JUMPDAYS(double start_date, int16_t days, int16_t business_day_rule, int16_t holiday_rule,
                             const NumArray* hols1, const NumArray* hols2, const NumArray* hols3) {
    const sw::CalendarDate start = sw::serial_to_date(start_date);
    if (start.is_null()) return 0.0;
    return serial_or_zero(sw::jump_days(start, days, business_day_rule, holiday_rule, hols1, hols2, hols3));
}

// A Business Day Rule of 0 counts business days; any other value calendar days.
KEDO_API int32_t QWR_DAYS_BETWEEN(double date_from, double date_to, int16_t business_day_rule, int16_t holiday_rule,
                                  const NumArray* hols1, const NumArray* hols2, const NumArray* hols3) {
    const sw::CalendarDate from = sw::serial_to_date(date_from);
    const sw::CalendarDate to = sw::serial_to_date(date_to);
    if (from.is_null() || to.is_null()) return 0;
    if (business_day_rule != 0) return static_cast<int32_t>(sw::days_between(from, to));
    try {
        return sw::business_days_between(from, to, holiday_rule, hols1, hols2, hols3);
    } catch (...) {
        return 0;
    }
}

KEDO_API double QWR_JUMPCPNS(double start_date, int16_t coupons, int16_t coupons_pa, int16_t business_day_rule,
                             int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                             const NumArray* hols3) {
    sw::CalendarDate result;
    if (!sw::jump_coupons(sw::serial_to_date(start_date), coupons, coupons_pa, business_day_rule, holiday_rule, hols1,
                          hols2, hols3, result))
        return 0.0;
    return serial_or_zero(result);
}

// Day-of-week index, 0 = Saturday; -1 for a value that is not a date.
KEDO_API int16_t QWR_DAY_OF_WEEK(double date) {
    const sw::CalendarDate d = sw::serial_to_date(date);
    return static_cast<int16_t>(d.is_null() ? -1 : sw::day_of_week(d));
}

KEDO_API const char* QWR_DAY_NAME(double date) {
    static constexpr const char* names[7] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fdy"};
    const sw::CalendarDate d = sw::serial_to_date(date);
    return d.is_null() ? " " : names[sw::day_of_week(d)];
}

KEDO_API double QWR_CONVERTDATE(double spot_date, const char* mat_description, int16_t holiday_rule,
                                const NumArray* hols1) {
    return serial_or_zero(sw::tenor_date(sw::serial_to_date(spot_date), mat_description, holiday_rule, hols1));
}

// Saturday and Sunday move to the following Monday by serial arithmetic
// alone; the time of day stays.
KEDO_API double QWR_WORK_DAY(double date) {
    const double k = std::fmod(std::trunc(date), 7.0);
    return k <= 1.0 ? date + 2.0 - k : date;
}

// --- day count and accrued interest ---------------------------------------------------

KEDO_API double QWR_DAYS_ACCRUED(double date_from, double date_to, int16_t accrued_type) {
    return sw::day_count(sw::serial_to_date(date_from), sw::serial_to_date(date_to), accrued_type);
}

KEDO_API double QWR_ACCRUED(double date_from, double date_to, int16_t accrued_type, double int_rate, double nominal,
                            int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa) {
    return sw::accrual(sw::serial_to_date(date_from), sw::serial_to_date(date_to), accrued_type, int_rate, nominal,
                       rounding_rule, withholding_tax, equal_coupon, cpa);
}

// --- shared utilities -------------------------------------------------------------------

// The text lives in the add-in's buffer and is overwritten by the next call.
KEDO_API const char* QWR_DISPLAY_NUMBER(double number, int16_t format) {
    auto& text = sw::swap_state().display_text;
    return fr::display_number(number, format, text, sizeof text);
}

KEDO_API double QWR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value, double mmkt_day_basis,
                             double mmkt_rate, double cont_day_basis) {
    return fr::swap_contcomp(days_to_spot, days_to_maturity, days_to_value, mmkt_day_basis, mmkt_rate, cont_day_basis);
}

}  // extern "C"
