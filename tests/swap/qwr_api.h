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
}
