// Calendar dates of the swap add-in: conversion from and to serial day
// numbers, day arithmetic, the weekend-and-holiday test, business-day
// adjustment, and business-day and coupon jumps. Pure functions of their
// arguments; nothing here keeps state.
#pragma once

#include <cstdint>

#include "frame/num_array.h"

namespace kedo::swap {

// A day, month and full year, plus the time-of-day part of the serial it came
// from. The day may run past its month for a while (a monthly jump from 31
// March lands on 31 April); the business-day rules bring it back. The null
// date (all -1) stands for a missing or invalid date and converts to serial 0.
struct CalendarDate {
    int32_t day = -1;
    int32_t month = -1;
    int32_t year = -1;
    double fraction = 0.0;

    bool is_null() const { return day == -1 && month == -1 && year == -1; }
};

inline constexpr CalendarDate null_date{};

// Julian Day Number: the count that all day arithmetic works on. 64 bits wide
// so that dates near the top of the serial range cannot overflow.
using DayNumber = int64_t;

// Largest serial that is a date.
inline constexpr int64_t max_serial = 2147483640;

// Business-day rule codes. Any other value adjusts a date to the null date.
using BusinessDayRule = int16_t;
namespace bdr {
inline constexpr BusinessDayRule following = 0;
inline constexpr BusinessDayRule modified_following = 1;  // turns back at a month end
inline constexpr BusinessDayRule preceding = 2;
inline constexpr BusinessDayRule unadjusted = 3;  // day clamped to the month only
inline constexpr BusinessDayRule month_end = 4;
inline constexpr BusinessDayRule last_business_day = 5;
inline constexpr BusinessDayRule month_start = 6;
inline constexpr BusinessDayRule first_business_day = 7;
inline constexpr BusinessDayRule end_of_month_roll = 8;  // as 1 here; schedules roll month ends
inline constexpr BusinessDayRule third_wednesday = 9;
inline constexpr BusinessDayRule third_wednesday_plus_two = 10;
inline constexpr BusinessDayRule third_wednesday_minus_two = 11;
inline constexpr BusinessDayRule second_friday = 12;
}  // namespace bdr

// Weekend days as a bit mask over the day-of-week index: bit 0 Saturday,
// bit 1 Sunday, ... bit 6 Friday. 3 is the usual Saturday-and-Sunday weekend.
using HolidayRule = int16_t;
inline constexpr HolidayRule weekend_sat_sun = 3;

// Day-of-week index: 0 Saturday, 1 Sunday, 2 Monday ... 6 Friday.
inline constexpr int saturday = 0;
inline constexpr int friday = 6;

// Serial day number (1 = 1 January 1900, 60 = the 29 February 1900 that the
// spreadsheet numbering keeps, Gregorian from 61 = 1 March 1900 on, so that
// serials and day numbers move together) to a date; the null date outside
// 1..max_serial.
CalendarDate serial_to_date(double serial);
// The serial of a date, fraction included; 0 for the null date or a month
// outside 1..12.
double date_to_serial(const CalendarDate& date);

// Julian Day Number of a date (a day past its month counts on into the next).
DayNumber day_number(const CalendarDate& date);
CalendarDate date_from_day_number(DayNumber n);
// The serial of a day number (0 when it is no date).
double serial_of_day_number(DayNumber n);
// The date n calendar days later (fraction 0); the null date stays null.
CalendarDate add_days(const CalendarDate& date, int64_t n);
// day_number(b) - day_number(a).
int64_t days_between(const CalendarDate& a, const CalendarDate& b);
// 0..6, 0 = Saturday.
int day_of_week(const CalendarDate& date);

// Gregorian leap year and month length (month 1..12; 0 otherwise).
bool is_leap_year(int64_t year);
int month_length(int64_t year, int32_t month);

// 1 when the date falls on a weekend day of the rule or its serial (whole
// part) is in one of the lists, else 0. Null lists are empty. The null date
// is not a business day (1).
int is_holiday(const CalendarDate& date, HolidayRule holiday_rule, const NumArray* hols1,
               const NumArray* hols2 = nullptr, const NumArray* hols3 = nullptr);

// Moves the date by the business-day rule, in place. Rules outside 0..12, a
// month outside 1..12 and a holiday walk of more than 1000 steps give the
// null date.
void adjust_date(CalendarDate& date, BusinessDayRule rule, HolidayRule holiday_rule, const NumArray* hols1,
                 const NumArray* hols2 = nullptr, const NumArray* hols3 = nullptr);

// n calendar days (calendar_flag != 0, no adjustment) or n business days
// (each step followed by following forward or preceding backward; n = 0
// rolls the start to the next business day).
CalendarDate jump_days(const CalendarDate& start, int32_t n, int32_t calendar_flag, HolidayRule holiday_rule,
                       const NumArray* hols1, const NumArray* hols2 = nullptr, const NumArray* hols3 = nullptr);

// n coupon periods of a year divided into `coupons_per_annum`: months for up
// to 12 (and negative values), days for 13..239, business days for 240..359,
// calendar days from 360; 0 jumps to 2070 or 1900. The result is adjusted by
// the rule, except when n = 0 or the frequency is 0. Returns false (and the
// null date) only when the start is the null date.
bool jump_coupons(const CalendarDate& start, int32_t n, int32_t coupons_per_annum, BusinessDayRule rule,
                  HolidayRule holiday_rule, const NumArray* hols1, const NumArray* hols2, const NumArray* hols3,
                  CalendarDate& result);

// Business days from `from` to `to`: 0 for the same day, otherwise one for
// the first step plus one per business day strictly between, negative when
// `to` is earlier; forward counts stop at 10000.
int32_t business_days_between(const CalendarDate& from, const CalendarDate& to, HolidayRule holiday_rule,
                              const NumArray* hols1, const NumArray* hols2, const NumArray* hols3);

// The maturity that a tenor text ("3M", "1Y", "2W", "10D", "ON", "TN") names
// from spot, with the holiday rule and one list; the null date for a text of
// no known form.
CalendarDate tenor_date(const CalendarDate& spot, const char* text, HolidayRule holiday_rule, const NumArray* hols1);

}  // namespace kedo::swap
