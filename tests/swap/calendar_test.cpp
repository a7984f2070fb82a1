// Serial dates, holidays, business-day rules, jumps, business-day counts and
// tenor texts through the swap add-in's exports, checked against the
// std::chrono calendar of calendar_fixture.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "swap/calendar_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using namespace std::chrono;
using swap_test::Calendar;
using swap_test::day_of;
using swap_test::HolidayList;
using swap_test::serial;
using swap_test::weekday_index;

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double top_serial = 2147483640.0;

// Rules 0..12 by their conventional definitions on the fixture calendar.
sys_days expected_adjusted(const Calendar& cal, int y, unsigned m, unsigned d, int rule) {
    const year_month ym{year{y}, month{m}};
    const sys_days last{ym / std::chrono::last};
    const sys_days first{ym / 1};
    const sys_days clamped = first + days{std::min<unsigned>(d, unsigned{year_month_day{last}.day()}) - 1};
    const sys_days third_wednesday = cal.following(sys_days{ym / Wednesday[3]});
    switch (rule) {
        case 0:
            return cal.following(clamped);
        case 1:
        case 8:
            return cal.modified_following(clamped);
        case 2:
            return cal.preceding(clamped);
        case 3:
            return clamped;
        case 4:
            return last;
        case 5:
            return cal.preceding(last);
        case 6:
            return first;
        case 7:
            return cal.following(first);
        case 9:
            return third_wednesday;
        case 10:
            return cal.following(cal.following(third_wednesday + days{1}) + days{1});
        case 11:
            return cal.preceding(cal.preceding(third_wednesday - days{1}) - days{1});
        default:
            return cal.preceding(sys_days{ym / Friday[2]});
    }
}

// The business-day count as a day-by-day walk: one for the first step, then
// the cursor moves until a business day, ending when it reaches `to`.
int walked_days_between(const Calendar& cal, sys_days from, sys_days to) {
    if (from == to) return 0;
    const int s = to > from ? 1 : -1;
    int count = 0;
    sys_days cursor = from;
    for (;;) {
        count += s;
        if (count >= 10000) return 10000;
        do {
            cursor += days{s};
            if (cursor == to) return count;
        } while (!cal.is_business(cursor));
    }
}

sys_days add_months(sys_days d, int n) {
    const year_month_day ymd{d};
    const year_month ym = year_month{ymd.year(), ymd.month()} + months{n};
    const unsigned last_day = unsigned{year_month_day{ym / std::chrono::last}.day()};
    return sys_days{ym / day{std::min(unsigned{ymd.day()}, last_day)}};
}

}  // namespace

// --- serial numbering -----------------------------------------------------------

// Every serial to 80,000 (past 2100, a century year without 29 February)
// reads as the calendar day of the spreadsheet numbering and converts back,
// time of day included; the weekday and the monthly step agree with chrono.
TEST(SerialDates, RoundTripEverySerialTo80000) {
    for (int s = 1; s <= 80000; ++s) {
        if (s == 60) continue;
        const sys_days day = day_of(s);
        const year_month_day ymd{day};
        const int y = int{ymd.year()};
        const unsigned m = unsigned{ymd.month()}, d = unsigned{ymd.day()};
        ASSERT_EQ(QWR_ADJUSTDATE(static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d), 3, 0,
                                 nullptr, nullptr, nullptr),
                  s)
            << y << "-" << m << "-" << d;
        ASSERT_EQ(QWR_JUMPCPNS(s + 0.25, 0, 12, 0, 3, nullptr, nullptr, nullptr), s + 0.25) << s;
        ASSERT_EQ(QWR_DAY_OF_WEEK(s), weekday_index(day)) << s;
        ASSERT_EQ(QWR_JUMPCPNS(s, 1, 12, 3, 0, nullptr, nullptr, nullptr), serial(add_months(day, 1))) << s;
    }
}

