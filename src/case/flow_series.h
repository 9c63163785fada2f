// A series of discharge given to the run: a CSV with the header
// "time,<column>" and one row per hour ("YYYY-MM-DDTHH:00") or per day
// ("YYYY-MM-DD", the value for each of its 24 hours), times increasing.
// The release of a release structure and the flow of a point are read so.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "model/calendar.h"

namespace kinflow {

struct FlowSeries {
  std::string path;
  std::map<long long, double> hours;  // hourKey -> m3/s
};

// The key of hour `hour` (0..23) of a day of the model's calendar.
long long hourKey(int year, int month, int day, int hour);

// Reads the whole file. `subject` starts every refusal ("Release file F of
// structure 3"); `column` is the value column's name. Stops the run naming the
// row and column of the first fault. A negative value is refused unless
// `negativeAllowed`.
FlowSeries readFlowSeries(const std::string& path, const std::string& subject,
                          const std::string& column, bool negativeAllowed);

// The month's hours in the run's calendar, [(day - 1) * 24 + hour]; stops
// the run naming the first hour the series does not hold.
std::vector<double> monthOfSeries(const FlowSeries& series, const std::string& subject, int year,
                                  int month, CalendarKind calendar);

}  // namespace kinflow
