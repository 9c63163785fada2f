// The basins of a run: the advanced reaches grouped by the outlet they drain
// to, where their water leaves the advanced reaches.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/reach_store.h"
#include "order/basin_plan.h"
#include "case/run_parameters.h"

struct Basins {
  std::vector<int> basinOf;          // per advanced slot
  std::vector<std::int64_t> outlet;  // per basin: row * nCol + col, row 0 north
  std::vector<std::uint64_t> cells;  // per basin
};

Basins findBasins(const ReachStore& store);

// Node updates per month of each basin: cells x subSteps x spaceSteps x 24 x
// the days of the first month.
std::vector<BasinWork> basinWork(const Basins& basins, const RunParameters& params);
