// The forcing-grid record: coordinates, zeroing, carry-over and the per-cell
// text reader.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "base/console.h"
#include "base/month_file_name.h"
#include "base/text_tokens.h"
#include "model/calendar.h"

namespace kinflow {

// The monthly binary forcing file for the whole grid, which shares its stem with the text file
// below and differs only in suffix.
std::string binaryForcingName(int year, int month) {
  return monthFileName("./input/", year, month, "_rain.bin");
}

std::string textForcingName(int year, int month) {
  return monthFileName("./input/", year, month, "_rain.dat");
}

// One cell's own text file, with zero-padded fields: year 2001, month 3, row 7, column 12 gives
// ./input/200103_007_012_rain.dat.
std::string cellForcingName(int year, int month, int row, int col) {
  char name[96];
  std::snprintf(name, sizeof name, "./input/%04d%02d_%03d_%03d_rain.dat", year, month, row, col);
  return name;
}

void ROF::setInformation(const float* latitude, const float* longitude, int rowIndex,
                         int colIndex) {
  lat = *latitude;
  lon = *longitude;
  // A single subtraction, so 190 becomes -170 while 180 and everything below it are kept as given.
  if (lon > 180.0f) lon = lon - 360.0f;  // strict: 180 itself stays
  row = rowIndex;
  col = colIndex;
}

// Zeroes every stored day, day 0 included, so a cell starts with no carried-over forcing.
void ROF::initialize() {
  for (auto& day : value) {
    for (float& v : day) v = 0.0f;
  }
}

// Copies the previous month's last day into day 0, so that day 1 hour 0 can look back one day;
// after a 30-day month, value[30] moves to value[0]. It must run before the new month overwrites
// days 1 onward.
void ROF::renewValue(int month) {
  const int last = previousMonthLength(month);
  for (int h = 0; h < 24; ++h) value[0][h] = value[last][h];
}

void ROF::renewValue(int year, int month, CalendarKind calendar) {
  const int last = previousMonthLength(year, month, calendar);
  for (int h = 0; h < 24; ++h) value[0][h] = value[last][h];
}

// Carries the old last day first, since reading writes days 1 to days over it. Per hour the file
// gives four skipped integers and then one float; a missing value stops the run.
void ROF::readValue(int year, int month, CalendarKind calendar) {
  renewValue(year, month, calendar);
  const std::string name = cellForcingName(year, month, row, col);
  std::ifstream in;
  openForcingFile(name, in, std::ios::in);
  const int days = monthLength(year, month, calendar);
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) {
      skipHourIntegers(in, name, d, h, 4);
      if (!readFloat(in, value[d][h])) {
        std::ostringstream line;
        line << name << ": day " << d << ", hour " << h << ": the value is missing or not a number";
        stopRun(line.str());
      }
    }
  }
}

}  // namespace kinflow
