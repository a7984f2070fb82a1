// Worksheet functions of the swap add-in for dates, business days, day counts,
// accrued interest, coupon schedules, zero curves and their queries, swap leg
// and FRA revaluation, caps, floors, collars and rate guarantees, the rate
// tree and its bond options, the older currency interface, and its copies of
// the shared utilities. Each reads its arguments, calls the internal routine and
// returns; no exception leaves this file.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kedo/kedoswap.h"

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/rate_utils.h"
#include "frame/utility_exports.h"
#include "swap/bond_option.h"
#include "swap/calendar.h"
#include "swap/cap_floor.h"
#include "swap/cash_curve.h"
#include "swap/compat.h"
#include "swap/currency_array.h"
#include "swap/curve_query.h"
#include "swap/day_count.h"
#include "swap/rate_guarantee.h"
#include "swap/rate_vol.h"
#include "swap/revaluation.h"
#include "swap/schedule.h"
#include "swap/swap_curve.h"
#include "swap/swap_state.h"

using kedo::NumArray;
namespace sw = kedo::swap;
namespace fr = kedo::frame;

// Turns flat worksheet arguments into calendar dates or grouped request structures, hands them to
// the swap routines and maps failure to a value a cell can show. Small guard templates at the top
// do the mapping: scalar curve queries fall back to 0, option valuations to the error value, and
// curve builders to a result with no rows. Array results are written into blocks held by the
// shared swap state, so a later call can overwrite an earlier result and a caller must read it
// first. Curves built under a storage key also leave an entry in that state, even when the build
// throws.
KEDO_EXPORT_GETVERSION(QWR)

