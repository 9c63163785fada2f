/*
 * Reads a "time,<column>" CSV into a map keyed by hour and takes single months back out of it.
 * readFlowSeries checks the header and refuses mixed daily and hourly rows or times that do not
 * increase. A daily value is spread over its 24 hour keys. monthOfSeries looks up every hour of a
 * month in the run's calendar and stops the run at the first hour it lacks.
 */
#include "case/flow_series.h"

#include <cstdio>

#include "base/console.h"
#include "base/safe_files.h"
#include "base/csv_records.h"
#include "base/text_tokens.h"
#include "case/csv_table.h"
#include "model/calendar.h"

namespace kinflow {

namespace {

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:00" (a space for the T too); false otherwise.
bool parseTime(const std::string& text, int& year, int& month, int& day, int& hour, bool& daily) {
  int y = 0, m = 0, d = 0, h = 0, minute = 0;
  char sep = 0;
  int used = 0;
  // %n stores how many characters sscanf consumed, so `used == 10` refuses text left over after
  // the last field.
  if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &used) == 3 &&
      used == 10) {
    daily = true;
  } else if (text.size() == 16 &&
             std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &y, &m, &d, &sep, &h, &minute,
                         &used) == 6 &&
             used == 16 && (sep == 'T' || sep == ' ') && minute == 0 && h >= 0 && h < 24) {
    daily = false;
  } else {
    return false;
  }
  // Digits only where digits belong.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // February allows 29 in any year; monthOfSeries only asks for the days its calendar gives the
  // month.
  if (m < 1 || m > 12 || d < 1 || d > (m == 2 ? 29 : dayMonth[m - 1])) return false;
  year = y, month = m, day = d, hour = h;
  return true;
}

}  // namespace

long long hourKey(int year, int month, int day, int hour) {
  // Each month gets 32 day slots and each day 24 hours, so keys grow with time and never repeat,
  // though there are gaps between months.
  return ((static_cast<long long>(year) * 12 + (month - 1)) * 32 + day) * 24 + hour;
}

FlowSeries readFlowSeries(const std::string& path, const std::string& subject,
                          const std::string& column, bool negativeAllowed) {
  FlowSeries series;
  series.path = path;
  bool header = false, daily = false;
  // The key of the last hour covered so far, -1 before the first data row; that value also skips
  // the mixed-kind check on the first row.
  long long last = -1;
  readCsvRecords(path, subject, [&](CsvRecord& record) {
    const int row = record.line;
    const std::vector<std::string>& f = record.fields;
    const std::string where = joined(subject, " row ", row);
    if (!header) {
      if (f.size() != 2 || f[0] != "time" || f[1] != column) {
        stopRun(joined(where, ": the header must be time,", column));
      }
      header = true;
      return;
    }
    if (f.size() != 2)
      stopRun(joined(where, ": expected 2 fields (time, ", column, "), found ", f.size()));
    int y = 0, m = 0, d = 0, h = 0;
    bool rowDaily = false;
    if (!parseTime(f[0], y, m, d, h, rowDaily)) {
      stopRun(joined(where, ", column time: '", shownField(f[0]),
                     "' is not a time YYYY-MM-DD or YYYY-MM-DDTHH:00"));
    }
    if (last >= 0 && rowDaily != daily) {
      stopRun(joined(where, ", column time: hourly and daily rows are mixed"));
    }
    daily = rowDaily;
    double value = 0.0;
    if (!parseDouble(f[1], value))
      stopRun(joined(where, ", column ", column, ": '", shownField(f[1]), "' is not a number"));
    if (value < 0.0 && !negativeAllowed)
      stopRun(joined(where, ", column ", column, ": ", shownField(f[1]), " is negative"));
    const long long key = hourKey(y, m, d, h);
    if (key <= last)
      stopRun(
          joined(where, ", column time: ", shownField(f[0]), " does not follow the row before"));
    // A daily row covers key to key+23, so a repeated day or an hour inside it fails the `key <=
    // last` check on the next row.
    last = key + (daily ? 23 : 0);
    for (int k = 0; k < (daily ? 24 : 1); ++k) series.hours[key + k] = value;
  });
  if (!header) stopRun(joined(subject, " is empty: the header must be time,", column));
  if (series.hours.empty()) stopRun(joined(subject, " holds no value"));
  return series;
}

std::vector<double> monthOfSeries(const FlowSeries& series, const std::string& subject, int year,
                                  int month, CalendarKind calendar) {
  const int days = monthLength(year, month, calendar);
  std::vector<double> hours(static_cast<std::size_t>(days) * kHoursPerDay);
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < kHoursPerDay; ++h) {
      const auto at = series.hours.find(hourKey(year, month, d, h));
      if (at == series.hours.end()) {
        char time[32];
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:00", year, month, d, h);
        stopRun(joined(subject, " holds no value for ", time, ", which the run needs"));
      }
      hours[static_cast<std::size_t>(d - 1) * kHoursPerDay + h] = at->second;
    }
  }
  return hours;
}

}  // namespace kinflow
