// One cell of the runoff forcing grid: its centre, its indices and one month
// of hourly runoff rates (mm/hr), day 0 holding the previous month's last day.
#pragma once
#include <string>
#include <vector>

#include "model/calendar.h"

namespace kinflow {

inline constexpr int kForcingDays = 32;  // day 0 plus up to 31 days

struct ROF {
  float lat;  // centre, degrees
  float lon;  // centre, degrees, wrapped once into (-180, 180] when above 180
  int row;    // 0 is the southernmost row
  int col;    // 0 is the westernmost column
  float value[kForcingDays][24];

  void setInformation(const float* latitude, const float* longitude, int row, int col);
  void initialize();
  // Copies the last day of the month before `month` into day 0; with the
  // year and calendar, that month's length in the calendar.
  void renewValue(int month);
  void renewValue(int year, int month, CalendarKind calendar);
  // Loads ./input/YYYYMM_RRR_CCC_rain.dat, carry-over first.
  void readValue(int year, int month, CalendarKind calendar = CalendarKind::Model);
};

using ForcingGrid = std::vector<std::vector<ROF>>;  // row 0 is the southernmost row

// Gives every forcing cell its centre: index times spacing plus origin, in
// single precision.
void setForcingCoordinates(ForcingGrid& forcingGrid, int inRow, int inCol, float lonRes,
                           float latRes, float inLon0, float inLat0);

// The forcing cell nearest to a cell centre (arc-seconds) among those with
// data at day 1, hour 0, by plain Euclidean distance in degrees; the first in
// row-major order on ties; null when none has data.
const ROF* nearestForcingCell(float latSec, float lonSec, const ForcingGrid& forcingGrid, int inRow,
                              int inCol);

// Monthly readers: carry-over, then days 1..dayMonth[month-1] of every cell
// (the month's length in `calendar`).
void read2DValueGrads(ForcingGrid& forcingGrid, int year, int month, int inRow, int inCol,
                      CalendarKind calendar = CalendarKind::Model);
// The binary reader without its name line: carry-over, then the month of the
// file `name`; stops the run with one line on a file it cannot use.
void loadBinaryForcing(ForcingGrid& forcingGrid, const std::string& name, int month, int inRow,
                       int inCol, int year = 0, CalendarKind calendar = CalendarKind::Model);
void read2DValueAsc(ForcingGrid& forcingGrid, int year, int month, int inRow, int inCol,
                    CalendarKind calendar = CalendarKind::Model);

}  // namespace kinflow
