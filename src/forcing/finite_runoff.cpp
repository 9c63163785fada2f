#include "forcing/finite_runoff.h"

#include <cmath>
#include <limits>
#include <tuple>

#include "base/console.h"

namespace kinflow {

namespace {

// The missing-value marker: below it a value is no runoff.
constexpr float kMissingBelow = -999.0f;

bool unusable(float v, double largestRate) {
  return !std::isfinite(v) || v < kMissingBelow || v > largestRate;
}

// The first day and hour at which the cell's runoff cannot be routed; day 0
// when there is none.
std::pair<int, int> firstUnusable(const ROF& cell, int days, double largestRate) {
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) {
      if (unusable(cell.value[d][h], largestRate)) return {d, h};
    }
  }
  return {0, 0};
}

}  // namespace

double largestCarriedRate(double largestDrainageArea) {
  if (!(largestDrainageArea > 0.0)) return std::numeric_limits<double>::infinity();
  // mm/hr over square metres to m3/s: x 0.001 / 3600. A day's 24 hourly
  // discharges are summed in single precision, and a wave may briefly carry
  // more than its inflow: a hundredth of the rate that would reach the
  // largest single-precision value keeps every result finite.
  return static_cast<double>(std::numeric_limits<float>::max()) /
         (largestDrainageArea * 0.001 / 3600.0) / 100.0;
}

std::string unusableRunoffLine(const std::vector<const ROF*>& forcingCells, int days,
                               double largestRate, const std::string& fileName) {
  const ROF* worst = nullptr;
  std::tuple<int, int, int, int> first;  // day, hour, row, column: file order
  for (const ROF* cell : forcingCells) {
    const auto [d, h] = firstUnusable(*cell, days, largestRate);
    if (d == 0) continue;
    const auto at = std::make_tuple(d, h, cell->row, cell->col);
    if (worst == nullptr || at < first) {
      worst = cell;
      first = at;
    }
  }
  if (worst == nullptr) return "";
  const auto [d, h, r, c] = first;
  const float v = worst->value[d][h];
  const char* why = !std::isfinite(v) ? "; runoff must be a finite number"
                    : v < kMissingBelow
                        ? "; a value below -999 marks missing runoff, which no reach can take"
                        : "";
  std::string reason = why;
  if (reason.empty()) {
    reason = joined("; runoff above ", largestRate,
                    " mm/hr would carry discharge beyond single precision");
  }
  return joined(fileName, ": day ", d, ", hour ", h, ": forcing cell at row ", r, ", column ", c,
                " (rows counted from the south) holds ", v, reason);
}

void refuseUnusableRunoff(const std::vector<const ROF*>& forcingCells, int days, double largestRate,
                          const std::string& fileName) {
  const std::string line = unusableRunoffLine(forcingCells, days, largestRate, fileName);
  if (!line.empty()) stopRun(line);
}

}  // namespace kinflow
