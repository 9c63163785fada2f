// The hours of kinflow's months that the files hold. A value stamped HH:00
// covers the hour before the stamp, so it belongs to the hour HH-1:00 to
// HH:00: kinflow's hour HH of that day (value[day][HH-1]); a value stamped
// 00:00 is hour 24 of the day before. Hours of 29 February are left out,
// since kinflow's February always has 28 days.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/calendar.h"
#include "runoff_file.h"

namespace kinflow {

// A kinflow hour, sortable: year, month, day, and the hour of the day (0 is
// 00:00 to 01:00).
using HourKey = std::int64_t;
HourKey hourKey(int year, int month, int day, int hour);
// "2000-03-05 03:00-04:00".
std::string describeHour(HourKey key);

struct HourSource {
  int file = 0;          // index into the files
  std::size_t step = 0;  // time step in that file
};

// A value of 29 February, left out of kinflow's months.
struct LeapHour {
  HourSource source;
  int year = 0, hour = 0;  // the hour of the day, 0: 00:00 to 01:00
};

struct Timeline {
  std::map<HourKey, HourSource> hours;
  int leapDayHours = 0;           // values of 29 February left out
  std::vector<LeapHour> leapDay;  // those values, in the order of the files
};

// Every value of every file placed on its kinflow hour. A hour given twice
// is refused naming both files. In the model calendar 29 February's values
// are left out (leapDay); in the standard one they are hours of day 29.
Timeline placeHours(const std::vector<RunoffFile>& files,
                    CalendarKind calendar = CalendarKind::Model);

struct YearMonth {
  int year = 0, month = 0;
};

// The months from the first to the last hour held. A month inside that
// stretch must be whole, else it is refused naming its first missing hour; a
// month the stretch cuts at either end is left out with a line in `notes`.
// With `gapsAllowed` an inner month may lack hours: they are gaps to fill.
// A month cut at the end names the stamps that would complete it and, when
// `lastPath` (the file holding the last hour) is named by its month, the
// next month's file by the same naming.
// Months are as long as `calendar` makes them.
std::vector<YearMonth> wholeMonths(const Timeline& timeline, const std::string& fileList,
                                   std::vector<std::string>& notes, bool gapsAllowed = false,
                                   const std::string& lastPath = "",
                                   CalendarKind calendar = CalendarKind::Model);

}  // namespace kinflow
