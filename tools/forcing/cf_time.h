// CF time coordinates: calendars, "UNIT since DATE" units, and the hour of the
// calendar a time value falls on.
#pragma once
#include <cstdint>
#include <string>

namespace kinflow {

enum class Calendar {
  Mixed,      // standard, gregorian: Julian before 1582-10-15, Gregorian from then on
  Proleptic,  // proleptic_gregorian
  NoLeap,     // noleap, 365_day
};

// Reads a calendar attribute (empty: the CF default, standard). False for a
// calendar this tool does not handle.
bool parseCalendar(const std::string& name, Calendar& calendar);

struct CivilHour {
  int year = 0, month = 0, day = 0, hour = 0;
};

// Hours counted from a fixed day 0 of the calendar; consecutive numbers are
// consecutive hours of that calendar.
std::int64_t hourNumber(Calendar calendar, const CivilHour& at);
CivilHour civilHour(Calendar calendar, std::int64_t hour);
bool validDate(Calendar calendar, int year, int month, int day);

struct TimeUnits {
  double secondsPerUnit = 0.0;
  double referenceSeconds = 0.0;  // the reference instant, seconds from the calendar's day 0
};

// Parses "hours since 1900-01-01 00:00:00" and its CF variants (seconds,
// minutes, days; a 'T' before the time; fractional seconds; a UTC offset).
// False with `error` saying what is wrong.
bool parseTimeUnits(const std::string& text, Calendar calendar, TimeUnits& units,
                    std::string& error);

// The calendar hour of a time value; false when it does not fall on a whole
// hour (within a minute, since time values are often stored in single
// precision) or lies far beyond any calendar date.
bool stampHour(const TimeUnits& units, double value, std::int64_t& hour);

// Whether a time value stamps the end of an hour that begins within the
// years 1 to 9999 (month files are named with four digits). Judged in
// double before any conversion to an integer, so any value may be asked.
bool stampWithinYears(const TimeUnits& units, Calendar calendar, double value);

// "2000-03-05 04:00".
std::string formatHour(const CivilHour& at);

}  // namespace kinflow
