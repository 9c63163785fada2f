#include "forcing_hours.h"

#include <cstdio>

#include "base/console.h"
#include "forcing/ROF.h"

HourKey hourKey(int year, int month, int day, int hour) {
  return ((static_cast<HourKey>(year) * 12 + (month - 1)) * 31 + (day - 1)) * 24 + hour;
}

namespace {

void split(HourKey key, int& year, int& month, int& day, int& hour) {
  hour = static_cast<int>(key % 24);
  key /= 24;
  day = static_cast<int>(key % 31) + 1;
  key /= 31;
  month = static_cast<int>(key % 12) + 1;
  year = static_cast<int>(key / 12);
}

}  // namespace

std::string describeHour(HourKey key) {
  int y, m, d, h;
  split(key, y, m, d, h);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:00-%02d:00", y, m, d, h, h + 1);
  return text;
}

Timeline placeHours(const std::vector<RunoffFile>& files) {
  Timeline timeline;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const RunoffFile& file = files[f];
    for (std::size_t t = 0; t < file.stamps.size(); ++t) {
      // The hour ending at the stamp starts one hour before it, in the file's calendar.
      const CivilHour start = civilHour(file.calendar, file.stamps[t] - 1);
      if (start.month == 2 && start.day == 29) {
        ++timeline.leapDayHours;
        continue;
      }
      const HourKey key = hourKey(start.year, start.month, start.day, start.hour);
      const auto [at, added] = timeline.hours.emplace(key, HourSource{static_cast<int>(f), t});
      if (!added) {
        stopRun(joined(file.path, ": the hour ", describeHour(key), " is also in ", files[at->second.file].path));
      }
    }
  }
  return timeline;
}

std::vector<YearMonth> wholeMonths(const Timeline& timeline, const std::string& fileList,
                                   std::vector<std::string>& notes, bool gapsAllowed) {
  std::vector<YearMonth> months;
  if (timeline.hours.empty()) return months;
  const HourKey first = timeline.hours.begin()->first;
  const HourKey last = timeline.hours.rbegin()->first;
  int year, month, day, hour;
  split(first, year, month, day, hour);
  for (;;) {
    const int days = dayMonth[month - 1];
    const HourKey monthFirst = hourKey(year, month, 1, 0);
    const HourKey monthLast = hourKey(year, month, days, 23);
    if (monthFirst > last) break;
    char name[16];
    std::snprintf(name, sizeof name, "%04d/%02d", year, month);
    if (monthFirst < first) {
      notes.push_back(joined(name, " not written: the files begin with the hour ", describeHour(first)));
    } else if (monthLast > last) {
      notes.push_back(joined(name, " not written: the files end with the hour ", describeHour(last)));
    } else {
      for (int d = 1; d <= days && !gapsAllowed; ++d) {
        for (int h = 0; h < 24; ++h) {
          if (timeline.hours.count(hourKey(year, month, d, h)) == 0) {
            stopRun(joined(fileList, ": ", name, " lacks the hour ", describeHour(hourKey(year, month, d, h)),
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
