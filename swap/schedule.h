// Coupon schedules and the cash flows of a fixed leg: dates generated forward
// or backward from the effective, maturity or first coupon date and seen from
// a value date, then coupons from the accrual routine, principal exchanges and
// a premium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/num_array.h"
#include "swap/calendar.h"
#include "swap/day_count.h"

namespace kedo::swap {

// An ascending list of distinct dates (day numbers), each with an amount.
// Inserting a date that is present adds to its amount; inserting into a full
// list fails.
class CashFlowSchedule {
public:
    static constexpr std::size_t max_dates = 5000;

    struct Flow {
        DayNumber date;
        double amount;
    };

    bool insert(DayNumber date, double amount = 0.0);
    void clear() { flows_.clear(); }

    std::size_t size() const { return flows_.size(); }
    bool empty() const { return flows_.empty(); }
    const Flow& operator[](std::size_t i) const { return flows_[i]; }
    Flow& operator[](std::size_t i) { return flows_[i]; }

private:
    std::vector<Flow> flows_;
};

// Coupon cycle codes.
namespace cycle {
inline constexpr int16_t forward_from_effective = 0;
inline constexpr int16_t backward_from_maturity = 1;
inline constexpr int16_t forward_from_first_coupon = 2;
}  // namespace cycle

// Principal exchange bits.
inline constexpr int16_t initial_exchange = 1;  // -amount at the effective date
inline constexpr int16_t final_exchange = 2;    // +amount at the maturity

// Fills the schedule (cleared first) with the coupon dates from the effective
// date to the maturity that are still live at the value date: the coupon date
// that starts the current period (or the effective date), every later coupon
// date adjusted by the rule, and the maturity as supplied. With add_on_vd != 0
// a date equal to the value date counts as after it. Fails for a cycle outside
// 0..2, a null date, a generated date that adjusts to no date, a runaway loop
// or more dates than the schedule holds.
bool build_schedule(CashFlowSchedule& schedule, const CalendarDate& value_date, const CalendarDate& effective,
                    const CalendarDate& maturity, const CalendarDate& first_coupon, int16_t coupon_cycle,
                    int16_t coupons_per_annum, BusinessDayRule rule, HolidayRule holiday_rule, const NumArray* hols1,
                    const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd);

// Overwrites the amounts: 0 on the first date, and on each later date the
// accrual from the date before it.
void schedule_coupons(CashFlowSchedule& schedule, AccruedType type, double rate, double nominal,
                      int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa);

// Adds -amount at the effective date (mask bit 0) and +amount at the maturity
// (bit 1), each only when that date lies after the value date. False when an
// insert fails or a date it needs is null.
bool add_exchanges(CashFlowSchedule& schedule, const CalendarDate& value_date, const CalendarDate& effective,
                   const CalendarDate& maturity, int16_t mask, double amount, int16_t add_on_vd);

}  // namespace kedo::swap
