// The model's calendar: twelve months of fixed length, no leap years.
#pragma once

// Month lengths; February has 28 days in every year.
inline constexpr int dayMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Length of the month before `month` (1..12): the day carried into day 0.
inline int previousMonthLength(int month) { return dayMonth[(month + 10) % 12]; }
