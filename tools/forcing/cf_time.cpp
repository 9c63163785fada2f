/*
 * Converts between civil dates and hour counts in three calendars, reads CF "UNIT since DATE"
 * strings, and turns time values into whole hours. Every count starts at one day 0 per calendar:
 * Julian day numbers for Mixed and Proleptic, 0000-01-01 for NoLeap. parseTimeUnits stores its
 * reference instant in seconds from that day 0, and stampHour and stampWithinYears scale values
 * onto the same origin. Units and conversions must therefore use the same calendar. civilHour
 * inverts hourNumber.
 */
#include "cf_time.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kinflow {

namespace {

// Days of a 365-day year before each month's first day; for March it is 31 + 28 = 59.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool gregorianLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Julian day numbers (Fliegel and Van Flandern); valid for years from 1.
std::int64_t gregorianDay(int y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, so each leap day falls at
  // the end of a counted year. Trace for 2000-01-01: a=1, yy=6799, mm=10, giving 1 + 306 + 2481635
  // + 1699 - 67 + 16 - 32045 = 2451545.
  const std::int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

std::int64_t julianDay(int y, int m, int d) {
  // This is the Gregorian formula without the century corrections, on the same day-number scale.
  const std::int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
}

// Richards' inversion of the day number, Gregorian or Julian.
void fromDayNumber(std::int64_t j, bool gregorian, int& y, int& m, int& d) {
  std::int64_t f = j + 1401;
  // For Gregorian dates this adds the century leap days the Julian count would include. Trace for
  // 2451545: f=2452959, e=9811839, g=306, h=1532, which gives day 1, month 1, year 2000.
  if (gregorian) f += (((4 * j + 274277) / 146097) * 3) / 4 - 38;
  const std::int64_t e = 4 * f + 3, g = (e % 1461) / 4, h = 5 * g + 2;
  d = static_cast<int>((h % 153) / 5 + 1);
  m = static_cast<int>(((h / 153 + 2) % 12) + 1);
  y = static_cast<int>(e / 1461 - 4716 + (12 + 2 - m) / 12);
}

constexpr std::int64_t kFirstGregorianDay = 2299161;  // 1582-10-15

std::int64_t dayNumber(Calendar calendar, int y, int m, int d) {
  switch (calendar) {
    case Calendar::NoLeap:
      // Day 0 is 0000-01-01, so 0001-03-01 is 365 + 59 + 0 = 424.
      return static_cast<std::int64_t>(y) * 365 + kDaysBefore[m - 1] + d - 1;
    case Calendar::Proleptic:
      return gregorianDay(y, m, d);
    case Calendar::Mixed:
      break;
  }
  const std::int64_t g = gregorianDay(y, m, d);
  // A date whose Gregorian number precedes the reform is counted as a Julian date instead.
  return g >= kFirstGregorianDay ? g : julianDay(y, m, d);
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // The result rounds toward minus infinity, so floorDiv(-1, 24) is -1 and hour -1 falls at 23:00
  // of day -1.
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}  // namespace

bool parseCalendar(const std::string& name, Calendar& calendar) {
  std::string lower;
  // Matching ignores case; `calendar` is left unchanged when the name is refused.
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == "standard" || lower == "gregorian") {
    calendar = Calendar::Mixed;
  } else if (lower == "proleptic_gregorian") {
    calendar = Calendar::Proleptic;
  } else if (lower == "noleap" || lower == "365_day") {
    calendar = Calendar::NoLeap;
  } else {
    return false;
  }
  return true;
}

bool validDate(Calendar calendar, int y, int m, int d) {
  static constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  int length = kLength[m - 1];
  if (m == 2 && calendar != Calendar::NoLeap) {
    // This test is reached only for February, so it marks every Mixed year up to 1582 as Julian.
    // For example, 1500-02-29 is valid in Mixed but not in Proleptic.
    const bool julianPart = calendar == Calendar::Mixed && (y < 1582 || (y == 1582 && m < 10));
    if (julianPart ? y % 4 == 0 : gregorianLeap(y)) length = 29;
  }
  if (d > length) return false;
  // The ten days the Gregorian reform skipped do not exist in the mixed calendar.
  return !(calendar == Calendar::Mixed && y == 1582 && m == 10 && d > 4 && d < 15);
}

std::int64_t hourNumber(Calendar calendar, const CivilHour& at) {
  // The date is not checked here; callers pass dates that validDate accepts.
  return dayNumber(calendar, at.year, at.month, at.day) * 24 + at.hour;
}

CivilHour civilHour(Calendar calendar, std::int64_t hour) {
  const std::int64_t day = floorDiv(hour, 24);
  CivilHour at;
  at.hour = static_cast<int>(hour - day * 24);
  if (calendar == Calendar::NoLeap) {
    at.year = static_cast<int>(floorDiv(day, 365));
    const int dayOfYear = static_cast<int>(day - static_cast<std::int64_t>(at.year) * 365);
    at.month = 12;
    while (kDaysBefore[at.month - 1] > dayOfYear) --at.month;
    at.day = dayOfYear - kDaysBefore[at.month - 1] + 1;
  } else {
    fromDayNumber(day, calendar == Calendar::Proleptic || day >= kFirstGregorianDay, at.year,
                  at.month, at.day);
  }
  return at;
}

bool parseTimeUnits(const std::string& text, Calendar calendar, TimeUnits& units,
                    std::string& error) {
  char word[32] = {0};
  char since[16] = {0};
  int consumed = 0;
  // %n records how many characters were read, including the spaces after "since", so the date is
  // read from that point. Unit names are matched case-sensitively.
  if (std::sscanf(text.c_str(), " %31s %15s %n", word, since, &consumed) != 2 ||
      std::string(since) != "since") {
    error = "is not of the form \"UNIT since DATE\"";
    return false;
  }
  const std::string unit = word;
  if (unit == "seconds" || unit == "second" || unit == "secs" || unit == "sec" || unit == "s") {
    units.secondsPerUnit = 1.0;
  } else if (unit == "minutes" || unit == "minute" || unit == "mins" || unit == "min") {
    units.secondsPerUnit = 60.0;
  } else if (unit == "hours" || unit == "hour" || unit == "hrs" || unit == "hr" || unit == "h") {
    units.secondsPerUnit = 3600.0;
  } else if (unit == "days" || unit == "day" || unit == "d") {
    units.secondsPerUnit = 86400.0;
  } else {
    error = "counts in \"" + unit + "\" (seconds, minutes, hours or days needed)";
    return false;
  }

  // DATE [T| ]hh[:mm[:ss[.fff]]] [Z|UTC|GMT|+hh[:mm]|-hh[:mm]]
  const char* s = text.c_str() + consumed;
  int y = 0, mo = 0, d = 0, used = 0;
  // A reference beyond year 9999 is refused with the rest: day numbers of
  // such years would overflow.
  if (std::sscanf(s, "%d-%d-%d%n", &y, &mo, &d, &used) != 3 || y > 9999 ||
      !validDate(calendar, y, mo, d)) {
    error = "has no valid reference date after \"since\"";
    return false;
  }
  s += used;
  int h = 0, mi = 0;
  double sec = 0.0;
  if (*s == 'T' || *s == 't' || *s == ' ') {
    const char* t = s + 1;
    while (*t == ' ') ++t;
    if (std::isdigit(static_cast<unsigned char>(*t))) {
      used = 0;
      // The comma expressions reset `sec` and then `mi` before each shorter form. A failed longer
      // scan may already have written them.
      if (std::sscanf(t, "%d:%d:%lf%n", &h, &mi, &sec, &used) == 3 ||
          (sec = 0.0, std::sscanf(t, "%d:%d%n", &h, &mi, &used) == 2) ||
          (mi = 0, std::sscanf(t, "%d%n", &h, &used) == 1)) {
        // When no form matches, `s` still points at the separator, so the check for trailing text
        // refuses a 'T' that is followed by something other than a time.
        s = t + used;
      }
    }
  }
  // Seconds up to 61 leave room for a leap second.
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0.0 || sec >= 61.0) {
    error = "has a reference time out of range";
    return false;
  }
  while (*s == ' ') ++s;
  int offsetMinutes = 0;
  if (*s == '+' || *s == '-') {
    const int sign = *s == '-' ? -1 : 1;
    int oh = 0, om = 0;
    const char* o = s + 1;
    if (std::sscanf(o, "%d:%d%n", &oh, &om, &used) == 2) {
      o += used;
    } else if (std::sscanf(o, "%d%n", &oh, &used) == 1) {
      // Exactly four digits are read as hhmm, so "+0530" becomes 5 hours 30 minutes, while "+05"
      // means 5 hours.
      if (used == 4) om = oh % 100, oh /= 100;  // +hhmm
      o += used;
    } else {
      error = "has an unreadable time-zone offset";
      return false;
    }
    offsetMinutes = sign * (oh * 60 + om);
    s = o;
  } else if (*s == 'Z' || *s == 'z') {
    ++s;
  } else if (std::string(s).rfind("UTC", 0) == 0 || std::string(s).rfind("GMT", 0) == 0) {
    s += 3;
  }
  while (*s == ' ') ++s;
  if (*s != '\0') {
    error = "has unexpected text after the reference date: \"" + std::string(s) + "\"";
    return false;
  }
  // A local reference time is that many minutes ahead of UTC.
  units.referenceSeconds = static_cast<double>(dayNumber(calendar, y, mo, d)) * 86400.0 +
                           h * 3600.0 + mi * 60.0 + sec - offsetMinutes * 60.0;
  return true;
}

