// Monthly forcing from grid text files: per hour six unused integers, then
// the grid with its northernmost row first.
#include <fstream>
#include <sstream>

#include "forcing/ROF.h"
#include "forcing/forcing_file.h"
#include "base/console.h"
#include "base/text_tokens.h"
#include "model/calendar.h"

namespace kinflow {

// Reads and discards count integers. k counts from 1 so that the message names the failing one as
// people count them; the first failure stops the run.
void skipHourIntegers(std::istream& in, const std::string& name, int day, int hour, int count) {
  for (int k = 1; k <= count; ++k) {
    int ignored;
    if (!readInt(in, ignored)) {
      std::ostringstream line;
      line << name << ": day " << day << ", hour " << hour << ": integer " << k << " of " << count
           << " is missing or not an integer";
      stopRun(line.str());
    }
  }
}

// Reads one file for the whole grid. Every cell's last day is carried into day 0 before any
// reading, because the month's days overwrite that stored day.
void read2DValueAsc(ForcingGrid& forcingGrid, int year, int month, int inRow, int inCol,
                    CalendarKind calendar) {
  const std::string name = textForcingName(year, month);
  sayLine(name);
  std::ifstream in;
  openForcingFile(name, in, std::ios::in);

  for (auto& row : forcingGrid) {
    for (ROF& cell : row) cell.renewValue(year, month, calendar);
  }

  const int days = monthLength(year, month, calendar);
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) {
      skipHourIntegers(in, name, d, h, 6);
      int position = 0;
      // The file runs north first, while grid row 0 is the southernmost (latitude grows with r).
      // With inRow 3, the file's first row goes to r = 2.
      for (int r = inRow - 1; r >= 0; --r) {
        for (int c = 0; c < inCol; ++c) {
          // The value's 1-based place within the hour; with inCol 4, the second file row's second
          // value is position 6.
          ++position;
          if (!readFloat(in, forcingGrid[r][c].value[d][h])) {
            std::ostringstream line;
            line << name << ": day " << d << ", hour " << h << ": value " << position << " (row "
                 << r << ", column " << c << ") is missing or not a number";
            stopRun(line.str());
          }
        }
      }
    }
  }
}

}  // namespace kinflow
