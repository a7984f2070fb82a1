// The exported functions of KEDOSWAP as a caller declares them.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

using kedo::NumArray;

extern "C" {
int32_t QWR_GETVERSION();

int16_t QWR_ISHOLIDAY(double date, int16_t holiday_rule, const NumArray* hols1, const NumArray* hols2,
                      const NumArray* hols3);
double QWR_ADJUSTDATE(int16_t year, int16_t month, int16_t day, int16_t business_day_rule, int16_t holiday_rule,
                      const NumArray* hols1, const NumArray* hols2, const NumArray* hols3);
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

double QWR_DAYS_ACCRUED(double date_from, double date_to, int16_t accrued_type);
double QWR_ACCRUED(double date_from, double date_to, int16_t accrued_type, double int_rate, double nominal,
                   int16_t rounding_rule, double withholding_tax, int32_t equal_coupon, int16_t cpa);

const char* QWR_DISPLAY_NUMBER(double number, int16_t format);
double QWR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value, double mmkt_day_basis,
                    double mmkt_rate, double cont_day_basis);

NumArray* QWR_CREATEDATES(double value_date, double effective_date, double maturity_date, double first_coupon_date,
                          int16_t coupon_cycle, int16_t coupons_pa, int16_t business_day_rule, int16_t holiday_rule,
                          const NumArray* hols1, const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd);
NumArray* QWR_CREATEALL(double val_date, double eff_date, double mat_date, double first_cpn_date, int16_t cpn_cycle,
                        int16_t cps_pa, int16_t bus_day_rule, int16_t hol_rule, const NumArray* hols1,
                        const NumArray* hols2, const NumArray* hols3, int16_t add_on_vd, int16_t accrued_type,
                        double int_rate, double nominal, int16_t rounding_rule, double withholding_tax,
                        int32_t equal_coupon, int16_t principal_exch, double premium_date, double premium);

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
double QWR_ROUND(double number, int16_t decimals);
double QWR_ROUNDDOWN(double number, int16_t decimals);
}
