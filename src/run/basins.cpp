#include "run/basins.h"

#include "forcing/ROF.h"

Basins findBasins(const ReachStore& store) {
  Basins basins;
  basins.basinOf.assign(store.advanced, -1);
  std::vector<int> outletBasin(store.advanced, -1);
  // Downstream before upstream (later levels first): a reach's upstream
  // reaches join its basin; a reach that no later one has claimed is an outlet.
  for (std::uint32_t slot = store.advanced; slot-- > 0;) {
    if (basins.basinOf[slot] < 0) {
      basins.basinOf[slot] = static_cast<int>(basins.cells.size());
      outletBasin[slot] = basins.basinOf[slot];
      basins.cells.push_back(0);
    }
    ++basins.cells[basins.basinOf[slot]];
    for (std::uint32_t k = store.reaches[slot].upstreamBegin; k < store.upstreamEnd(slot); ++k) {
      basins.basinOf[store.upstream[k]] = basins.basinOf[slot];
    }
  }
  basins.outlet.assign(basins.cells.size(), 0);
  for (std::size_t position = 0; position < store.slotOf.size(); ++position) {
    const std::int32_t slot = store.slotOf[position];
    if (slot >= 0 && static_cast<std::uint32_t>(slot) < store.advanced && outletBasin[slot] >= 0) {
      basins.outlet[outletBasin[slot]] = static_cast<std::int64_t>(position);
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
