#include "run/basins.h"

#include <algorithm>

#include "model/calendar.h"

namespace kinflow {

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

namespace {

Units unitsOf(const std::vector<std::uint32_t>& down, const std::vector<std::int32_t>& slotOf,
              int ranks) {
  const std::uint32_t advanced = static_cast<std::uint32_t>(down.size());
  Units units;
  for (std::uint32_t d : down) units.basins += d == kNoReach;
  units.cut = cutBasins(down, advanced / static_cast<std::uint64_t>(ranks < 1 ? 1 : ranks));
  units.outlet.assign(units.cut.outlet.size(), 0);
  std::vector<int> unitAt(advanced, -1);
  for (std::size_t u = 0; u < units.cut.outlet.size(); ++u) {
    unitAt[units.cut.outlet[u]] = static_cast<int>(u);
  }
  for (std::size_t position = 0; position < slotOf.size(); ++position) {
    const std::int32_t slot = slotOf[position];
    if (slot >= 0 && static_cast<std::uint32_t>(slot) < advanced && unitAt[slot] >= 0) {
      units.outlet[unitAt[slot]] = static_cast<std::int64_t>(position);
    }
  }
  return units;
}

}  // namespace

Units findUnits(const ReachStore& store, int ranks) {
  std::vector<std::uint32_t> down(store.advanced, kNoReach);
  for (std::uint32_t slot = 0; slot < store.advanced; ++slot) {
    for (std::uint32_t k = store.reaches[slot].upstreamBegin; k < store.upstreamEnd(slot); ++k) {
      down[store.upstream[k]] = slot;
    }
  }
  return unitsOf(down, store.slotOf, ranks);
}

Units findUnits(const StoreNetwork& network, int ranks) {
  static_assert(StoreNetwork::kNoDownstream == kNoReach,
                "one mark for a reach that drains nowhere");
  return unitsOf(network.down, network.slotOf, ranks);
}

namespace {
std::uint64_t workPerCell(const RunParameters& p) {
  return static_cast<std::uint64_t>(p.subSteps) * p.spaceSteps * 24 *
         monthLength(p.startYear, p.startMonth, p.calendar);
}
}  // namespace

std::vector<BasinWork> unitWork(const Units& units, const RunParameters& p) {
  const std::uint64_t perCell = workPerCell(p);
  std::vector<BasinWork> work(units.outlet.size());
  for (std::size_t u = 0; u < work.size(); ++u) {
    work[u] = {units.outlet[u], units.cut.cells[u] * perCell, units.cut.depth[u]};
  }
  return work;
}

CutSummary cutSummary(const Units& units, const std::vector<BasinWork>& work, const BasinPlan& plan,
                      const RunParameters& p) {
  CutSummary summary;
  summary.days = monthLength(p.startYear, p.startMonth, p.calendar);
  summary.pipeline = pipelineBound(work, plan, summary.days);
  summary.basins = units.basins;
  summary.cutBasins = units.cut.cutBasins;
  summary.cutUnits = units.outlet.size() - (units.basins - units.cut.cutBasins);
  for (int d : units.cut.depth) summary.depth = std::max(summary.depth, d);
  return summary;
}

std::vector<BasinWork> basinWork(const Basins& basins, const RunParameters& p) {
  const std::uint64_t perCell = workPerCell(p);
  std::vector<BasinWork> work(basins.outlet.size());
  for (std::size_t b = 0; b < work.size(); ++b) {
    work[b] = {basins.outlet[b], basins.cells[b] * perCell};
  }
  return work;
}

}  // namespace kinflow
