#include "month_summary.h"

#include <cmath>

namespace kinflow {

MonthWater monthWater(const std::vector<float>& values, std::size_t cells,
                      const CaseCells& caseCells) {
  MonthWater water;
  const std::size_t hours = cells > 0 ? values.size() / cells : 0;
  std::vector<double> totals(cells, 0.0);
  for (std::size_t c = 0; c < cells; ++c) {
    double total = 0.0;
    for (std::size_t t = 0; t < hours; ++t) {
      const float v = values[t * cells + c];
      if (v < -999.0f) continue;  // a gap where nothing is fed
      total += v;
      if (caseCells.feeds[c] && v > water.largestRate) water.largestRate = v;
    }
    totals[c] = total;
  }
  water.depth = meanDepth(totals, caseCells);
  return water;
}

double meanDepth(const std::vector<double>& perCell, const CaseCells& caseCells) {
  double weighted = 0.0, weights = 0.0;
  for (std::size_t c = 0; c < perCell.size(); ++c) {
    weighted += caseCells.weight[c] * perCell[c];
    weights += caseCells.weight[c];
  }
  return weights > 0.0 ? weighted / weights : 0.0;
}

DailyShape::DailyShape(std::vector<char> feeds)
    : feeds_(std::move(feeds)),
      first_(feeds_.size(), 0.0),
      last_(feeds_.size(), 0.0),
      rising_(feeds_.size(), 0),
      hours_(feeds_.size(), 0),
      rainyDays_(feeds_.size(), 0),
      risingDays_(feeds_.size(), 0) {}

void DailyShape::put(int hourOfDay, std::size_t c, double amount) {
  if (!feeds_[c]) return;
  if (hourOfDay == 0) {
    // The day before, now that the hour after its 00 UTC is known.
    if (hours_[c] == 24) {
      const bool rainy = last_[c] > 0.0 || first_[c] > 0.0;
      rainyDays_[c] += rainy;
      risingDays_[c] += rainy && rising_[c] && last_[c] > first_[c] && amount < last_[c];
    }
    first_[c] = last_[c] = amount;
    rising_[c] = !std::isnan(amount);
    hours_[c] = 1;
    return;
  }
  if (std::isnan(amount) || amount < last_[c]) rising_[c] = 0;
  if (!std::isnan(amount)) last_[c] = amount;
  ++hours_[c];
}

long DailyShape::cellsWithRunoff() const {
  long n = 0;
  for (long days : rainyDays_) n += days > 0;
  return n;
}

long DailyShape::cellsRisingDaily() const {
  long n = 0;
  for (std::size_t c = 0; c < rainyDays_.size(); ++c) n += 2 * risingDays_[c] > rainyDays_[c];
  return n;
}

}  // namespace kinflow