namespace {

// Single place where a null date becomes 0, so the date functions that return a serial report
// failure the same way and date_to_serial is not handed a null date.
double serial_or_zero(const sw::CalendarDate& d) { return d.is_null() ? 0.0 : sw::date_to_serial(d); }

// The interface array of a registered reader: the error value when it is
// missing, 0 when it does not hold exactly 40 values.
template <class Read>
double read_interface(const NumArray* array, Read read) {
    // The order of the tests matters: a missing array is reported as the error value before its
    // length is looked at, and the callback runs once the length is known to fit. With 41 values
    // this reader gives 0, while read_interface_prefix still evaluates the query; with 39 both
    // give 0.
    const sw::InterfaceArray curve(array);
    if (curve.missing()) return kedo::ERROR_VALUE;
    if (!curve.exact()) return 0.0;
    // The callback's result passes through finite_or_error, so the individual queries need no
    // check of their own for infinities or NaN.
    return kedo::finite_or_error(read(curve));
}

// The exported-only readers take any array of at least 40 values; a shorter
// one gives 0 rather than a read past its end.
template <class Read>
double read_interface_prefix(const NumArray* array, Read read) {
    // Uses complete() where the stricter reader uses exact(), so cells beyond the 40th do not stop
    // the query. Choose between the two templates by whether a function must refuse a longer
    // range.
    const sw::InterfaceArray curve(array);
    if (curve.missing()) return kedo::ERROR_VALUE;
    if (!curve.complete()) return 0.0;
    return kedo::finite_or_error(read(curve));
}

// A query's value, 0 when anything throws.
template <class F>
double guarded_number(F&& f) noexcept {
    // The query runs inside the try, including the building of its terms when the lambda does
    // that, so a failure while preparing arguments also ends as 0. The function is noexcept, so an
    // exception that got past the handler would end the process instead of reaching the worksheet.
    try {
        return kedo::finite_or_error(f());
    } catch (...) {
        // A thrown failure gives 0, which a cell cannot tell apart from a query whose true answer
        // is 0. A non-finite result takes the other route, through finite_or_error.
        return 0.0;
    }
}

// A curve builder's result; the 0-row result of 3 columns when anything
// throws, with the empty array kept under `key`.
template <class F>
NumArray* guarded_curve(int32_t key, F&& f) noexcept {
    // The success path returns the builder's own array untouched. Storing a successful curve is
    // left to the builder, which is why callers pass the key both here and inside the lambda; the
    // two must be the same or a failure would clear a different entry.
    try {
        return f();
    } catch (...) {
        // The store itself may throw, and this function is noexcept, so the clean-up has a handler
        // of its own. If it fails, the caller still receives the result with no rows.
        try {
            // Replaces what an earlier successful build left under this key. Without it, a later
            // query by key could go on using the old curve although the rebuild failed.
            sw::swap_state().curves.store(key, nullptr);
        } catch (...) {
        }
        // Keeps the column count of a real curve with 0 rows, so a caller sees the same width on
        // success and failure.
        return sw::finish_result(0, sw::curve_columns);
    }
}

// The discount factors at the dates, in the interpolation add-in's result
// block; the empty array (0 rows, 0 columns) when the curve cannot be read.
NumArray* discount_factor_array(const NumArray* days, const NumArray* curve, int16_t technique, int16_t kind,
                                double spread) noexcept {
    // There are three ways to the empty result below: the dates cannot be copied, the lookup
    // returns null, or something throws. The first two simply fall out of the if blocks, so code
    // added after the handler would run for them too.
    try {
        // The dates are copied first: they may be the block the lookup writes.
        sw::DateArray dates;
        if (dates.copy_of(days)) {
            // Dates come from the local copy, which lives until the lookup has returned. The
            // spread is passed on unchanged; QWR_CALC_DF supplies 0.0 for it.
            NumArray* values = sw::curve_discount_factors(dates.get(), sw::CurveView(curve), technique, kind, spread);
            if (values) return kedo::finite_elements(values);
        }
    } catch (...) {
    }
    // The shape is set again on each failure rather than assumed, because the array belongs to the
    // shared state. It is separate from result_block, so an empty answer here leaves the figures
    // in that block alone.
    auto& empty = sw::swap_state().empty_result;
    empty.shape(0, 0);
    return empty.get();
}

// Groups the arguments by position: the four money market inputs, then swaps and blend, then the
// curve options with the holidays, then the shift. Neighbouring arguments share the type const
// NumArray*, so swapping two of them still compiles and would build the curve from the wrong
// instruments. Both swap curve exports go through here to keep that order in one place.
sw::SwapCurveRequest swap_curve_request(const NumArray* depos, const NumArray* ftrs, const NumArray* fras,
                                        const NumArray* bills, const NumArray* swap_entry, const NumArray* blend,
                                        int16_t technique, int16_t curve, int16_t hol_rule, const NumArray* hols,
                                        const NumArray* swap_shift) {
    return sw::SwapCurveRequest{{depos, ftrs, fras, bills}, swap_entry, blend, {technique, curve, hol_rule, hols},
                                swap_shift};
}

// A tree valuation's value; the error value when anything throws (a node
// store that cannot grow).
template <class F>
double guarded_tree(F&& f) noexcept {
    // Differs from guarded_number in its fallback: an option can truly be worth 0, so a failed
    // valuation has to show as an error and not as a price.
    try {
        return kedo::finite_or_error(f());
    } catch (...) {
        return kedo::ERROR_VALUE;
    }
}

// Shared by QWR_REVAL_IRG and QWR_CALC_IRG so that both describe the guarantee identically. The
// nominal is left out because the first takes it as a separate argument and the second has none.
// Fields are filled by position, so their order must follow the structure.
sw::GuaranteeTerms guarantee_terms(double days_from, double days_to, double day_basis, const NumArray* curve,
                                   int16_t technique, int16_t kind, double strike, int16_t option_class,
                                   int16_t fra_type, double years_to_exp, double volatility) {
    return sw::GuaranteeTerms{days_from, days_to,      day_basis, curve,        technique, kind,
                              strike,    option_class, fra_type,  years_to_exp, volatility};
}

// Shared by the exact swap rate, the exact annuity and the margin. The curve, technique and spread
// are not part of the terms; each caller passes them beside the structure. Several neighbouring
// fields are int16_t, so a changed order would compile without complaint.
sw::ExactSwapTerms exact_terms(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                               int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                               int16_t hol_rule, const NumArray* hols) {
    return sw::ExactSwapTerms{days_from,    days_to,      coupon_cycle, freq_pa, business_day_rule,
                              accrued_type, equal_coupon, hol_rule,     hols};
}

}  // namespace

