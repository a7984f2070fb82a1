// The exported functions of KEDOSWAP as a caller declares them.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

using kedo::NumArray;

extern "C" {
// With C linkage the exported names carry no parameter types, so a declaration here that disagrees
// with the definition still links and then passes wrong arguments. Change a width or an order here
// and in the definition together.
int32_t QWR_GETVERSION();

int16_t QWR_ISHOLIDAY(double date, int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                      const NumArray* hols3);
// Takes the date as three calendar numbers, where its neighbours take one date as a double.
double QWR_ADJUSTDATE(int16_t year, int16_t month, int16_t day, int16_t business_day_rule, int16_t holiday_rule,
                      const NumArray* hols1, const NumArray* hols2, const NumArray* hols3);
// The step is an int16_t, so one call can ask for at most 32767 days forward or 32768 back.
double QWR_JUMPDAYS(double start_date, int16_t days, int16_t business_day_rule, int16_t holiday_rule,
                    const NumArray* hols1, const NumArray* hols2, const NumArray* hols3);
int32_t QWR_DAYS_BETWEEN(double date_from, double date_to, int16_t business_day_rule, int16_t holiday_rule,
                         const NumArray* hols1, const NumArray* hols2, const NumArray* hols3);
double QWR_JUMPCPNS(double start_date, int16_t coupons, int16_t coupons_pa, int16_t business_day_rule,
                    int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2, const NumArray* hols3);
int16_t QWR_DAY_OF_WEEK(double date);
const char* QWR_DAY_NAME(double date);
double QWR_CONVERTDATE(double spot_date, const char* mat_description, int16_t holiday_rule, const NumArray* hols1);
double QWR_WORK_DAY(double date);

// The result is signed and depends on the order of the dates. Type 0 counts each 31st as the 30th;
// type 1 does so for the end only after a start on the 30th or 31st, so 29 January to 31 March
// 2001 gives 62 but the reverse gives -61. Type 6 counts to the day after the end, type 7 leaves
// out 29 February, and other types, unknown ones included, count actual days. Out-of-range or NaN
// dates still give a finite number.
double QWR_DAYS_ACCRUED(double date_from, double date_to, int16_t accrued_type);
// The accrual factor (year fraction times rate) is scaled by one minus the tax, rounded,
// multiplied by the nominal and rounded again. With a factor of 1.2399 and a nominal of 1000.567,
// rule 210 gives 1.24 and then 1240.70; adding 10000 truncates instead, giving 1.23 and 1230.69.
// An equal_coupon of 1 accrues rate / cpa whatever the dates or type. From 100 up it is a
// reference coupon date, used by types 4 and 5 but not by 8. Type 5 also rounds its factor to 5
// decimals, and unknown types accrue 0 unless the coupon is equal.
double QWR_ACCRUED(double date_from, double date_to, int16_t accrued_type, double int_rate, double nominal,
                   int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa);

const char* QWR_DISPLAY_NUMBER(double number, int16_t format);
double QWR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value, double mmkt_day_basis,
                    double mmkt_rate, double cont_day_basis);

NumArray* QWR_CREATEDATES(double value_date, double effective_date, double maturity_date, double first_coupon_date,
                          int16_t coupon_cycle, int16_t coupons_pa, int16_t business_day_rule, int16_t holiday_rule,
                          const NumArray* hols1, const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd);
// The first twelve parameters follow QWR_CREATEDATES, and accrued_type to equal_coupon follow the
// order in QWR_ACCRUED. Keep the three lists in step, since numeric arguments convert silently and
// a shifted one may still compile.
NumArray* QWR_CREATEALL(double val_date, double eff_date, double mat_date, double first_cpn_date, int16_t cpn_cycle,
                        int16_t cps_pa, int16_t bus_day_rule, int16_t hol_rule, const NumArray* hols1,
                        const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd, int16_t accrued_type,
                        double int_rate, double nominal, int16_t rounding_rule, double withholding_tax,
                        int32_t equal_coupon, int16_t principal_exch, double premium_date, double premium);

NumArray* QWR_CREATE_ZERO(const NumArray* curve_points, double spot_date, double day_basis, double stub_deposit,
                          int16_t rate_type, const NumArray* input_shift, int32_t storage);
NumArray* QWR_CALCZERO(const NumArray* curve_points, double spot_date, double day_basis, double stub_deposit,
                       int16_t rate_type);
