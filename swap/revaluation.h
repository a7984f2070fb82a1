// Present values of traded instruments on a zero curve: one leg of a swap
// (fixed, floating or equal coupons) with its principal exchanges and
// premium, a FRA against its traded rate, and the margin that gives a
// floating leg a target value.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "swap/calendar.h"
#include "swap/currency_array.h"
#include "swap/curve_query.h"
#include "swap/day_count.h"

namespace kedo::swap {

struct SwapLegTerms {
    double value_date;
    double effective;
    double maturity;
    double first_coupon;
    int16_t cycle;
    int16_t cpa;
    BusinessDayRule rule;
    HolidayRule hol_rule;
    const NumArray* hols[3];
    int16_t add_on_vd;        // a date equal to the value date counts as after it
    AccruedType accrued_type;
    double coupon;            // fixed rate, or the known first fixing of a floating leg (0: none)
    double nominal;
    int16_t rounding;
    double tax;
    int16_t equal_coupon;     // negative: floating leg; 0 fixed; 1 equal coupons
    int16_t exchange;         // bit 0 initial, bit 1 final principal exchange
    double premium_date;
    double premium;
    double margin;            // added to each floating rate
    double multiplier;        // of each forward rate
    double spread;            // added to the zero rate compounded cpa times a year when discounting
};

// The leg's present value: its coupons from the value date on (floating
// rates forward off the curve, a known first fixing kept), the premium and
// the exchanges that lie after the value date. 0 for an unreadable curve; a
// schedule that cannot be built (or read) leaves the premium and exchanges.
double reval_swap_leg(const SwapLegTerms& terms, const NumArray* curve, Technique technique, CurveKind kind);

// FRA settlement types: discounted from the end date, from the start date,
// or not at all.
namespace fra_type {
inline constexpr int16_t discount_from_end = 0;
inline constexpr int16_t discount_from_start = 1;
inline constexpr int16_t undiscounted = 2;
}  // namespace fra_type

// D (F - traded) (to - from) nominal / basis, F the forward rate off the
// curve and D the discount the type asks for; 0 for another type, a basis of
// 0 or an unreadable curve.
double reval_fra(double from, double to, double day_basis, const NumArray* curve, Technique technique,
                 CurveKind kind, double traded_rate, double nominal, int16_t type);

// fwd_reval over A = sum c_k DF'(t_k), the exact annuity with the coupons of
// rate 1 on a nominal of 100 (0 when A is 0); A itself when fwd_reval is
// -999.
double calc_margin(const ExactSwapTerms& terms, const NumArray* curve, Technique technique, CurveKind kind,
                   double spread, double fwd_reval);

}  // namespace kedo::swap
