// Worksheet functions of the swap add-in for dates, business days, day counts,
// accrued interest, coupon schedules and the older currency interface, and
// its copies of the shared utilities. Each reads its
// arguments, calls the internal routine and returns; no exception leaves this
// file.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/rate_utils.h"
#include "frame/utility_exports.h"
#include "swap/calendar.h"
#include "swap/compat.h"
#include "swap/day_count.h"
#include "swap/schedule.h"
#include "swap/swap_state.h"

using kedo::NumArray;
namespace sw = kedo::swap;
namespace fr = kedo::frame;

KEDO_EXPORT_GETVERSION(QWR)

namespace {

double serial_or_zero(const sw::CalendarDate& d) { return d.is_null() ? 0.0 : sw::date_to_serial(d); }

double serial_of_day(sw::DayNumber n) { return sw::date_to_serial(sw::date_from_day_number(n)); }

// The interface array of a registered reader: the error value when it is
// missing, 0 when it does not hold exactly 40 values.
template <class Read>
double read_interface(const NumArray* array, Read read) {
    const sw::InterfaceArray curve(array);
    if (curve.missing()) return kedo::ERROR_VALUE;
    if (!curve.exact()) return 0.0;
    return read(curve);
}

// The exported-only readers take any array of at least 40 values; a shorter
// one gives 0 rather than a read past its end.
template <class Read>
double read_interface_prefix(const NumArray* array, Read read) {
    const sw::InterfaceArray curve(array);
    if (curve.missing()) return kedo::ERROR_VALUE;
    if (!curve.complete()) return 0.0;
    return read(curve);
}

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

// --- schedules and cash flows ------------------------------------------------------

// One column of schedule dates; 0 rows when the schedule cannot be built.
KEDO_API NumArray* QWR_CREATEDATES(double value_date, double effective_date, double maturity_date,
                                   double first_coupon_date, int16_t coupon_cycle, int16_t coupons_pa,
                                   int16_t business_day_rule, int16_t holiday_rule, const NumArray* hols1,
                                   const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd) {
    try {
        sw::CashFlowSchedule schedule;
        if (!sw::build_schedule(schedule, sw::serial_to_date(value_date), sw::serial_to_date(effective_date),
                                sw::serial_to_date(maturity_date), sw::serial_to_date(first_coupon_date),
                                coupon_cycle, coupons_pa, business_day_rule, holiday_rule, hols1, hols2, hols3,
                                add_on_vd))
            return sw::finish_result(0, 1);
        auto& block = sw::swap_state().result_block;
        for (std::size_t i = 0; i < schedule.size(); ++i) block[i] = serial_of_day(schedule[i].date);
        return sw::finish_result(schedule.size(), 1);
    } catch (...) {
        return sw::finish_result(0, 1);
    }
}

// Rows of (date, amount) for a fixed leg: coupons, principal exchanges and a
// premium; 0 rows when a step fails or the leg has more than 2500 dates.
KEDO_API NumArray* QWR_CREATEALL(double val_date, double eff_date, double mat_date, double first_cpn_date,
                                 int16_t cpn_cycle, int16_t cps_pa, int16_t bus_day_rule, int16_t hol_rule,
                                 const NumArray* hols1, const NumArray* hols2, const NumArray* hols3,
                                 int16_t add_on_vd, int16_t accrued_type, double int_rate, double nominal,
                                 int16_t rounding_rule, double withholding_tax, int32_t equal_coupon,
                                 int16_t principal_exch, double premium_date, double premium) {
    constexpr std::size_t max_rows = sw::result_capacity / 2;
    try {
        const sw::CalendarDate value = sw::serial_to_date(val_date);
        const sw::CalendarDate effective = sw::serial_to_date(eff_date);
        const sw::CalendarDate maturity = sw::serial_to_date(mat_date);
        sw::CashFlowSchedule schedule;
        if (!sw::build_schedule(schedule, value, effective, maturity, sw::serial_to_date(first_cpn_date), cpn_cycle,
                                cps_pa, bus_day_rule, hol_rule, hols1, hols2, hols3, add_on_vd))
            return sw::finish_result(0, 2);
        sw::schedule_coupons(schedule, accrued_type, int_rate, nominal, rounding_rule, withholding_tax, equal_coupon,
                             cps_pa);
        if (!sw::add_exchanges(schedule, value, effective, maturity, principal_exch, nominal, add_on_vd))
            return sw::finish_result(0, 2);
        if (premium != 0.0 && !sw::add_exchanges(schedule, value, effective, sw::serial_to_date(premium_date),
                                                 sw::final_exchange, premium, add_on_vd))
            return sw::finish_result(0, 2);
        if (schedule.size() > max_rows) return sw::finish_result(0, 2);
        auto& block = sw::swap_state().result_block;
        for (std::size_t i = 0; i < schedule.size(); ++i) {
            block[2 * i] = serial_of_day(schedule[i].date);
            block[2 * i + 1] = schedule[i].amount;
        }
        return sw::finish_result(schedule.size(), 2);
    } catch (...) {
        return sw::finish_result(0, 2);
    }
}

// --- the older currency interface -------------------------------------------------------

KEDO_API double QWR_DISCF(double date, const NumArray* curve) {
    return read_interface(curve, [&](const sw::InterfaceArray& c) { return sw::interface_discount_factor(c, date); });
}

KEDO_API double QWR_ZERO(double date_from, double date_to, const NumArray* curve) {
    return read_interface(curve,
                          [&](const sw::InterfaceArray& c) { return sw::interface_forward_zero(c, date_from, date_to); });
}

KEDO_API double QWR_SWAP(double date_from, double date_to, const NumArray* curve) {
    return read_interface(curve,
                          [&](const sw::InterfaceArray& c) { return sw::interface_forward_swap(c, date_from, date_to); });
}

KEDO_API double QWR_FRA(double date_from, double date_to, const NumArray* curve) {
    return read_interface(curve,
                          [&](const sw::InterfaceArray& c) { return sw::interface_fra_rate(c, date_from, date_to); });
}

KEDO_API double QWR_VOL(double date, const NumArray* curve) {
    return read_interface(curve, [&](const sw::InterfaceArray& c) { return sw::interface_volatility(c, date); });
}

KEDO_API double QWR_FX(const NumArray* curve) {
    return read_interface(curve, [](const sw::InterfaceArray& c) { return c.fx_rate(); });
}

KEDO_API double QWR_DPA(const NumArray* curve) {
    return read_interface(curve, [](const sw::InterfaceArray& c) { return c.days_per_annum(); });
}

KEDO_API double QWR_DATESPOT(const NumArray* curve) {
    return read_interface(curve, [](const sw::InterfaceArray& c) { return c.spot(); });
}

KEDO_API double QWR_RATIO(double days_from_spot, const NumArray* curve) {
    return read_interface_prefix(curve, [&](const sw::InterfaceArray& c) { return c.weight(days_from_spot); });
}

KEDO_API double QWR_SZERO(double date, const NumArray* curve) {
    return read_interface_prefix(curve, [&](const sw::InterfaceArray& c) {
        const double z = sw::interface_date_valid(date) ? c.zero_rate(date) : 0.0;
        return std::isfinite(z) ? z : 0.0;
    });
}

KEDO_API double QWR_SSWAP(double date, const NumArray* curve) {
    return read_interface_prefix(curve, [&](const sw::InterfaceArray& c) {
        const double w = sw::interface_date_valid(date) ? c.swap_rate(date) : 0.0;
        return std::isfinite(w) ? w : 0.0;
    });
}

KEDO_API double QWR_ROUND(double number, int16_t decimals) { return sw::round_number(number, decimals, false); }

KEDO_API double QWR_ROUNDDOWN(double number, int16_t decimals) { return sw::round_number(number, decimals, true); }

}  // extern "C"