// Serial 60 is the 29 February 1900 of the numbering: it converts back to 60,
// the day arithmetic knows no such day (it falls on 1 March), and clamping
// brings it to 28 February.
TEST(SerialDates, TheLeapDayOf1900) {
    EXPECT_EQ(QWR_JUMPCPNS(60, 0, 12, 0, 3, nullptr, nullptr, nullptr), 60);
    EXPECT_EQ(QWR_DAYS_ACCRUED(1, 60, 0), 58);  // 30E/360 from 1 January 1900 to 29 February
    EXPECT_EQ(QWR_DAYS_ACCRUED(1, 61, 0), 60);  // to 1 March
    EXPECT_EQ(QWR_DAYS_BETWEEN(60, 61, 1, 3, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QWR_DAYS_BETWEEN(59, 61, 1, 3, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(QWR_ADJUSTDATE(1900, 2, 29, 3, 0, nullptr, nullptr, nullptr), 59);
    EXPECT_EQ(QWR_ADJUSTDATE(0, 3, 1, 3, 0, nullptr, nullptr, nullptr), 61);
    EXPECT_EQ(QWR_JUMPCPNS(60, 1, 365, 3, 0, nullptr, nullptr, nullptr), 62);
}

// Near the top of the range the conversions stay exact (no 32-bit overflow)
// and the next serial is no date.
TEST(SerialDates, TopOfTheRange) {
    EXPECT_EQ(QWR_JUMPCPNS(top_serial, 0, 12, 0, 3, nullptr, nullptr, nullptr), top_serial);
    EXPECT_EQ(QWR_JUMPCPNS(top_serial + 1, 0, 12, 0, 3, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QWR_DAYS_BETWEEN(61, top_serial, 1, 3, nullptr, nullptr, nullptr), top_serial - 61);
    EXPECT_EQ(QWR_DAYS_ACCRUED(top_serial - 400, top_serial, 3), 400);
    // From 1 March 1900 on, the weekday index is the serial mod 7.
    for (double s : {top_serial - 6, top_serial - 3, top_serial})
        EXPECT_EQ(QWR_DAY_OF_WEEK(s), static_cast<int>(std::fmod(s, 7.0))) << s;
    const double year_back = QWR_JUMPCPNS(top_serial, -1, 1, 3, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(top_serial - year_back == 365 || top_serial - year_back == 366) << year_back;
    EXPECT_EQ(QWR_JUMPCPNS(year_back, 1, 1, 3, 0, nullptr, nullptr, nullptr), top_serial);
}

TEST(SerialDates, DayNames) {
    const char* names[7] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fdy"};
    const double saturday = serial(2000, 1, 1);
    EXPECT_EQ(saturday, 36526);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(QWR_DAY_OF_WEEK(saturday + i), i);
        EXPECT_STREQ(QWR_DAY_NAME(saturday + i + 0.75), names[i]);
    }
    for (double bad : {0.0, 0.5, -3.0, nan_value, top_serial + 1}) {
        EXPECT_STREQ(QWR_DAY_NAME(bad), " ") << bad;
        EXPECT_EQ(QWR_DAY_OF_WEEK(bad), -1) << bad;
    }
}

// --- holidays ---------------------------------------------------------------------

TEST(Holidays, WeekendBitsAndListsOfAnyShape) {
    const double saturday = serial(2000, 1, 1);
    for (int bit = 0; bit < 7; ++bit)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(QWR_ISHOLIDAY(saturday + i, static_cast<int16_t>(1 << bit), nullptr, nullptr, nullptr),
                      i == bit ? 1 : 0)
                << "bit " << bit << " day " << i;

    // Whole parts are compared, on both sides; cells that are no date never match.
    const double mon = serial(2000, 1, 3), tue = mon + 1, wed = mon + 2, thu = mon + 3, fri = mon + 4;
    const HolidayList row(1, 3, {nan_value, mon + 0.9, 1e300});
    const HolidayList column(3, 1, {-5, tue, 0});
    const HolidayList square(2, 2, {1, 2, 3, wed + 0.5});
    const HolidayList empty(0, 4, {});
    struct Case {
        double date;
        int expected;
    };
    for (const Case& c :
         {Case{mon + 0.3, 1}, Case{tue, 1}, Case{wed + 0.99, 1}, Case{thu, 0}, Case{fri, 0}, Case{saturday, 1}}) {
        EXPECT_EQ(QWR_ISHOLIDAY(c.date, 3, row.get(), column.get(), square.get()), c.expected) << c.date;
        EXPECT_EQ(QWR_ISHOLIDAY(c.date, 3, square.get(), row.get(), column.get()), c.expected) << c.date;
    }
    EXPECT_EQ(QWR_ISHOLIDAY(tue, 0, empty.get(), nullptr, nullptr), 0);
    EXPECT_EQ(QWR_ISHOLIDAY(saturday, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QWR_ISHOLIDAY(0, 0, nullptr, nullptr, nullptr), 1);  // no date is no business day
}

// --- business-day rules -------------------------------------------------------------

TEST(BusinessDayRules, WorkedExamples) {
    struct Case {
        int16_t year, month, day, rule;
        double expected;
    };
    const Case cases[] = {
        {98, 2, 31, 0, serial(1998, 3, 2)},   // 31 Feb clamps to Saturday 28 Feb, following to Monday
        {98, 2, 31, 1, serial(1998, 2, 27)},  // modified following turns back to Friday
        {98, 2, 31, 8, serial(1998, 2, 27)},   {98, 2, 31, 2, serial(1998, 2, 27)},
        {98, 2, 31, 3, serial(1998, 2, 28)},   {100, 2, 30, 3, serial(2000, 2, 29)},  // year 100 is 2000, a leap year
        {2100, 2, 29, 3, serial(2100, 2, 28)},                                        // 2100 is not
        {2000, 1, 1, 4, serial(2000, 1, 31)},  {2000, 1, 1, 5, serial(2000, 1, 31)},  // Monday
        {2000, 4, 12, 5, serial(2000, 4, 28)},                                        // 30 April is a Sunday
        {2000, 4, 12, 6, serial(2000, 4, 1)},                                         // a Saturday, not adjusted
        {2000, 4, 12, 7, serial(2000, 4, 3)},  {2000, 3, 1, 9, serial(2000, 3, 15)},
        {2000, 3, 1, 12, serial(2000, 3, 10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QWR_ADJUSTDATE(c.year, c.month, c.day, c.rule, 3, nullptr, nullptr, nullptr), c.expected)
            << c.year << "-" << c.month << "-" << c.day << " rule " << c.rule;
}

// Every rule over nine years of months, from several days of the month
// (including days past the month end), under three weekends and holiday
// lists that hit month ends, first days, third Wednesdays, the days after
// them and second Fridays.
TEST(BusinessDayRules, EveryRuleAgainstTheCalendar) {
    std::vector<double> list1, list2, list3;
    int i = 0;
    for (int y = 1996; y <= 2004; ++y)
        for (unsigned m = 1; m <= 12; ++m, ++i) {
            const year_month ym{year{y}, month{m}};
            const sys_days w3{ym / Wednesday[3]};
            if (i % 3 == 0) list1.push_back(serial(sys_days{ym / last}));
            if (i % 3 == 1) list1.push_back(serial(sys_days{ym / last} - days{1}) + 0.4);
            if (i % 4 == 1) list2.push_back(serial(w3));
            if (i % 7 == 3) {
                list2.push_back(serial(w3 + days{1}));
                list2.push_back(serial(w3 - days{1}));
            }
            if (i % 5 == 2) list3.push_back(serial(sys_days{ym / Friday[2]}));
            if (i % 6 == 5) list3.push_back(serial(sys_days{ym / 1}));
        }
    while (list3.size() % 4 != 0) list3.push_back(0);
    const HolidayList hols1(list1), hols2(1, list2.size(), list2), hols3(list3.size() / 4, 4, list3);

    for (unsigned mask : {3u, 0u, 96u}) {
        Calendar cal;
        cal.weekend_mask = mask;
        for (const auto* list : {&list1, &list2, &list3})
            for (double h : *list)
                if (h > 0) cal.holidays.insert(static_cast<long>(h));
        for (int y = 1996; y <= 2004; ++y)
            for (unsigned m = 1; m <= 12; ++m)
                for (unsigned d : {1u, 14u, 28u, 29u, 30u, 31u, 35u})
                    for (int rule = 0; rule <= 12; ++rule) {
                        const double got =
                            QWR_ADJUSTDATE(static_cast<int16_t>(y), static_cast<int16_t>(m), static_cast<int16_t>(d),
                                           static_cast<int16_t>(rule), static_cast<int16_t>(mask), hols1.get(),
                                           hols2.get(), hols3.get());
                        ASSERT_EQ(got, serial(expected_adjusted(cal, y, m, d, rule)))
                            << y << "-" << m << "-" << d << " rule " << rule << " mask " << mask;
                    }
    }
}

// A walk may step over at most 1001 holidays in a row; longer runs, and a
// weekend of every day, give no date.
TEST(BusinessDayRules, WalkGuard) {
    const double start = serial(2001, 1, 1);
    std::vector<double> run;
    for (int k = 0; k < 1002; ++k) run.push_back(start + k);
    const HolidayList longest(std::vector<double>(run.begin(), run.end() - 1)), too_long(run);
    EXPECT_EQ(QWR_ADJUSTDATE(2001, 1, 1, 0, 0, longest.get(), nullptr, nullptr), start + 1001);
    EXPECT_EQ(QWR_ADJUSTDATE(2001, 1, 1, 0, 0, too_long.get(), nullptr, nullptr), 0);
    for (int16_t rule : {0, 1, 2, 5, 7, 8, 9, 10, 11, 12})
        EXPECT_EQ(QWR_ADJUSTDATE(2001, 1, 1, rule, 127, nullptr, nullptr, nullptr), 0) << rule;
    EXPECT_EQ(QWR_ADJUSTDATE(2001, 1, 1, 0, -1, nullptr, nullptr, nullptr), 0);
    for (int16_t rule : {3, 4, 6})  // no holiday test
        EXPECT_NE(QWR_ADJUSTDATE(2001, 1, 1, rule, 127, nullptr, nullptr, nullptr), 0) << rule;
    EXPECT_EQ(QWR_JUMPDAYS(start, 5, 0, 127, nullptr, nullptr, nullptr), 0);
}

// --- jumps ------------------------------------------------------------------------------

TEST(Jumps, BusinessAndCalendarDays) {
    const double fri = serial(2001, 1, 5), sat = fri + 1, mon = fri + 3;
    const HolidayList hols({mon, mon + 2});  // Monday 8 and Wednesday 10 January
    EXPECT_EQ(QWR_JUMPDAYS(fri, 1, 0, 3, nullptr, nullptr, nullptr), mon);
    EXPECT_EQ(QWR_JUMPDAYS(fri, 1, 1, 3, nullptr, nullptr, nullptr), sat);  // calendar days
    EXPECT_EQ(QWR_JUMPDAYS(fri, -3, 7, 3, nullptr, nullptr, nullptr), fri - 3);
    EXPECT_EQ(QWR_JUMPDAYS(sat, 0, 0, 3, nullptr, nullptr, nullptr), mon);
    EXPECT_EQ(QWR_JUMPDAYS(sat + 0.5, 0, 1, 3, nullptr, nullptr, nullptr), sat + 0.5);
    EXPECT_EQ(QWR_JUMPDAYS(mon, -1, 0, 3, nullptr, nullptr, nullptr), fri);
    EXPECT_EQ(QWR_JUMPDAYS(fri, 1, 0, 3, hols.get(), nullptr, nullptr), mon + 1);
    EXPECT_EQ(QWR_JUMPDAYS(fri, 2, 0, 3, nullptr, nullptr, hols.get()), mon + 3);
    EXPECT_EQ(QWR_JUMPDAYS(mon + 4, -3, 0, 3, nullptr, hols.get(), nullptr), fri);
}

// One case per frequency class of the coupon jump.
TEST(Jumps, CouponFrequencyClasses) {
    struct Case {
        const char* what;
        double start;
        int16_t n, cpa, rule;
        double expected;
    };
    const double fri = serial(2001, 1, 5);
    const Case cases[] = {
        {"monthly, day clamped", serial(2001, 1, 31), 1, 12, 3, serial(2001, 2, 28)},
        {"monthly, leap February", serial(2000, 1, 31), 1, 12, 3, serial(2000, 2, 29)},
        {"monthly, back over a year end", serial(2001, 1, 15), -13, 12, 3, serial(1999, 12, 15)},
        {"cpa 5 steps two months", serial(2001, 1, 15), 2, 5, 3, serial(2001, 5, 15)},
        {"cpa 7 steps one month", serial(2001, 1, 10), 3, 7, 3, serial(2001, 4, 10)},
        {"quarterly", serial(2001, 11, 30), 1, 4, 3, serial(2002, 2, 28)},
        {"quarterly back", serial(2001, 11, 30), -4, 4, 3, serial(2000, 11, 30)},
        {"annual from a leap day", serial(2000, 2, 29), 1, 1, 3, serial(2001, 2, 28)},
        {"four years from a leap day", serial(2000, 2, 29), 4, 1, 3, serial(2004, 2, 29)},
        {"negative cpa: years backward", serial(2001, 1, 15), 1, -1, 3, serial(2000, 1, 15)},
        {"13 a year: 28 days", fri, 2, 13, 3, fri + 56},
        {"24 a year: 15 days", fri, 1, 24, 3, fri + 15},
        {"26 a year: 14 days", fri, -1, 26, 3, fri - 14},
        {"52 a year: 7 days", fri, 3, 52, 3, fri + 21},
        {"239 a year: 1 day", fri, 1, 239, 3, fri + 1},
        {"250: business days", fri, 1, 250, 3, fri + 3},
        {"360: calendar days, then the rule", fri, 1, 360, 0, fri + 3},
        {"365: calendar days, unadjusted", fri, 1, 365, 3, fri + 1},
        {"0: to 2070, unadjusted (a Saturday)", serial(2001, 3, 15), 2, 0, 0, serial(2070, 3, 15)},
        {"0 backward: to 1900", serial(2001, 3, 15) + 0.5, -1, 0, 0, serial(1900, 3, 15) + 0.5},
        {"no coupons: start as given", fri + 1.5, 0, 12, 0, fri + 1.5},
        {"rule applied after the jump", serial(2000, 8, 31), 1, 12, 1, serial(2000, 9, 29)},
        {"rule out of range", fri, 1, 12, 13, 0},
        {"start not a date", 0, 1, 12, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QWR_JUMPCPNS(c.start, c.n, c.cpa, c.rule, 3, nullptr, nullptr, nullptr), c.expected) << c.what;

    // Monthly modified-following ladder from a month end.
    Calendar cal;
    const sys_days start = sys_days{year{2004} / January / 31};
    for (int n = -24; n <= 24; ++n)
        EXPECT_EQ(QWR_JUMPCPNS(serial(start), static_cast<int16_t>(n), 12, 1, 3, nullptr, nullptr, nullptr),
                  n == 0 ? serial(start) : serial(cal.modified_following(add_months(start, n))))
            << n;
}

TEST(DaysBetween, WorkedExamples) {
    const double fri = serial(2001, 1, 5);
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri, fri + 3, 0, 3, nullptr, nullptr, nullptr), 1);  // to Monday
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri, fri + 2, 0, 3, nullptr, nullptr, nullptr), 1);  // to Sunday
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri + 3, fri, 0, 3, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri, fri + 0.7, 0, 3, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri, fri + 14, 0, 3, nullptr, nullptr, nullptr), 10);
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri + 14, fri, 0, 3, nullptr, nullptr, nullptr), -10);
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri, fri + 14, 1, 3, nullptr, nullptr, nullptr), 14);
    EXPECT_EQ(QWR_DAYS_BETWEEN(fri + 14, fri, -1, 3, nullptr, nullptr, nullptr), -14);
}

