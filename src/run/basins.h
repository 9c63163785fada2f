// The basins of a run: the advanced reaches grouped by the outlet they drain
// to, where their water leaves the advanced reaches.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/reach_store.h"
#include "engine/reach_store_builder.h"
#include "order/basin_plan.h"
#include "order/basin_units.h"
#include "case/run_parameters.h"

namespace kinflow {

struct Basins {
  std::vector<int> basinOf;          // per advanced slot
  std::vector<std::int64_t> outlet;  // per basin: row * nCol + col, row 0 north
  std::vector<std::uint64_t> cells;  // per basin
};

Basins findBasins(const ReachStore& store);

// Node updates per month of each basin: cells x subSteps x spaceSteps x 24 x
// the days of the first month.
std::vector<BasinWork> basinWork(const Basins& basins, const RunParameters& params);

// The advanced reaches cut into units of at most a `ranks`-th of them (see
// order/basin_units.h), with each unit's outlet position.
struct Units {
  BasinUnits cut;
  std::vector<std::int64_t> outlet;  // per unit: row * nCol + col, row 0 north
  std::size_t basins = 0;
};

Units findUnits(const ReachStore& store, int ranks);
// The same cut from the network alone, before any reach is loaded.
Units findUnits(const StoreNetwork& network, int ranks);

// The work of each unit as basinWork counts it, with its depth.
std::vector<BasinWork> unitWork(const Units& units, const RunParameters& params);

// The summary the plan's lines give, for the plan of `work` (unitWork).
CutSummary cutSummary(const Units& units, const std::vector<BasinWork>& work, const BasinPlan& plan,
                      const RunParameters& params);

}  // namespace kinflow
