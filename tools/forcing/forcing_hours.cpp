/*
 * Maps the hourly values of runoff files onto calendar hours and finds the months that can be
 * written. placeHours turns each stamp, which marks the end of an hour, into the key of the hour
 * it covers. It stops the run on duplicates and sets aside 29 February hours in the model
 * calendar. wholeMonths then walks month by month from the earliest hour to the latest. It notes
 * partial months at either end and stops the run on a gap unless gaps are allowed.
 */
#include "forcing_hours.h"

#include <cstdio>

#include "base/console.h"
#include "model/calendar.h"

namespace kinflow {

HourKey hourKey(int year, int month, int day, int hour) {
  // The key packs the date in mixed radix with 31 days in every month. Keys sort in time order but
  // are not consecutive: keys for 30 February exist and are never used.
  return ((static_cast<HourKey>(year) * 12 + (month - 1)) * 31 + (day - 1)) * 24 + hour;
}

namespace {

// This is the inverse of hourKey.
void split(HourKey key, int& year, int& month, int& day, int& hour) {
  hour = static_cast<int>(key % 24);
  key /= 24;
  day = static_cast<int>(key % 31) + 1;
  key /= 31;
  month = static_cast<int>(key % 12) + 1;
  year = static_cast<int>(key / 12);
}

// The hour after `key` in kinflow's months (in the model calendar 29
// February has no hours).
HourKey nextHour(HourKey key, CalendarKind calendar) {
  int y, m, d, h;
  split(key, y, m, d, h);
  if (++h < 24) return hourKey(y, m, d, h);
  // When the day passes the month's length in `calendar`, the hour rolls over to the next month's
  // first day.
  if (++d <= monthLength(y, m, calendar)) return hourKey(y, m, d, 0);
  if (++m <= 12) return hourKey(y, m, 1, 0);
  return hourKey(y + 1, 1, 1, 0);
}

// The stamp of the value that covers the hour: its end, in the calendar the
// files use (a leap year's 28 February ends at 29 February 00:00).
std::string endStamp(HourKey key) {
  int y, m, d, h;
  split(key, y, m, d, h);
  // Hour 23 ends at 00:00 of the next day. The rollover always uses the Standard month lengths.
  if (++h == 24) {
    h = 0;
    if (++d > monthLength(y, m, CalendarKind::Standard)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00", y, m, d, h);
  return text;
}

// The file a monthly series would hold `year`/`month` in: `path` with its
// own month's YYYYMM (or YYYY-MM, YYYY_MM) replaced; empty when the name
// holds no such month.
std::string monthlyName(const std::string& path, int fromYear, int fromMonth, int year, int month) {
  const char* separators[] = {"", "-", "_"};
  for (const char* sep : separators) {
    char from[16], to[16];
    std::snprintf(from, sizeof from, "%04d%s%02d", fromYear, sep, fromMonth);
    std::snprintf(to, sizeof to, "%04d%s%02d", year, sep, month);
    const std::size_t slash = path.find_last_of('/');
    // Only a match after the last slash is replaced, so directory names are left alone. For
    // example, "runoff_200001.nc" moved from 2000/01 to 2000/02 becomes "runoff_200002.nc".
    // Separators are tried in the order none, '-', '_'.
    const std::size_t at = path.rfind(from);
    if (at != std::string::npos && (slash == std::string::npos || at > slash)) {
      return path.substr(0, at) + to + path.substr(at + std::string(from).size());
    }
  }
  return "";
}

}  // namespace

std::string describeHour(HourKey key) {
  int y, m, d, h;
  split(key, y, m, d, h);
  char text[48];
  // The end is shown as h + 1, so the last hour of a day reads "23:00-24:00".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00-%02d:00", y, m, d, h, h + 1);
  return text;
}

Timeline placeHours(const std::vector<RunoffFile>& files, CalendarKind calendar) {
  Timeline timeline;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const RunoffFile& file = files[f];
    for (std::size_t t = 0; t < file.stamps.size(); ++t) {
      // The hour ending at the stamp starts one hour before it, in the file's calendar.
      const CivilHour start = civilHour(file.calendar, file.stamps[t] - 1);
      if (start.month == 2 && start.day == 29 && calendar == CalendarKind::Model) {
        ++timeline.leapDayHours;
        timeline.leapDay.push_back({HourSource{static_cast<int>(f), t}, start.year, start.hour});
        continue;
      }
      const HourKey key = hourKey(start.year, start.month, start.day, start.hour);
      const auto [at, added] = timeline.hours.emplace(key, HourSource{static_cast<int>(f), t});
      // A second value for an hour stops the run and names both files.
      if (!added) {
        stopRun(joined(file.path, ": the hour ", describeHour(key), " is also in ",
                       files[at->second.file].path));
      }
    }
  }
  return timeline;
}

std::vector<YearMonth> wholeMonths(const Timeline& timeline, const std::string& fileList,
                                   std::vector<std::string>& notes, bool gapsAllowed,
                                   const std::string& lastPath, CalendarKind calendar) {
  std::vector<YearMonth> months;
  if (timeline.hours.empty()) return months;
  const HourKey first = timeline.hours.begin()->first;
  const HourKey last = timeline.hours.rbegin()->first;
  int year, month, day, hour;
  split(first, year, month, day, hour);
  for (;;) {
    const int days = monthLength(year, month, calendar);
    const HourKey monthFirst = hourKey(year, month, 1, 0);
    const HourKey monthLast = hourKey(year, month, days, 23);
    // The walk ends at the first month that starts after the latest hour.
    if (monthFirst > last) break;
    char name[16];
    std::snprintf(name, sizeof name, "%04d/%02d", year, month);
    if (monthFirst < first) {
      notes.push_back(
          joined(name, " not written: the files begin with the hour ", describeHour(first)));
    } else if (monthLast > last) {
      // Monthly downloads from 00:00 on day 1 to 23:00 on the last day lack
      // the value stamped 00:00 on the next month's first day: say which.
      const HourKey missing = nextHour(last, calendar);
      std::string complete;
      // When only the month's final hour is missing, its value is the one stamped 00:00 on the
      // next month's first day.
      if (missing == monthLast) {
        int ny = year, nm = month + 1;
        if (nm > 12) nm = 1, ++ny;
        int ly, lm, ld, lh;
        split(last, ly, lm, ld, lh);
        const std::string next = lastPath.empty() ? "" : monthlyName(lastPath, ly, lm, ny, nm);
        complete = "; the value stamped " + endStamp(missing) + " would complete it" +
                   (next.empty() ? ", the first of the next month's file"
                                 : ", the first of the next month's file (" + next +
                                       " by these files' names)");
      } else {
        complete = "; the values stamped " + endStamp(missing) + " to " + endStamp(monthLast) +
                   " would complete it";
      }
      notes.push_back(
          joined(name, " not written: the files end with the hour ", describeHour(last), complete));
    } else {
      // With gaps allowed, the check is skipped; otherwise the first missing hour stops the run.
      for (int d = 1; d <= days && !gapsAllowed; ++d) {
        for (int h = 0; h < 24; ++h) {
          if (timeline.hours.count(hourKey(year, month, d, h)) == 0) {
            stopRun(joined(fileList, ": ", name, " lacks the hour ",
                           describeHour(hourKey(year, month, d, h)),
                           " (a value stamped at its end)"));
          }
        }
      }
      months.push_back({year, month});
    }
    if (++month > 12) month = 1, ++year;
  }
  return months;
}

}  // namespace kinflow