// Business-day counts in both directions against the day-by-day walk, over
// pairs within six weeks of each other, weekends and a holiday list.
TEST(DaysBetween, BothDirectionsAgainstTheWalk) {
    const sys_days base = sys_days{year{2003} / December / 1};
    std::vector<double> listed;
    for (int k : {3, 4, 24, 25, 31, 32, 46, 60, 61})  // some on weekends, some repeated below
        listed.push_back(serial(base + days{k}));
    listed.push_back(serial(base + days{24}) + 0.5);
    const HolidayList hols(2, listed.size() / 2, listed);
    for (unsigned mask : {3u, 0u, 96u}) {
        Calendar cal;
        cal.weekend_mask = mask;
        for (double h : listed) cal.holidays.insert(static_cast<long>(h));
        for (int a = 0; a < 45; ++a)
            for (int b = a - 42; b <= a + 42; ++b) {
                const sys_days from = base + days{a}, to = base + days{b};
                ASSERT_EQ(QWR_DAYS_BETWEEN(serial(from), serial(to), 0, static_cast<int16_t>(mask), nullptr, hols.get(),
                                           nullptr),
                          walked_days_between(cal, from, to))
                    << a << " -> " << b << " mask " << mask;
            }
    }
}

// Long spans: forward counts stop at 10000, backward ones do not; either way
// the answer comes at once, even when no day is a business day.
TEST(DaysBetween, LongSpans) {
    Calendar cal;
    const double from = serial(2000, 1, 3);
    EXPECT_EQ(QWR_DAYS_BETWEEN(from, from + 30000, 0, 3, nullptr, nullptr, nullptr), 10000);
    const double far = 1000000;
    int weekdays_between = 0;
    for (double s = 62; s < far; ++s) weekdays_between += cal.is_business(day_of(s)) ? 1 : 0;
    EXPECT_EQ(QWR_DAYS_BETWEEN(far, 61, 0, 3, nullptr, nullptr, nullptr), -(1 + weekdays_between));
    const int32_t whole_range = QWR_DAYS_BETWEEN(top_serial, 1, 0, 3, nullptr, nullptr, nullptr);
    EXPECT_NEAR(whole_range, -(top_serial - 2) * 5 / 7, 3);
    EXPECT_EQ(QWR_DAYS_BETWEEN(top_serial, 1, 0, 127, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(QWR_DAYS_BETWEEN(1, top_serial, 0, -1, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(QWR_DAYS_BETWEEN(1, top_serial, 0, 0, nullptr, nullptr, nullptr), 10000);
}

// --- tenor texts ---------------------------------------------------------------------------

TEST(TenorTexts, KnownForms) {
    Calendar cal;
    const sys_days spot = sys_days{year{2000} / March / 31};  // a Friday at a month end
    struct Case {
        const char* text;
        sys_days expected;
    };
    const Case cases[] = {
        {"3M", cal.modified_following(add_months(spot, 3))},
        {"3m", cal.modified_following(add_months(spot, 3))},
        {"  6M", cal.modified_following(add_months(spot, 6))},
        {"-1M", cal.modified_following(add_months(spot, -1))},
        {"1Y", cal.modified_following(add_months(spot, 12))},
        {"10y", cal.modified_following(add_months(spot, 120))},
        {"2W", cal.following(spot + days{14})},
        {"+1w", cal.following(spot + days{7})},
        {"10D", cal.following(spot + days{10})},
        {"1d", cal.following(spot + days{1})},
        {"ON", cal.following(spot + days{1})},
        {"tn", cal.following(spot + days{1})},
        {"oN", cal.following(spot + days{1})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QWR_CONVERTDATE(serial(spot), c.text, 3, nullptr), serial(c.expected)) << c.text;

    // The one list is consulted.
    const HolidayList hols({serial(spot + days{3})});
    EXPECT_EQ(QWR_CONVERTDATE(serial(spot), "ON", 3, hols.get()), serial(spot + days{4}));
}

TEST(TenorTexts, UnknownFormsAndOddTexts) {
    const double spot = serial(2000, 3, 31);
    for (const char* text : {"3X", "M", "", "3M ", "1N", "ONN", "XN", "3", "12"})
        EXPECT_EQ(QWR_CONVERTDATE(spot, text, 3, nullptr), 0) << "'" << text << "'";
    EXPECT_EQ(QWR_CONVERTDATE(spot, nullptr, 3, nullptr), 0);
    EXPECT_EQ(QWR_CONVERTDATE(0, "3M", 3, nullptr), 0);
    EXPECT_EQ(QWR_CONVERTDATE(top_serial + 1, "ON", 3, nullptr), 0);

    // A text in a buffer of exactly its own size, and very long texts.
    const double three_months = QWR_CONVERTDATE(spot, "3M", 3, nullptr);
    auto exact = std::make_unique<char[]>(3);
    std::memcpy(exact.get(), "3M", 3);
    EXPECT_EQ(QWR_CONVERTDATE(spot, exact.get(), 3, nullptr), three_months);
    const std::string padded = std::string(100000, ' ') + "3M";
    EXPECT_EQ(QWR_CONVERTDATE(spot, padded.c_str(), 3, nullptr), three_months);
    const std::string zeros = std::string(100000, '0') + "3M";
    EXPECT_EQ(QWR_CONVERTDATE(spot, zeros.c_str(), 3, nullptr), three_months);
    const std::string junk = "3" + std::string(100000, 'x') + "Q";
    EXPECT_EQ(QWR_CONVERTDATE(spot, junk.c_str(), 3, nullptr), 0);
    // Counts too large for any calendar give no date or a finite serial, never a hang.
    EXPECT_EQ(QWR_CONVERTDATE(spot, "99999999999Y", 3, nullptr), 0);
    EXPECT_TRUE(std::isfinite(QWR_CONVERTDATE(spot, "99999999999D", 3, nullptr)));
    EXPECT_TRUE(std::isfinite(QWR_CONVERTDATE(spot, "-99999999999M", 3, nullptr)));
}

// --- weekend roll by serial arithmetic ------------------------------------------------------

TEST(WorkDay, WeekendsMoveToMonday) {
    const double sat = serial(2000, 1, 1);
    EXPECT_EQ(QWR_WORK_DAY(sat), sat + 2);
    EXPECT_EQ(QWR_WORK_DAY(sat + 1.25), sat + 2.25);
    for (int i = 2; i < 7; ++i) EXPECT_EQ(QWR_WORK_DAY(sat + i + 0.5), sat + i + 0.5) << i;
}

// --- bad input -----------------------------------------------------------------------------

TEST(CalendarBadInput, DatesCodesAndMonthsOutOfRange) {
    const double fri = serial(2001, 1, 5);
    for (double bad : {0.0, -1.0, 0.99, top_serial + 1, 1e300, -1e300, nan_value}) {
        EXPECT_EQ(QWR_JUMPDAYS(bad, 1, 0, 3, nullptr, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(QWR_JUMPCPNS(bad, 1, 12, 0, 3, nullptr, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(QWR_DAYS_BETWEEN(bad, fri, 0, 3, nullptr, nullptr, nullptr), 0) << bad;
        EXPECT_EQ(QWR_DAYS_BETWEEN(fri, bad, 1, 3, nullptr, nullptr, nullptr), 0) << bad;
    }
    for (int16_t rule : {-1, 13, 100, INT16_MIN, INT16_MAX}) {
        EXPECT_EQ(QWR_ADJUSTDATE(2001, 1, 5, rule, 3, nullptr, nullptr, nullptr), 0) << rule;
        EXPECT_EQ(QWR_JUMPCPNS(fri, 1, 4, rule, 3, nullptr, nullptr, nullptr), 0) << rule;
    }
    // A month outside 1..12 is no date under every rule.
    for (int16_t month : {0, 13, -1, 14, INT16_MIN, INT16_MAX})
        for (int16_t rule = 0; rule <= 12; ++rule)
            EXPECT_EQ(QWR_ADJUSTDATE(2001, month, 15, rule, 3, nullptr, nullptr, nullptr), 0)
                << month << " rule " << rule;
    // Extreme days and years give some date, and the walking rules still land on a business day.
    for (int16_t year : {INT16_MIN, -1, 0, 199, 200, 1899, INT16_MAX})
        for (int16_t day : {INT16_MIN, -1, 0, 1, 32, INT16_MAX}) {
            const double s = QWR_ADJUSTDATE(year, 6, day, 0, 3, nullptr, nullptr, nullptr);
            EXPECT_TRUE(std::isfinite(s)) << year << " " << day;
            if (s >= 1) {
                EXPECT_EQ(QWR_ISHOLIDAY(s, 3, nullptr, nullptr, nullptr), 0) << year << " " << day;
            }
        }
    // Business-day jumps of the full short range end.
    EXPECT_GT(QWR_JUMPDAYS(fri, INT16_MAX, 0, 3, nullptr, nullptr, nullptr), fri);
    EXPECT_LT(QWR_JUMPDAYS(fri, INT16_MIN, 0, 3, nullptr, nullptr, nullptr), fri);
    EXPECT_GT(QWR_JUMPCPNS(fri, INT16_MAX, 250, 0, 3, nullptr, nullptr, nullptr), fri);
    EXPECT_GT(QWR_JUMPCPNS(fri, INT16_MAX, 1, 0, 3, nullptr, nullptr, nullptr), fri);
}
