// The water a month brings to a case, from the values as written: the mean
// depth over the routed cells (each forcing cell weighted by the area of the
// routed cells nearest to it) and the largest hourly rate of a feeding cell.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "case_cells.h"

namespace kinflow {

// Physical bounds beyond which the data are refused unless --allow-extreme
// is given: runoff that no hydrologist would route without a second look.
inline constexpr double kExtremeMonthDepth = 2000.0;  // mm in a month, mean over the routed cells
inline constexpr double kExtremeHourlyRate = 500.0;   // mm/hr in one feeding cell

struct MonthWater {
  double depth = 0.0;        // mm
  float largestRate = 0.0f;  // mm/hr
};

// `values`: hours x cells of one month, as written (-9999 where nothing feeds).
MonthWater monthWater(const std::vector<float>& values, std::size_t cells,
                      const CaseCells& caseCells);

// The mean over the routed cells of a depth per forcing cell (mm), weighted
// as monthWater weighs them.
double meanDepth(const std::vector<double>& perCell, const CaseCells& caseCells);

// Amounts accumulated since 00 UTC rise through each day and drop back at the
// first hour after it; hourly amounts rarely do. Counts, per feeding cell,
// the days with runoff and the days of that shape.
class DailyShape {
 public:
  explicit DailyShape(std::vector<char> feeds);
  // The amount of kinflow's hour `hourOfDay` (0: the hour ending 01:00) of
  // cell `c`, NaN when there is none; hours in order.
  void put(int hourOfDay, std::size_t c, double amount);
  // Feeding cells with runoff, and those of which most days have that shape.
  long cellsWithRunoff() const;
  long cellsRisingDaily() const;

 private:
  std::vector<char> feeds_;
  std::vector<double> first_, last_;
  std::vector<char> rising_;
  std::vector<int> hours_;
  std::vector<long> rainyDays_, risingDays_;
};

}  // namespace kinflow
