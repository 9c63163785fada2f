// Observed discharge at gauges, for comparison with a run's gauge series.
//
// The file is CSV in one of two layouts, told apart by its first line:
//   wide, as kinflow's own gauge series: "time,NAME,NAME,..." (gauge names as
//     in the gauge file), then one line per time with a value per gauge;
//   long: "gauge,time,discharge" (in any order), then one value a line.
// A time is a day, YYYY-MM-DD, whose value is that day's mean, or an hour,
// YYYY-MM-DDTHH:00 (a space may stand for the T, ":00" seconds and a final Z
// may follow), whose value is the mean of the hour that starts then. Values
// are m3 s-1; an empty field, NaN or NA is a gap. A gauge's day is given
// either as one value or by the hour, not both. Times outside the run's
// months, and 29 February, which the model calendar lacks, are left out.
#pragma once
#include <string>
#include <vector>

#include "results.h"

namespace kinflow {

// The most gauge names one observed file may hold (gauges of the run or
// not): each name the file gives is kept once, in a hash map.
inline constexpr std::size_t kMostObservedNames = 100000;

struct ObservedSeries {
  std::vector<std::string> names;  // the run's gauges the file gives, in file order
  std::vector<std::vector<double>>
      daily;  // [column][day of the span]: a day's value as given, NaN if none
  std::vector<std::vector<double>> hourly;  // [column][hour of the span]: NaN where none
  std::vector<std::string> others;          // the names of other gauges, in file order
};

// Reads `path` for the days of `months`, keeping the series of the gauges
// named in `wanted` only (the others' values are checked, not kept); false
// with one line in `error` naming the file (and line) of the first fault.
bool readObserved(const std::string& path, const MonthSpan& months,
                  const std::vector<std::string>& wanted, ObservedSeries& observed,
                  std::string& error);

// The observed daily series of column `c` at daily resolution: a day given as
// one value keeps it; a day given by the hour is the mean of its 24 hours
// when every hour is present, else missing (NaN).
std::vector<double> observedDays(const ObservedSeries& observed, std::size_t c);

}  // namespace kinflow
