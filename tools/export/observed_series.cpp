#include "observed_series.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/csv_records.h"
#include "base/input_file.h"
#include "base/safe_files.h"
#include "base/text_tokens.h"
#include "model/calendar.h"
#include "gauge_scores.h"

namespace kinflow {

namespace {

bool digits(const std::string& s, std::size_t at, std::size_t n, int& value) {
  if (at + n > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// YYYY-MM-DD with an optional THH:00[:00][Z]; hour -1 for a day. False, with
// `why`, when the text is no such time.
bool parseTime(const std::string& s, int& year, int& month, int& day, int& hour, std::string& why) {
  int minute = 0, second = 0;
  hour = -1;
  if (!digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day)) {
    why = "is not a date YYYY-MM-DD or a time YYYY-MM-DDTHH:00";
    return false;
  }
  std::string rest = s.substr(10);
  if (!rest.empty() && rest.back() == 'Z') rest.pop_back();
  if (!rest.empty()) {
    const bool ok = (rest[0] == 'T' || rest[0] == ' ') && (rest.size() == 6 || rest.size() == 9) &&
                    digits(rest, 1, 2, hour) && rest[3] == ':' && digits(rest, 4, 2, minute) &&
                    (rest.size() == 6 || (rest[6] == ':' && digits(rest, 7, 2, second)));
    if (!ok) {
      why = "is not a date YYYY-MM-DD or a time YYYY-MM-DDTHH:00";
      return false;
    }
  }
  // A date of the Gregorian calendar, whichever calendar the run followed.
  if (month < 1 || month > 12 || day < 1 ||
      day > monthLength(year, month, CalendarKind::Standard) || hour > 23) {
    why = "is not a date of the calendar";
    return false;
  }
  if (minute != 0 || second != 0) {
    why = "is not on the hour: values are hourly or daily";
    return false;
  }
  return true;
}

}  // namespace

bool readObserved(const std::string& path, const MonthSpan& months,
                  const std::vector<std::string>& wanted, ObservedSeries& observed,
                  std::string& error) {
  std::string bytes;
  InputFile file;
  if (!readInput(path, bytes, file)) {
    error = file.kind == InputFile::kNotRegular ? notRegularLine(path) : path + " cannot be opened";
    if (file.kind != InputFile::kNotRegular && file.error != 0)
      error += std::string(": ") + std::strerror(file.error);
    return false;
  }
  // The first day of each month within the span.
  std::map<int, long long> monthStart;
  std::map<int, int> monthDays;  // each month's days in the run's calendar
  long long dayCount = 0;
  for (const ResultMonth m : months) {
    monthStart[m.year * 100 + m.month] = dayCount;
    monthDays[m.year * 100 + m.month] = m.days;
    dayCount += m.days;
  }
  CsvRecords records(bytes);
  CsvRecord record;
  std::string fault;
  if (!records.next(record, fault)) {
    error =
        fault.empty()
            ? path +
                  " is empty: expected a first line 'time,' and gauge names, or 'gauge,time,discharge'"
            : path + " " + fault;
    return false;
  }
  const std::vector<std::string> header = record.fields;
  // Long: one value a line, "gauge,time,discharge" in any order of the three.
  int gaugeAt = -1, timeAt = -1, valueAt = -1;
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k] == "gauge") gaugeAt = static_cast<int>(k);
    if (header[k] == "time") timeAt = static_cast<int>(k);
    if (header[k] == "discharge") valueAt = static_cast<int>(k);
  }
  const bool longForm = header.size() == 3 && gaugeAt >= 0 && timeAt >= 0 && valueAt >= 0;
  observed = ObservedSeries();
  const std::unordered_set<std::string> runGauges(wanted.begin(), wanted.end());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t days = static_cast<std::size_t>(dayCount);
  // Per gauge of the run: which days have a line of their own (1) or lines
  // by the hour (2), and which hours have a line, so that a time given twice
  // is refused.
  std::vector<std::vector<char>> dayKind, hourSeen;
  // Every name the file gives: its column among the run's gauges, or -1.
  std::unordered_map<std::string, int> columnOf;
  const auto addName = [&](const std::string& name, const std::string& where) {
    if (columnOf.size() == kMostObservedNames) {
      error = where + "more than " + std::to_string(kMostObservedNames) +
              " gauge names; one file takes at most " + std::to_string(kMostObservedNames);
      return -2;
    }
    int column = -1;
    if (runGauges.count(name) != 0) {
      column = static_cast<int>(observed.names.size());
      observed.names.push_back(name);
      observed.daily.emplace_back(days, nan);
      observed.hourly.emplace_back(days * 24, nan);
      dayKind.emplace_back(days, 0);
      hourSeen.emplace_back(days * 24, 0);
    } else {
      observed.others.push_back(name);
    }
    columnOf.emplace(name, column);
    return column;
  };
  std::vector<int> columns;  // wide: per column after the time, its gauge's column or -1
  if (!longForm) {
    if (header.size() < 2 || (header[0] != "time" && header[0] != "date")) {
      error = path + " line 1: expected 'time,' and the gauges' names, or 'gauge,time,discharge'";
      return false;
    }
    const std::string where = path + " line 1: ";
    for (std::size_t c = 1; c < header.size(); ++c) {
      if (header[c].empty()) {
        error = where + "column " + std::to_string(c + 1) + " has no gauge name";
        return false;
      }
      if (columnOf.count(header[c]) != 0) {
        error = where + "the gauge " + header[c] + " has two columns";
        return false;
      }
      const int column = addName(header[c], where);
      if (column == -2) return false;
      columns.push_back(column);
    }
  }
  // A value of the gauge named `name` (its column c, -1 for a gauge not of
  // the run) at a time; false with `error` set.
  const auto put = [&](int c, const std::string& name, const std::string& where,
                       const std::string& time, const std::string& text) {
    int year = 0, month = 0, day = 0, hour = -1;
    std::string why;
    if (!parseTime(time, year, month, day, hour, why)) {
      error = where + "time '" + time + "' " + why;
      return false;
    }
    double value = nan;
    if (!(text.empty() || text == "NaN" || text == "nan" || text == "NA")) {
      char* end = nullptr;
      errno = 0;
      value = std::strtod(text.c_str(), &end);
      // The whole field: strtod would stop at a NUL byte as at the end.
      if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(value)) {
        error = where + "the value '" + text + "' of " + name + " is not a number";
        return false;
      }
      if (value < 0.0) {
        error = where + "the value " + text + " of " + name +
                " is negative (leave a missing value empty or write NaN)";
        return false;
      }
    }
    if (c < 0) return true;
    const auto at = monthStart.find(year * 100 + month);
    // Outside the run, or 29 February in the model calendar.
    if (at == monthStart.end() || day > monthDays[year * 100 + month]) return true;
    const std::size_t d = static_cast<std::size_t>(at->second + day - 1);
    const char kind = hour < 0 ? 1 : 2;
    const std::string whose = longForm ? " of " + name : "";
    if (dayKind[c][d] != 0 && dayKind[c][d] != kind) {
      error = where + time.substr(0, 10) + whose + " is given both as a day and by the hour";
      return false;
    }
    if (hour < 0 ? dayKind[c][d] != 0 : hourSeen[c][d * 24 + hour] != 0) {
      error = where + "the time " + time + whose + " is given twice";
      return false;
    }
    dayKind[c][d] = kind;
    if (hour < 0) {
      observed.daily[c][d] = value;
    } else {
      hourSeen[c][d * 24 + hour] = 1;
      observed.hourly[c][d * 24 + hour] = value;
    }
    return true;
  };
  while (records.next(record, fault)) {
    if (record.blank()) continue;
    const std::string where = path + " line " + std::to_string(record.line) + ": ";
    const std::vector<std::string>& f = record.fields;
    const std::size_t expected = longForm ? 3 : header.size();
    if (f.size() != expected) {
      error = where + "expected " + std::to_string(expected) + " fields, found " +
              std::to_string(f.size());
      return false;
    }
    if (longForm) {
      const std::string& name = f[gaugeAt];
      if (name.empty()) {
        error = where + "the gauge name is empty";
        return false;
      }
      const auto known = columnOf.find(name);
      const int c = known != columnOf.end() ? known->second : addName(name, where);
      if (c == -2) return false;
      if (!put(c, name, where, f[timeAt], f[valueAt])) return false;
    } else {
      for (std::size_t k = 0; k < columns.size(); ++k) {
        if (!put(columns[k], header[k + 1], where, f[0], f[k + 1])) return false;
      }
    }
  }
  if (!fault.empty()) {
    error = path + " " + fault;
    return false;
  }
  return true;
}

std::vector<double> observedDays(const ObservedSeries& observed, std::size_t c) {
  std::vector<double> days = dailyMeansOfHours(observed.hourly[c]);
  for (std::size_t d = 0; d < days.size(); ++d) {
    if (!std::isnan(observed.daily[c][d])) days[d] = observed.daily[c][d];
  }
  return days;
}

}  // namespace kinflow
