// Set-up: river selection, the forcing grid, and the routed cells read from
// the topography rasters into the compact store. Each step stops the run with
// one line and exit status 1 on input it cannot use.
#pragma once
#include <string>
#include <vector>

#include "cell/Cell.h"
#include "engine/reach_store.h"
#include "forcing/ROF.h"
#include "run/run_parameters.h"

// ./topoData/riverNumList.dat: one record of six integers and two numbers per
// line, the first a river number; blank lines hold no record. Prints the count.
std::vector<int> readRiverList();

// The four rasters, each a regular file of at least nRow x nCol values:
// checked before anything is allocated.
void checkRasterFiles(const RunParameters& params);

// The rivers a run simulates and reports.
class RiverSelection {
 public:
  explicit RiverSelection(std::vector<int> riverList);
  bool selects(int riverNum) const;

 private:
  std::vector<int> rivers_;  // sorted, unique
};

// Forcing cells, value-initialised, with their coordinates.
void allocateForcingGrid(const RunParameters& params, ForcingGrid& forcingGrid);

struct LoadedReaches {
  ReachStore store;
  int levelCount = 0;           // distinct positive flowAcc values of the whole grid
  std::string levelOrderFault;  // why the levels are unsound; empty when they are sound
};

// Streams the four rasters (a few rows at a time) and keeps only the routed
// cells (interior, riverNum > 0), each with its reach prepared and its
// initial profile.
LoadedReaches loadReaches(const RunParameters& params, const RiverSelection& selection);

// Upstream registration and counting on a grid of cell records, row-major,
// routed cells only.
void linkFlowNetwork(CellGrid& cellGrid);
