#include "run/basins.h"

#include <unordered_map>

#include "forcing/ROF.h"

Basins findBasins(const LevelIndex& levels, const CellGrid& cellGrid) {
  const std::size_t count = levels.cells.size();
  std::unordered_map<const Cell*, int> slotOf;
  slotOf.reserve(count);
  for (std::size_t i = 0; i < count; ++i) slotOf.emplace(levels.cells[i], static_cast<int>(i));

  Basins basins;
  basins.basinOf.assign(count, -1);
  std::vector<int> outletSlot;
  // Downstream before upstream: a cell joins the basin of the cell it drains into.
  for (std::size_t i = count; i-- > 0;) {
    const Cell* below = levels.cells[i]->downstream;
    const auto found = below == nullptr ? slotOf.end() : slotOf.find(below);
    if (found != slotOf.end()) {
      basins.basinOf[i] = basins.basinOf[found->second];
    } else {
      basins.basinOf[i] = static_cast<int>(outletSlot.size());
      outletSlot.push_back(static_cast<int>(i));
    }
    basins.cells.resize(outletSlot.size());
    ++basins.cells[basins.basinOf[i]];
  }

  std::unordered_map<const Cell*, int> basinAtOutlet;
  for (std::size_t b = 0; b < outletSlot.size(); ++b) {
    basinAtOutlet.emplace(levels.cells[outletSlot[b]], static_cast<int>(b));
  }
  basins.outlet.assign(outletSlot.size(), 0);
  const std::int64_t nCol = cellGrid.empty() ? 0 : static_cast<std::int64_t>(cellGrid[0].size());
  for (std::size_t r = 0; r < cellGrid.size(); ++r) {
    for (std::size_t c = 0; c < cellGrid[r].size(); ++c) {
      const auto found = basinAtOutlet.find(&cellGrid[r][c]);
      if (found != basinAtOutlet.end()) basins.outlet[found->second] = r * nCol + c;
    }
  }
  return basins;
}

std::vector<BasinWork> basinWork(const Basins& basins, const RunParameters& p) {
  const std::uint64_t perCell = static_cast<std::uint64_t>(p.subSteps) * p.spaceSteps * 24 *
                                dayMonth[p.startMonth - 1];
  std::vector<BasinWork> work(basins.outlet.size());
  for (std::size_t b = 0; b < work.size(); ++b) {
    work[b] = {basins.outlet[b], basins.cells[b] * perCell};
  }
  return work;
}