extern "C" {

// --- calendar -------------------------------------------------------------------

KEDO_API int16_t QWR_ISHOLIDAY(double date, int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                               const NumArray* hols3) {
    // The rule and up to three holiday ranges are handed on together; the function adds no test of
    // its own for the date or the ranges.
    return static_cast<int16_t>(sw::is_holiday(sw::serial_to_date(date), holiday_rule, hols1, hols2, hols3));
}

// Years below 200 count from 1900 (98 is 1998, 100 is 2000).
KEDO_API double QWR_ADJUSTDATE(int16_t year, int16_t month, int16_t day, int16_t business_day_rule,
                               int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                               const NumArray* hols3) {
    // A month outside 1..12 adjusts to no date.
    sw::CalendarDate d{day, month, year < 200 ? 1900 + year : year, 0.0};
    // Adjusts d in place. Its fourth field starts at 0.0 because year, month and day arrive as
    // separate whole numbers with no time of day. If the adjustment leaves no date, serial_or_zero
    // turns that into 0.
    sw::adjust_date(d, business_day_rule, holiday_rule, hols1, hols2, hols3);
    return serial_or_zero(d);
}

// A Business Day Rule of 0 jumps business days; any other value calendar days.
KEDO_API double QWR_JUMPDAYS(double start_date, int16_t days, int16_t business_day_rule, int16_t holiday_rule,
                             const NumArray* hols1, const NumArray* hols2, const NumArray* hols3) {
    // A start that is not a date ends here with 0, before the jump count or the holiday ranges are
    // used.
    const sw::CalendarDate start = sw::serial_to_date(start_date);
    if (start.is_null()) return 0.0;
    return serial_or_zero(sw::jump_days(start, days, business_day_rule, holiday_rule, hols1, hols2, hols3));
}

// A Business Day Rule of 0 counts business days; any other value calendar days.
KEDO_API int32_t QWR_DAYS_BETWEEN(double date_from, double date_to, int16_t business_day_rule, int16_t holiday_rule,
                                  const NumArray* hols1, const NumArray* hols2, const NumArray* hols3) {
    const sw::CalendarDate from = sw::serial_to_date(date_from);
    const sw::CalendarDate to = sw::serial_to_date(date_to);
    // Returns 0 when either end is not a date, the same number as for two equal dates, so a caller
    // who must tell these apart has to check the dates first.
    if (from.is_null() || to.is_null()) return 0;
    // The calendar count needs no holiday information, so the rule and the three ranges are
    // ignored on this path. Only a rule of exactly 0 goes on to the business day count.
    if (business_day_rule != 0) return static_cast<int32_t>(sw::days_between(from, to));
    // The business day count can throw, and an exception must not cross the C interface, so it
    // becomes 0 like an unreadable date.
    try {
        return sw::business_days_between(from, to, holiday_rule, hols1, hols2, hols3);
    } catch (...) {
        return 0;
    }
}

KEDO_API double QWR_JUMPCPNS(double start_date, int16_t coupons, int16_t coupons_pa, int16_t business_day_rule,
                             int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                             const NumArray* hols3) {
    // Filled by jump_coupons and read only when that call reports success; a refusal returns 0
    // without looking at it.
    sw::CalendarDate result;
    if (!sw::jump_coupons(sw::serial_to_date(start_date), coupons, coupons_pa, business_day_rule, holiday_rule, hols1,
                          hols2, hols3, result))
        return 0.0;
    return serial_or_zero(result);
}

// Day-of-week index, 0 = Saturday; -1 for a value that is not a date.
KEDO_API int16_t QWR_DAY_OF_WEEK(double date) {
    // The null test comes before day_of_week, so -1 cannot be confused with a weekday: real dates
    // give 0 to 6.
    const sw::CalendarDate d = sw::serial_to_date(date);
    return static_cast<int16_t>(d.is_null() ? -1 : sw::day_of_week(d));
}

KEDO_API const char* QWR_DAY_NAME(double date) {
    // The order has to match the index from day_of_week, where 0 is Saturday: an index of 2 picks
    // Mon. The strings are constants, so the returned pointer stays valid, unlike the text from
    // QWR_DISPLAY_NUMBER.
    static constexpr const char* names[7] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fdy"};
    const sw::CalendarDate d = sw::serial_to_date(date);
    // A value that is not a date gives a single blank, decided before the table is indexed.
    return d.is_null() ? " " : names[sw::day_of_week(d)];
}

KEDO_API double QWR_CONVERTDATE(double spot_date, const char* mat_description, int16_t holiday_rule,
                                const NumArray* hols1) {
    // Three steps in one line: the serial becomes a date, the maturity description moves it from
    // spot, and the result goes back to a serial, or 0 when no date comes out.
    return serial_or_zero(sw::tenor_date(sw::serial_to_date(spot_date), mat_description, holiday_rule, hols1));
}

// Saturday and Sunday move to the following Monday by serial arithmetic
// alone; the time of day stays.
KEDO_API double QWR_WORK_DAY(double date) {
    // The whole part of the serial modulo 7 is 0 on a Saturday and 1 on a Sunday. For 44996.5 k is
    // 0, so 2 is added and the result is 44998.5, a Monday at the same time of day; for 44997 k is
    // 1 and 1 is added, giving 44998. A serial of 45000 has k = 4 and is returned unchanged.
    // Holidays play no part.
    const double k = std::fmod(std::trunc(date), 7.0);
    // A NaN fails the comparison, so the input itself goes to finite_or_error instead of being
    // shifted.
    return kedo::finite_or_error(k <= 1.0 ? date + 2.0 - k : date);
}

// --- day count and accrued interest ---------------------------------------------------

KEDO_API double QWR_DAYS_ACCRUED(double date_from, double date_to, int16_t accrued_type) {
    // The dates are converted and passed on without a null test here, so how an unreadable date
    // counts is decided by day_count.
    return sw::day_count(sw::serial_to_date(date_from), sw::serial_to_date(date_to), accrued_type);
}

KEDO_API double QWR_ACCRUED(double date_from, double date_to, int16_t accrued_type, double int_rate, double nominal,
                            int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa) {
    // Same date conversion and accrued type as QWR_DAYS_ACCRUED, with rate, nominal, rounding, tax
    // and coupon settings added. The amount is screened by finite_or_error because the rate and
    // nominal come straight from cells.
    return kedo::finite_or_error(sw::accrual(sw::serial_to_date(date_from), sw::serial_to_date(date_to), accrued_type,
                                             int_rate, nominal, rounding_rule, withholding_tax, equal_coupon, cpa));
}

// --- shared utilities -------------------------------------------------------------------

// The text lives in the add-in's buffer and is overwritten by the next call.
KEDO_API const char* QWR_DISPLAY_NUMBER(double number, int16_t format) {
    // Must stay a reference: with plain auto the buffer would decay to a pointer, and sizeof in
    // the next call would give the size of the pointer instead of the room for the text.
    auto& text = sw::swap_state().display_text;
    return fr::display_number(number, format, text, sizeof text);
}

KEDO_API double QWR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value, double mmkt_day_basis,
                             double mmkt_rate, double cont_day_basis) {
    return kedo::finite_or_error(
        fr::swap_contcomp(days_to_spot, days_to_maturity, days_to_value, mmkt_day_basis, mmkt_rate, cont_day_basis));
}