namespace {

double hoursOf(const TimeUnits& units, double value) {
  return (units.referenceSeconds + value * units.secondsPerUnit) / 3600.0;
}

}  // namespace

bool stampHour(const TimeUnits& units, double value, std::int64_t& hour) {
  // A finite value can still overflow to infinity once scaled; the negated comparison below
  // refuses that case as well.
  if (!std::isfinite(value)) return false;
  const double hours = hoursOf(units, value);
  const double whole = std::round(hours);
  // Beyond 2^53 hours no value is told apart from its neighbours, and the
  // conversion below would overflow long before.
  if (!(std::fabs(whole) < 9007199254740992.0) || std::fabs(hours - whole) > 1.0 / 60.0)
    return false;
  hour = static_cast<std::int64_t>(whole);
  return true;
}

bool stampWithinYears(const TimeUnits& units, Calendar calendar, double value) {
  const double hours = hoursOf(units, value);
  // From the end of the first hour of year 1 to the end of the last of 9999,
  // with the minute stampHour allows either side.
  const double first =
      static_cast<double>(hourNumber(calendar, CivilHour{1, 1, 1, 1})) - 1.0 / 60.0;
  const double last =
      static_cast<double>(hourNumber(calendar, CivilHour{9999, 12, 31, 23}) + 1) + 1.0 / 60.0;
  return hours >= first && hours <= last;  // false for NaN
}

std::string formatHour(const CivilHour& at) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00", at.year, at.month, at.day, at.hour);
  return text;
}

}  // namespace kinflow
