// The basins of a run: the advanced cells grouped by the outlet they drain
// to, where their water leaves the advanced cells.
#pragma once
#include <cstdint>
#include <vector>

#include "cell/Cell.h"
#include "order/basin_plan.h"
#include "run/level_index.h"
#include "run/run_parameters.h"

struct Basins {
  std::vector<int> basinOf;             // per advanced cell (levels.cells position)
  std::vector<std::int64_t> outlet;     // per basin: row * nCol + col, row 0 north
  std::vector<std::uint64_t> cells;     // per basin
};

// Needs the level order checked: a cell's downstream cell comes later.
Basins findBasins(const LevelIndex& levels, const CellGrid& cellGrid);

// Node updates per month of each basin: cells x subSteps x spaceSteps x 24 x
// the days of the first month.
std::vector<BasinWork> basinWork(const Basins& basins, const RunParameters& params);