// --- schedules and cash flows ------------------------------------------------------

// One column of schedule dates; 0 rows when the schedule cannot be built.
KEDO_API NumArray* QWR_CREATEDATES(double value_date, double effective_date, double maturity_date,
                                   double first_coupon_date, int16_t coupon_cycle, int16_t coupons_pa,
                                   int16_t business_day_rule, int16_t holiday_rule, const NumArray* hols1,
                                   const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd) {
    // A refused schedule and a thrown exception end in the same shape, 0 rows by 1 column, so a
    // caller tests the row count alone.
    try {
        sw::CashFlowSchedule schedule;
        if (!sw::build_schedule(schedule, sw::serial_to_date(value_date), sw::serial_to_date(effective_date),
                                sw::serial_to_date(maturity_date), sw::serial_to_date(first_coupon_date),
                                coupon_cycle, coupons_pa, business_day_rule, holiday_rule, hols1, hols2, hols3,
                                add_on_vd))
            return sw::finish_result(0, 1);
        auto& block = sw::swap_state().result_block;
        // The schedule holds day numbers, not worksheet serials, so each date is converted as it
        // is written. Amounts are not used here; QWR_CREATEALL writes them as a second column.
        for (std::size_t i = 0; i < schedule.size(); ++i) block[i] = sw::serial_of_day_number(schedule[i].date);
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
    // The block is counted in single values and a row takes two of them, date and amount, so the
    // row limit is half the capacity.
    constexpr std::size_t max_rows = sw::result_capacity / 2;
    try {
        // These three dates are kept because they are used again for the exchanges after the
        // schedule is built; the first coupon date is needed once and is converted in the call.
        const sw::CalendarDate value = sw::serial_to_date(val_date);
        const sw::CalendarDate effective = sw::serial_to_date(eff_date);
        const sw::CalendarDate maturity = sw::serial_to_date(mat_date);
        sw::CashFlowSchedule schedule;
        if (!sw::build_schedule(schedule, value, effective, maturity, sw::serial_to_date(first_cpn_date), cpn_cycle,
                                cps_pa, bus_day_rule, hol_rule, hols1, hols2, hols3, add_on_vd))
            return sw::finish_result(0, 2);
        // Exchanges only add dates: a leg already past the limit is refused
        // before its coupons are worked out.
        if (schedule.size() > max_rows) return sw::finish_result(0, 2);
        // Coupons are worked out while the schedule still holds just the dates from
        // build_schedule. The exchanges below can add further dates, such as a premium date
        // between two coupons, which must not be taken for coupon periods.
        sw::schedule_coupons(schedule, accrued_type, int_rate, nominal, rounding_rule, withholding_tax, equal_coupon,
                             cps_pa);
        // Adds the principal amounts to the same schedule. A refusal drops the whole leg, so a
        // caller does not receive coupons with the principal silently left out.
        if (!sw::add_exchanges(schedule, value, effective, maturity, principal_exch, nominal, add_on_vd))
            return sw::finish_result(0, 2);
        // A premium is entered as a final exchange: its date stands in the place of the maturity
        // and its amount in the place of the nominal. With a premium of 0 the call is skipped, so
        // the premium date is not converted and may be left blank.
        if (premium != 0.0 && !sw::add_exchanges(schedule, value, effective, sw::serial_to_date(premium_date),
                                                 sw::final_exchange, premium, add_on_vd))
            return sw::finish_result(0, 2);
        // Repeated because the exchanges may have added dates since the first test. A leg of
        // exactly 2500 dates passes the first test; one added date makes 2501 rows, or 5002
        // values, and is refused here before the block is written.
        if (schedule.size() > max_rows) return sw::finish_result(0, 2);
        auto& block = sw::swap_state().result_block;
        for (std::size_t i = 0; i < schedule.size(); ++i) {
            // Rows lie one after another in the block: row 3 uses positions 6 for the date and 7
            // for the amount.
            block[2 * i] = sw::serial_of_day_number(schedule[i].date);
            block[2 * i + 1] = schedule[i].amount;
        }
        return sw::finish_result(schedule.size(), 2);
    } catch (...) {
        return sw::finish_result(0, 2);
    }
}

// --- the older currency interface -------------------------------------------------------

KEDO_API double QWR_DISCF(double date, const NumArray* curve) {
    // The lambda captures the date by reference, which is sound because read_interface calls it
    // before this function returns. The other queries of this group that take dates work the same
    // way.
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

// Needs no date: it reads one stored figure. It still goes through the strict reader, so a range
// of the wrong length gives 0 and not a value from a shifted position. QWR_DPA and QWR_DATESPOT do
// the same.
KEDO_API double QWR_FX(const NumArray* curve) {
    return read_interface(curve, [](const sw::InterfaceArray& c) { return c.fx_rate(); });
}

KEDO_API double QWR_DPA(const NumArray* curve) {
    return read_interface(curve, [](const sw::InterfaceArray& c) { return c.days_per_annum(); });
}

KEDO_API double QWR_DATESPOT(const NumArray* curve) {
    return read_interface(curve, [](const sw::InterfaceArray& c) { return c.spot(); });
}

// Takes a number of days from spot rather than a date, so there is no interface_date_valid test as
// in QWR_SZERO.
KEDO_API double QWR_RATIO(double days_from_spot, const NumArray* curve) {
    return read_interface_prefix(curve, [&](const sw::InterfaceArray& c) { return c.weight(days_from_spot); });
}

// Reads the array's own zero rate at one date, where QWR_ZERO works out a forward rate between two
// dates. An invalid date and a non-finite rate both become 0 inside the lambda, before the
// reader's own finite test, so the error value is left to mean a missing array.
KEDO_API double QWR_SZERO(double date, const NumArray* curve) {
    return read_interface_prefix(curve, [&](const sw::InterfaceArray& c) {
        const double z = sw::interface_date_valid(date) ? c.zero_rate(date) : 0.0;
        return std::isfinite(z) ? z : 0.0;
    });
}

// Follows the same rules as QWR_SZERO for the swap rate: the date is tested before the lookup, and
// a result that is not finite becomes 0.
KEDO_API double QWR_SSWAP(double date, const NumArray* curve) {
    return read_interface_prefix(curve, [&](const sw::InterfaceArray& c) {
        const double w = sw::interface_date_valid(date) ? c.swap_rate(date) : 0.0;
        return std::isfinite(w) ? w : 0.0;
    });
}

// Shares round_number with QWR_ROUNDDOWN; the last argument is the one difference, false here and
// true there, so a change to that routine affects both.
KEDO_API double QWR_ROUND(double number, int16_t decimals) {
    return kedo::finite_or_error(sw::round_number(number, decimals, false));
}

KEDO_API double QWR_ROUNDDOWN(double number, int16_t decimals) {
    return kedo::finite_or_error(sw::round_number(number, decimals, true));
}

// --- zero curves -----------------------------------------------------------------

KEDO_API NumArray* QWR_CREATE_ZERO(const NumArray* curve_points, double spot_date, double day_basis,
                                   double stub_deposit, int16_t rate_type, const NumArray* input_shift,
                                   int32_t storage) {
    // The storage key goes to the guard as well as to the builder: the builder gets it for its
    // curve, and the guard uses it to empty the entry when the build throws.
    return guarded_curve(storage, [&] {
        return sw::create_cash_curve(curve_points, spot_date, day_basis, stub_deposit, rate_type, input_shift,
                                     storage);
    });
}

KEDO_API NumArray* QWR_CALCZERO(const NumArray* curve_points, double spot_date, double day_basis,
                                double stub_deposit, int16_t rate_type) {
    // Same builder as QWR_CREATE_ZERO with no shift and key 0. A failure therefore clears the
    // entry under 0 and leaves curves kept under other keys as they were.
    return guarded_curve(
        0, [&] { return sw::create_cash_curve(curve_points, spot_date, day_basis, stub_deposit, rate_type, nullptr, 0); });
}

KEDO_API NumArray* QWR_CREATE_SWAPZERO(const NumArray* depos, const NumArray* ftrs, const NumArray* fras,
                                       const NumArray* bills, const NumArray* swap_entry, const NumArray* blend,
                                       int16_t technique, int16_t curve, int16_t hol_rule, const NumArray* hols,
                                       const NumArray* swap_shift, int32_t storage) {
    // The request is assembled inside the lambda, so the guard covers that step as well as the
    // build. The storage key is passed twice, as in QWR_CREATE_ZERO.
    return guarded_curve(storage, [&] {
        return sw::create_swap_curve(swap_curve_request(depos, ftrs, fras, bills, swap_entry, blend, technique, curve,
                                                        hol_rule, hols, swap_shift),
                                     storage);
    });
}

KEDO_API NumArray* QWR_CALC_FINALZERO(const NumArray* depos, const NumArray* ftrs, const NumArray* fras,
                                      const NumArray* bills, const NumArray* swap_entry, const NumArray* blend,
                                      int16_t technique, int16_t curve, int16_t hol_rule, const NumArray* hols) {
    // Uses the same request and builder as QWR_CREATE_SWAPZERO, with a null shift and key 0, so
    // both exports follow one calculation for the curve itself.
    return guarded_curve(0, [&] {
        return sw::create_swap_curve(swap_curve_request(depos, ftrs, fras, bills, swap_entry, blend, technique, curve,
                                                        hol_rule, hols, nullptr),
                                     0);
    });
}

KEDO_API NumArray* QWR_BLEND(const NumArray* depos, const NumArray* ftrs, const NumArray* fras, const NumArray* bills,
                             const NumArray* swaps, const NumArray* blend, int16_t technique, int16_t curve) {
    // Here the swaps are a fifth member of the instrument group, where the swap curve request
    // keeps its swap entry apart from the four others. Failure has the same empty result as the
    // curve builders, under key 0.
    return guarded_curve(0, [&] {
        return sw::blend_result(sw::BlendRequest{{depos, ftrs, fras, bills, swaps}, blend, technique, curve});
    });
}

// --- curve queries ---------------------------------------------------------------

KEDO_API NumArray* QWR_CALC_DF(const NumArray* day_array, const NumArray* currency_array, int16_t technique,
                               int16_t curve) {
    // The plain version is the spread version with a spread of 0.0, so the two cannot drift apart
    // in how they copy dates or report failure.
    return discount_factor_array(day_array, currency_array, technique, curve, 0.0);
}

KEDO_API NumArray* QWR_CALC_DF_SPREAD(const NumArray* day_array, const NumArray* currency_array, int16_t technique,
                                      int16_t curve, double spread) {
    return discount_factor_array(day_array, currency_array, technique, curve, spread);
}

// Generates one export per query code, so the argument order and the fallback to 0 are written
// once. The third argument is a day basis or a payment frequency depending on the query, which is
// why it carries both names and a single double type. The macro is undefined after its last use to
// keep the name from spreading.
#define KEDO_CURVE_RATE_EXPORT(NAME, QUERY)                                                                 \
    KEDO_API double NAME(double days_from, double days_to, double basis_or_frequency,                       \
                         const NumArray* currency_array, int16_t technique, int16_t curve) {                \
        return guarded_number([&] {                                                                         \
            return sw::curve_rate(days_from, days_to, basis_or_frequency, QUERY, currency_array, technique, \
                                  curve);                                                                   \
        });                                                                                                 \
    }

// The deposit export below uses the same query code as this one, so for equal arguments the two
// give the same rate; a change to that query alters both.
KEDO_CURVE_RATE_EXPORT(QWR_CALC_FRA, sw::query::fra)
KEDO_CURVE_RATE_EXPORT(QWR_CALC_DEPOSIT, sw::query::fra)
KEDO_CURVE_RATE_EXPORT(QWR_CALC_FTR, sw::query::futures)
KEDO_CURVE_RATE_EXPORT(QWR_CALC_ZERO, sw::query::zero)
KEDO_CURVE_RATE_EXPORT(QWR_CALC_SWAP, sw::query::swap)
KEDO_CURVE_RATE_EXPORT(QWR_CALC_SWAP_SL, sw::query::swap_short_last)
KEDO_CURVE_RATE_EXPORT(QWR_ANNUITY, sw::query::annuity)
KEDO_CURVE_RATE_EXPORT(QWR_ANNUITY_SL, sw::query::annuity_short_last)

#undef KEDO_CURVE_RATE_EXPORT

KEDO_API double QWR_SWAP_EXACT(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                               int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                               const NumArray* currency_array, int16_t technique, int16_t curve, int16_t hol_rule,
                               const NumArray* hols) {
    // Builds its terms with exact_terms, so coupon cycle, business day rule and holidays are taken
    // into account, where QWR_CALC_SWAP takes just the two day counts and one basis or frequency.
    return guarded_number([&] {
        return sw::exact_swap_rate(exact_terms(days_from, days_to, coupon_cycle, freq_pa, business_day_rule,
                                               accrued_type, equal_coupon, hol_rule, hols),
                                   currency_array, technique, curve);
    });
}

KEDO_API double QWR_ANNUITY_EXACT(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                                  int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                                  const NumArray* currency_array, int16_t technique, int16_t curve, int16_t hol_rule,
                                  const NumArray* hols, double spread) {
    // Uses the same terms as QWR_SWAP_EXACT but also takes a spread, which travels beside the
    // terms rather than inside them.
    return guarded_number([&] {
        return sw::exact_annuity(exact_terms(days_from, days_to, coupon_cycle, freq_pa, business_day_rule,
                                             accrued_type, equal_coupon, hol_rule, hols),
                                 currency_array, technique, curve, spread);
    });
}

// --- revaluation --------------------------------------------------------------------

KEDO_API double QWR_CALC_MARGIN(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                                int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                                const NumArray* currency_array, int16_t technique, int16_t curve, int16_t hol_rule,
                                const NumArray* hols, double spread, double fwd_reval) {
    // Takes the terms and spread of QWR_ANNUITY_EXACT plus a forward revaluation figure. The two
    // doubles at the end of the call follow one another, so their order needs care.
    return guarded_number([&] {
        return sw::calc_margin(exact_terms(days_from, days_to, coupon_cycle, freq_pa, business_day_rule, accrued_type,
                                           equal_coupon, hol_rule, hols),
                               currency_array, technique, curve, spread, fwd_reval);
    });
}

KEDO_API double QWR_REVAL_SWAP_LEG(double value_date, double eff_date, double mat_date, double first_cpn_date,
                                   int16_t cpn_cycle, int16_t cpa, int16_t day_rule, int16_t hol_rule,
                                   const NumArray* hols1, const NumArray* hols2, const NumArray* hols3,
                                   int16_t add_on_vd, int16_t acc_type, double cpn, double nominal, int16_t rounding,
                                   double tax, int16_t eq_cpn, int16_t prin_exch, double prem_date, double premium,
                                   const NumArray* curr, int16_t technique, int16_t curve, double mgn, double mult,
                                   double sprd) {
    // Collects the leg into one structure inside the guard. The dates go in as worksheet serials,
    // unlike in QWR_CREATEALL, which converts them first. The margin, multiplier and spread come
    // last in the argument list, after the curve settings, but directly after the premium in the
    // structure, so the initialiser does not simply follow the argument order. The currency array,
    // technique and curve stay outside as separate arguments.
    return guarded_number([&] {
        const sw::SwapLegTerms terms{value_date, eff_date,  mat_date,  first_cpn_date, cpn_cycle,
                                     cpa,        day_rule,  hol_rule,  {hols1, hols2, hols3},
                                     add_on_vd,  acc_type,  cpn,       nominal,        rounding,
                                     tax,        eq_cpn,    prin_exch, prem_date,      premium,
                                     mgn,        mult,      sprd};
        return sw::reval_swap_leg(terms, curr, technique, curve);
    });
}

KEDO_API double QWR_REVAL_FRA(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                              int16_t technique, int16_t curve, double traded_rate, double nominal, int16_t fra_type) {
    // The traded rate and the nominal are neighbouring doubles in both argument lists, so an
    // exchange of the two would compile and give a wrong value without an error.
    return guarded_number([&] {
        return sw::reval_fra(days_from, days_to, day_basis, currency_array, technique, curve, traded_rate, nominal,
                             fra_type);
    });
}

// --- caps, floors, collars and rate guarantees ----------------------------------------

KEDO_API NumArray* QWR_CALC_CAPCOLFLR(double days_from, double days_to, int16_t freq_pa, int16_t business_day_rule,
                                     double volatility, int16_t type, double lower_bound, double upper_bound,
                                     double day_basis, const NumArray* currency_array, int16_t technique,
                                     int16_t curve, double mean_rev) {
    // Has its own handler because the result is a table: a failure gives 0 rows with 8 columns,
    // which the scalar guards cannot return.
    try {
        return sw::cap_floor_table(sw::CapFloorTerms{days_from, days_to, freq_pa, business_day_rule, volatility, type,
                                                     lower_bound, upper_bound, day_basis, currency_array, technique,
                                                     curve, mean_rev});
    } catch (...) {
        return sw::finish_result(0, 8);
    }
}

KEDO_API double QWR_REVAL_IRG(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                              int16_t technique, int16_t curve, double irg_strike, double nominal,
                              int16_t option_class, int16_t fra_type, double years_to_exp, double volatility) {
    // The nominal is passed beside the terms, which are the same ones QWR_CALC_IRG uses, so the
    // value and the figures describe one and the same guarantee.
    return guarded_number([&] {
        return sw::reval_guarantee(guarantee_terms(days_from, days_to, day_basis, currency_array, technique, curve,
                                                   irg_strike, option_class, fra_type, years_to_exp, volatility),
                                   nominal);
    });
}

KEDO_API NumArray* QWR_CALC_IRG(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                                int16_t technique, int16_t curve, double irg_strike, int16_t option_class,
                                int16_t fra_type, double years_to_exp, double volatility) {
    // Returns an array of figures for the guarantee and takes no nominal, which is the difference
    // in its arguments from QWR_REVAL_IRG.
    return sw::guarantee_figures(guarantee_terms(days_from, days_to, day_basis, currency_array, technique, curve,
                                                 irg_strike, option_class, fra_type, years_to_exp, volatility));
}

// --- the rate tree -----------------------------------------------------------------

KEDO_API double QWR_RATEVOL(double vol_today, double mean_reversion, double option_term, double underlying_term,
                            int16_t model, double parameter, const NumArray* currency_array, int16_t technique,
                            int16_t curve) {
    // Uses the scalar guard and not the tree guard, so an exception gives 0 here, while the bond
    // options below give the error value.
    return guarded_number([&] {
        return sw::rate_volatility(vol_today, mean_reversion, option_term, underlying_term, model, parameter,
                                   currency_array, technique, curve);
    });
}

// The time interval is the first value of its range (1 year when empty).
KEDO_API NumArray* QWR_CREATE_TERM_TREE(double vol_today, double mean_reversion, const NumArray* time_interval,
                                        int16_t steps, int16_t model, int16_t centre_row,
                                        const NumArray* currency_array, int16_t technique, int16_t curve, int16_t cpa,
                                        const NumArray* coupon, double years_to_mat, double redemption_px,
                                        int16_t bond_type, const NumArray* credit_spread) {
    // Failure is shown differently from the other array functions: instead of no rows, the caller
    // gets a single cell with the error value.
    try {
        // The interval is taken as one number from its range, with 1.0 as the default when there
        // is no first value. The inner braces describe the bond with the same six values, in the
        // same order, that the two bond option functions pass. The centre row affects the table
        // and not the request, so it is passed separately.
        const sw::TreeRequest request{vol_today,
                                      mean_reversion,
                                      kedo::element(time_interval, 0, 1.0),
                                      steps,
                                      model,
                                      currency_array,
                                      technique,
                                      curve,
                                      {cpa, coupon, years_to_mat, redemption_px, bond_type, credit_spread}};
        return kedo::finite_elements(sw::term_tree_table(request, centre_row));
    } catch (...) {
        auto& block = sw::swap_state().result_block;
        // The value is written before the block is cut down to one row and one column, and the
        // shape must be set because the shared block may still have the size of an earlier result.
        block[0] = kedo::ERROR_VALUE;
        block.shape(1, 1);
        return block.get();
    }
}

KEDO_API double QWR_BOND_OPTION(double vol_today, double mean_reversion, int16_t steps, double strike_price,
                                double time_to_exercise, int16_t option_class, double exercise_intervals,
                                const NumArray* currency_array, int16_t technique, int16_t curve, int16_t cpa,
                                const NumArray* coupon, double years_to_mat, double redemption_px, int16_t bond_type,
                                const NumArray* credit_spread) {
    // The bond is described by the braced group at the end, in the same order as in
    // QWR_CREATE_TERM_TREE. Here the caller gives the number of steps and the time to exercise but
    // no time interval.
    return guarded_tree([&] {
        return sw::bond_option(vol_today, mean_reversion, steps, strike_price, time_to_exercise, option_class,
                               exercise_intervals, currency_array, technique, curve,
                               {cpa, coupon, years_to_mat, redemption_px, bond_type, credit_spread});
    });
}

KEDO_API double QWR_VARIABLE_OPTION(double vol_today, double mean_reversion, int16_t steps,
                                    const NumArray* call_put_array, const NumArray* currency_array, int16_t technique,
                                    int16_t curve, int16_t cpa, const NumArray* coupon_array, double years_to_mat,
                                    double redemption_px, int16_t bond_type, const NumArray* credit_spread) {
    // The exercise terms come from one call and put range, which takes the place of the strike,
    // exercise time, option class and interval arguments of QWR_BOND_OPTION. The bond group is
    // unchanged.
    return guarded_tree([&] {
        return sw::variable_option(vol_today, mean_reversion, steps, call_put_array, currency_array, technique, curve,
                                   {cpa, coupon_array, years_to_mat, redemption_px, bond_type, credit_spread});
    });
}

KEDO_API double QWR_CONST_MAT_SWAP(double vol_today, double mean_reversion, double swap_years,
                                   const NumArray* currency_array, int16_t technique, int16_t curve, int16_t cpa,
                                   double years_to_mat, const NumArray* credit_spread) {
    // Has no step count, coupon range, redemption price or bond type among its arguments, so the
    // coupon frequency, years to maturity and credit spread are passed singly instead of as a bond
    // group.
    return guarded_tree([&] {
        return sw::constant_maturity_swap(vol_today, mean_reversion, swap_years, currency_array, technique, curve, cpa,
                                          years_to_mat, credit_spread);
    });
}

}  // extern "C"
