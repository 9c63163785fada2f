// The calendars of the months. The model's: twelve months of fixed length,
// no leap years. The standard one: the same, with 29 days in the February of
// a leap year (Gregorian: every fourth year, but not centuries not divisible
// by 400).
#pragma once

namespace kinflow {

// Which calendar the months follow (--calendar).
enum class CalendarKind { Model, Standard };

// Month lengths; February has 28 days in every year.
inline constexpr int dayMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Length of the month before `month` (1..12): the day carried into day 0.
inline int previousMonthLength(int month) { return dayMonth[(month + 10) % 12]; }

inline bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of `month` (1..12) of `year` in the calendar.
inline int monthLength(int year, int month, CalendarKind calendar) {
  return dayMonth[month - 1] +
         (calendar == CalendarKind::Standard && month == 2 && isLeapYear(year) ? 1 : 0);
}

// Days of the month before `month` of `year` (December of the year before
// for January) in the calendar.
inline int previousMonthLength(int year, int month, CalendarKind calendar) {
  return month == 1 ? 31 : monthLength(year, month - 1, calendar);
}

inline constexpr int kMaxDays = 31;      // the longest month
inline constexpr int kHoursPerDay = 24;  // forcing hours of a day

}  // namespace kinflow