// The first ten parameters match QWR_CALC_FINALZERO; only swap_shift and storage are added at the
// end.
NumArray* QWR_CREATE_SWAPZERO(const NumArray* depos, const NumArray* ftrs, const NumArray* fras, const NumArray* bills,
                              const NumArray* swap_entry, const NumArray* blend, int16_t technique, int16_t curve,
                              int16_t hol_rule, const NumArray* hols, const NumArray* swap_shift, int32_t storage);
NumArray* QWR_CALC_FINALZERO(const NumArray* depos, const NumArray* ftrs, const NumArray* fras, const NumArray* bills,
                             const NumArray* swap_entry, const NumArray* blend, int16_t technique, int16_t curve,
                             int16_t hol_rule, const NumArray* hols);
NumArray* QWR_BLEND(const NumArray* depos, const NumArray* ftrs, const NumArray* fras, const NumArray* bills,
                    const NumArray* swaps, const NumArray* blend, int16_t technique, int16_t curve);

// day_array can hold date serials on the curve's own scale, and a one-element array gives its
// discount factor in values[0].
NumArray* QWR_CALC_DF(const NumArray* day_array, const NumArray* currency_array, int16_t technique, int16_t curve);
NumArray* QWR_CALC_DF_SPREAD(const NumArray* day_array, const NumArray* currency_array, int16_t technique,
                             int16_t curve, double spread);
// Despite their names, days_from and days_to accept date serials, such as 45397 and 45488 on a
// curve with spot 45306. The result is a rate as a fraction, so 5 percent is 0.05.
double QWR_CALC_FRA(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                    int16_t technique, int16_t curve);
double QWR_CALC_DEPOSIT(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                        int16_t technique, int16_t curve);
double QWR_CALC_FTR(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                    int16_t technique, int16_t curve);
// From here to QWR_ANNUITY_SL the third argument is freq_pa, where the three functions above take
// day_basis. Both are doubles, so the compiler cannot catch a 360 passed for a 2.
double QWR_CALC_ZERO(double days_from, double days_to, double freq_pa, const NumArray* currency_array,
                     int16_t technique, int16_t curve);
double QWR_CALC_SWAP(double days_from, double days_to, double freq_pa, const NumArray* currency_array,
                     int16_t technique, int16_t curve);
double QWR_CALC_SWAP_SL(double days_from, double days_to, double freq_pa, const NumArray* currency_array,
                        int16_t technique, int16_t curve);
double QWR_ANNUITY(double days_from, double days_to, double freq_pa, const NumArray* currency_array,
                   int16_t technique, int16_t curve);
double QWR_ANNUITY_SL(double days_from, double days_to, double freq_pa, const NumArray* currency_array,
                      int16_t technique, int16_t curve);
// equal_coupon is an int16_t here but an int32_t in QWR_ACCRUED. It holds at most 32767, so a date
// serial such as 45306 does not fit.
double QWR_SWAP_EXACT(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                      int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                      const NumArray* currency_array, int16_t technique, int16_t curve, int16_t hol_rule,
                      const NumArray* hols);
double QWR_ANNUITY_EXACT(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                         int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                         const NumArray* currency_array, int16_t technique, int16_t curve, int16_t hol_rule,
                         const NumArray* hols, double spread);
double QWR_CALC_MARGIN(double days_from, double days_to, int16_t coupon_cycle, int16_t freq_pa,
                       int16_t business_day_rule, int16_t accrued_type, int16_t equal_coupon,
                       const NumArray* currency_array, int16_t technique, int16_t curve, int16_t hol_rule,
                       const NumArray* hols, double spread, double fwd_reval);
// The parameters up to premium keep the order of QWR_CREATEALL, with the curve and the margin
// terms after them, but eq_cpn is narrower here.
double QWR_REVAL_SWAP_LEG(double value_date, double eff_date, double mat_date, double first_cpn_date,
                          int16_t cpn_cycle, int16_t cpa, int16_t day_rule, int16_t hol_rule, const NumArray* hols1,
                          const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd, int16_t acc_type,
                          double cpn, double nominal, int16_t rounding, double tax, int16_t eq_cpn,
                          int16_t prin_exch, double prem_date, double premium, const NumArray* curr,
                          int16_t technique, int16_t curve, double mgn, double mult, double sprd);
