// Rates read off a zero curve between two dates: forward money-market rates
// and futures prices, zero rates, par swap rates and annuities. The quick
// queries lay coupons out in equal steps of 365/u days; the exact ones on the
// real schedule with its business-day rule and accrual basis.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/num_array.h"
#include "swap/calendar.h"
#include "swap/currency_array.h"
#include "swap/curve_rate.h"
#include "swap/day_count.h"
#include "swap/schedule.h"

namespace kedo::swap {

// curve_rate (curve_rate.h) on a curve argument, resolved through the store.
double curve_rate(double from, double to, double basis_or_frequency, int query_code, const NumArray* curve,
                  Technique technique, CurveKind kind);

// A swap from `from` to `to` on its real schedule (value, effective and
// first coupon date all `from`; one holiday list).
struct ExactSwapTerms {
    double from;
    double to;
    int16_t cycle;
    int16_t frequency;
    BusinessDayRule rule;
    AccruedType accrued_type;
    int32_t equal_coupon;
    HolidayRule hol_rule;
    const NumArray* hols;
};

// Par rate: (DF(t_0) - DF(t_n)) / sum c_k DF(t_k), c_k the year fraction of
// period k. 0 for an unreadable curve, a schedule that cannot be built or has
// fewer than two dates, a failed lookup or a zero annuity.
double exact_swap_rate(const ExactSwapTerms& terms, const NumArray* curve, Technique technique, CurveKind kind);

// sum c_k DF'(t_k) with c_k the coupon of rate 1 on `nominal` (1: the
// annuity of a 1 percent coupon on 100), DF' the factor with `spread` (above
// -1) added to the zero rate compounded `frequency` times a year. 0 where
// exact_swap_rate is 0 for its inputs.
double exact_annuity(const ExactSwapTerms& terms, const NumArray* curve, Technique technique, CurveKind kind,
                     double spread, double nominal = 1.0);

// The serials of a schedule's dates and their discount factors, all read in
// one lookup off `curve` from `spot`. False when there are more dates than a
// lookup takes or the lookup fails.
bool schedule_discount_factors(const CashFlowSchedule& schedule, const CurveView& curve, Technique technique,
                               CurveKind kind, double spot, std::vector<double>& dates, std::vector<double>& dfs);

// True when a date more than 10000 days before spot, which the valuations
// leave out.
inline bool before_reading(double date, double spot) { return date - spot < days_before_spot_read; }

}  // namespace kedo::swap
