#include "swap/schedule.h"

#include <algorithm>

namespace kedo::swap {

namespace {

constexpr int backward_step_limit = 9999;
constexpr int forward_step_limit = 10000;

// Generates the coupon dates jump(base, k) for k = 0, +-1, +-2, ... in turn.
// Under the end-of-month roll (rule 8) each step jumps one period from the
// date before it under modified following until a date turns out to be the
// last business day of its month; from then on every date is jumped from the
// base under rule 5, so that the day of the month cannot drift. Business-day
// frequencies advance one period from the previous unadjusted date, which is
// what a k-period jump from the base computes, without walking k periods again.
class CouponJumper {
public:
    CouponJumper(const CalendarDate& base, int direction, int16_t coupons_per_annum, BusinessDayRule rule,
                 HolidayRule holiday_rule, const NumArray* hols1, const NumArray* hols2, const NumArray* hols3)
        : base_(base),
          current_(base),
          unadjusted_(base),
          direction_(direction),
          cpa_(coupons_per_annum),
          rule_(rule),
          rolling_(rule == bdr::end_of_month_roll),
          business_days_(coupons_per_annum >= 240 && coupons_per_annum < 360),
          holiday_rule_(holiday_rule),
          hols1_(hols1),
          hols2_(hols2),
          hols3_(hols3) {}

    // The next coupon date; the null date when it adjusts to no date.
    CalendarDate next() {
        k_ += direction_;
        if (business_days_) unadjusted_ = jump_days(unadjusted_, direction_, 0, holiday_rule_, hols1_, hols2_, hols3_);
        if (rolling_ && ends_business_month(current_)) {
            rolling_ = false;
            rule_ = bdr::last_business_day;
        }
        CalendarDate result;
        if (rolling_) {
            jump_coupons(current_, direction_, cpa_, bdr::modified_following, holiday_rule_, hols1_, hols2_, hols3_,
                         result);
        } else if (business_days_) {
            result = unadjusted_;
            adjust_date(result, rule_, holiday_rule_, hols1_, hols2_, hols3_);
        } else {
            jump_coupons(base_, k_, cpa_, rule_, holiday_rule_, hols1_, hols2_, hols3_, result);
        }
        current_ = result;
        return result;
    }

private:
    // True when the next business day after the date lies in another month.
    bool ends_business_month(const CalendarDate& d) const {
        CalendarDate probe = add_days(d, 1);
        adjust_date(probe, bdr::following, holiday_rule_, hols1_, hols2_, hols3_);
        return probe.is_null() || probe.month != d.month || probe.year != d.year;
    }

    CalendarDate base_;
    CalendarDate current_;
    CalendarDate unadjusted_;
    int32_t k_ = 0;
    int direction_;
    int16_t cpa_;
    BusinessDayRule rule_;
    bool rolling_;
    bool business_days_;
    HolidayRule holiday_rule_;
    const NumArray* hols1_;
    const NumArray* hols2_;
    const NumArray* hols3_;
};

}  // namespace

bool CashFlowSchedule::insert(DayNumber date, double amount) {
    auto it = std::lower_bound(flows_.begin(), flows_.end(), date,
                               [](const Flow& f, DayNumber d) { return f.date < d; });
    if (it != flows_.end() && it->date == date) {
        it->amount += amount;
        return true;
    }
    if (flows_.size() >= max_dates) return false;
    flows_.insert(it, Flow{date, amount});
    return true;
}

bool build_schedule(CashFlowSchedule& schedule, const CalendarDate& value_date, const CalendarDate& effective,
                    const CalendarDate& maturity, const CalendarDate& first_coupon, int16_t coupon_cycle,
                    int16_t coupons_per_annum, BusinessDayRule rule, HolidayRule holiday_rule, const NumArray* hols1,
                    const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd) {
    schedule.clear();
    if (coupon_cycle < cycle::forward_from_effective || coupon_cycle > cycle::forward_from_first_coupon) return false;
    if (value_date.is_null() || effective.is_null() || maturity.is_null()) return false;
    if (coupon_cycle == cycle::forward_from_first_coupon && first_coupon.is_null()) return false;

    const DayNumber v = day_number(value_date);
    const DayNumber e = day_number(effective);
    const DayNumber m = day_number(maturity);
    auto after_value = [&](DayNumber d) { return d > v || (add_on_vd != 0 && d == v); };

    if (coupon_cycle == cycle::backward_from_maturity) {
        if (!schedule.insert(m)) return false;
        CouponJumper jumper(maturity, -1, coupons_per_annum, rule, holiday_rule, hols1, hols2, hols3);
        DayNumber current = m;
        for (int steps = 0; after_value(current) && current > e; ++steps) {
            if (steps >= backward_step_limit) return false;
            const CalendarDate d = jumper.next();
            if (d.is_null()) return false;
            current = day_number(d);
            if (!schedule.insert(std::max(current, e))) return false;
        }
        return true;
    }

    // Forward generation. Dates not yet after the value date are only
    // remembered; the last of them is listed when the first date after it
    // comes, and from then on every date below the maturity is listed.
    const CalendarDate& base = coupon_cycle == cycle::forward_from_effective ? effective : first_coupon;
    const DayNumber b = day_number(base);
    bool started = false;
    if (coupon_cycle == cycle::forward_from_first_coupon && after_value(b) && b > e) {
        if (m < b) return schedule.insert(m);
        if (!schedule.insert(e)) return false;
        started = true;
    }
    if (b < m) {
        CouponJumper jumper(base, 1, coupons_per_annum, rule, holiday_rule, hols1, hols2, hols3);
        bool remembered_set = false;
        DayNumber remembered = 0;
        DayNumber date = b;
        for (int steps = 1;; ++steps) {
            if (!started && after_value(date) && date > e) {
                if (remembered_set && !schedule.insert(remembered)) return false;
                started = true;
            }
            if (date >= m) break;
            if (started) {
                if (!schedule.insert(date)) return false;
            } else {
                remembered = date;
                remembered_set = true;
            }
            if (steps >= forward_step_limit) return false;
            const CalendarDate d = jumper.next();
            if (d.is_null()) return false;
            date = day_number(d);
        }
    }
    return schedule.insert(m);
}

void schedule_coupons(CashFlowSchedule& schedule, AccruedType type, double rate, double nominal,
                      int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa) {
    if (schedule.empty()) return;
    for (std::size_t i = schedule.size() - 1; i > 0; --i) {
        schedule[i].amount = accrual(date_from_day_number(schedule[i - 1].date), date_from_day_number(schedule[i].date),
                                     type, rate, nominal, rounding_rule, withholding_tax, equal_coupon, cpa);
    }
    schedule[0].amount = 0.0;
}

bool add_exchanges(CashFlowSchedule& schedule, const CalendarDate& value_date, const CalendarDate& effective,
                   const CalendarDate& maturity, int16_t mask, double amount, int16_t add_on_vd) {
    if ((mask & (initial_exchange | final_exchange)) == 0) return true;
    if (value_date.is_null()) return false;
    const DayNumber v = day_number(value_date);
    auto after_value = [&](DayNumber d) { return d > v || (add_on_vd != 0 && d == v); };
    if (mask & initial_exchange) {
        if (effective.is_null()) return false;
        const DayNumber e = day_number(effective);
        if (after_value(e) && !schedule.insert(e, -amount)) return false;
    }
    if (mask & final_exchange) {
        if (maturity.is_null()) return false;
        const DayNumber m = day_number(maturity);
        if (after_value(m) && !schedule.insert(m, amount)) return false;
    }
    return true;
}

}  // namespace kedo::swap
