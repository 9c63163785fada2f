#include "forcing/finite_runoff.h"

#include <cmath>
#include <tuple>

#include "base/console.h"

namespace {

// The first day and hour at which the cell's runoff is not finite; day 0
// when there is none.
std::pair<int, int> firstNonFinite(const ROF& cell, int days) {
  for (int d = 1; d <= days; ++d) {
    for (int h = 0; h < 24; ++h) {
      if (!std::isfinite(cell.value[d][h])) return {d, h};
    }
  }
  return {0, 0};
}

}  // namespace

void refuseNonFiniteRunoff(const std::vector<const ROF*>& forcingCells, int days,
                           const std::string& fileName) {
  const ROF* worst = nullptr;
  std::tuple<int, int, int, int> first;  // day, hour, row, column: file order
  for (const ROF* cell : forcingCells) {
    const auto [d, h] = firstNonFinite(*cell, days);
    if (d == 0) continue;
    const auto at = std::make_tuple(d, h, cell->row, cell->col);
    if (worst == nullptr || at < first) {
      worst = cell;
      first = at;
    }
  }
  if (worst == nullptr) return;
  const auto [d, h, r, c] = first;
  stopRun(joined(fileName, ": day ", d, ", hour ", h, ": forcing cell at row ", r, ", column ",
                 c, " (rows counted from the south) holds ", worst->value[d][h],
                 "; runoff must be a finite number"));
}