// Equals a call less a put guarantee at the same strike: forward less traded_rate, times days /
// day_basis times nominal, discounted as fra_type says. It is therefore positive when the forward
// is above the traded rate.
double QWR_REVAL_FRA(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                     int16_t technique, int16_t curve, double traded_rate, double nominal, int16_t fra_type);

NumArray* QWR_CALC_CAPCOLFLR(double days_from, double days_to, int16_t freq_pa, int16_t business_day_rule,
                            double volatility, int16_t type, double lower_bound, double upper_bound, double day_basis,
                            const NumArray* currency_array, int16_t technique, int16_t curve, double mean_rev);
// Prices the option on the forward rate, then multiplies by days / day_basis and nominal: over 91
// days on 360 and a nominal of 10 million, a price of 0.001 is worth 2527.78 before discounting.
// fra_type 0 discounts from the end date, 1 from the start and 2 not at all. Another type, a zero
// day basis or a null curve gives 0, but a zero strike gives an error value, so test for that
// before adding results up. option_class 1 is the call, 0 the put.
double QWR_REVAL_IRG(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                     int16_t technique, int16_t curve, double irg_strike, double nominal, int16_t option_class,
                     int16_t fra_type, double years_to_exp, double volatility);
// Returns the options add-in's own 1 by 13 block, the same pointer QPR_DARRAY gives, so copy the
// figures before calling either again. The first seven values are scaled by the discount factor
// and the last six left as they were; values[7] is a time and must not be discounted. Prices are
// per unit, without period or nominal. An unknown fra_type gives thirteen error values.
NumArray* QWR_CALC_IRG(double days_from, double days_to, double day_basis, const NumArray* currency_array,
                       int16_t technique, int16_t curve, double irg_strike, int16_t option_class, int16_t fra_type,
                       double years_to_exp, double volatility);
double QWR_RATEVOL(double vol_today, double mean_reversion, double option_term, double underlying_term, int16_t model,
                   double parameter, const NumArray* currency_array, int16_t technique, int16_t curve);
NumArray* QWR_CREATE_TERM_TREE(double vol_today, double mean_reversion, const NumArray* time_interval, int16_t steps,
                               int16_t model, int16_t centre_row, const NumArray* currency_array, int16_t technique,
                               int16_t curve, int16_t cpa, const NumArray* coupon, double years_to_mat,
                               double redemption_px, int16_t bond_type, const NumArray* credit_spread);
double QWR_BOND_OPTION(double vol_today, double mean_reversion, int16_t steps, double strike_price,
                       double time_to_exercise, int16_t option_class, double exercise_intervals,
                       const NumArray* currency_array, int16_t technique, int16_t curve, int16_t cpa,
                       const NumArray* coupon, double years_to_mat, double redemption_px, int16_t bond_type,
                       const NumArray* credit_spread);
// call_put_array stands where QWR_BOND_OPTION has its strike, exercise time, option class and
// exercise intervals.
double QWR_VARIABLE_OPTION(double vol_today, double mean_reversion, int16_t steps, const NumArray* call_put_array,
                           const NumArray* currency_array, int16_t technique, int16_t curve, int16_t cpa,
                           const NumArray* coupon_array, double years_to_mat, double redemption_px, int16_t bond_type,
                           const NumArray* credit_spread);
double QWR_CONST_MAT_SWAP(double vol_today, double mean_reversion, double swap_years, const NumArray* currency_array,
                          int16_t technique, int16_t curve, int16_t cpa, double years_to_mat,
                          const NumArray* credit_spread);

// The functions from here to QWR_SSWAP take the curve array alone, without the technique and curve
// numbers that the QWR_CALC_ functions above need.
double QWR_DISCF(double date, const NumArray* curve);
double QWR_ZERO(double date_from, double date_to, const NumArray* curve);
double QWR_SWAP(double date_from, double date_to, const NumArray* curve);
double QWR_FRA(double date_from, double date_to, const NumArray* curve);
double QWR_VOL(double date, const NumArray* curve);
double QWR_FX(const NumArray* curve);
double QWR_DPA(const NumArray* curve);
double QWR_DATESPOT(const NumArray* curve);
double QWR_RATIO(double days_from_spot, const NumArray* curve);
double QWR_SZERO(double date, const NumArray* curve);
double QWR_SSWAP(double date, const NumArray* curve);
// decimals is an int16_t, so a fractional argument is cut before the call: 2.7 arrives as 2.
double QWR_ROUND(double number, int16_t decimals);
double QWR_ROUNDDOWN(double number, int16_t decimals);
}
