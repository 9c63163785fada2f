// The case's topography rasters read into the compact store: the routed
// cells, each with its reach prepared and its initial profile. Each step
// stops the run with one line and exit status 1 on input it cannot use.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "case/river_list.h"
#include "case/run_parameters.h"
#include "engine/reach_store.h"
#include "engine/reach_store_builder.h"

namespace kinflow {

// The four rasters, each a regular file of at least nRow x nCol values:
// checked before anything is allocated.
void checkRasterFiles(const RunParameters& params);

struct LoadedReaches {
  ReachStore store;
  int levelCount = 0;           // distinct positive flowAcc values of the whole grid
  std::string levelOrderFault;  // why the levels are unsound; empty when they are sound
};

// Streams the four rasters (a few rows at a time) and keeps only the routed
// cells (interior, riverNum > 0), each with its reach prepared and its
// initial profile.
LoadedReaches loadReaches(const RunParameters& params, const RiverSelection& selection);

// The same, keeping only the routed cells at the grid positions (row * nCol
// + col, row 0 north) that `keep` accepts, and no day of hours: for a
// process that sweeps some of the reaches in stores of its own. Every cell
// is still checked, so every process refuses the same input with the same
// line; the store's slots keep the whole store's order, and levelOrderFault
// describes only the kept cells.
using KeepCell = std::function<bool(std::int64_t position)>;
LoadedReaches loadReaches(const RunParameters& params, const RiverSelection& selection,
                          const KeepCell& keep);

// The network of the routed cells, from the flow directions, accumulations
// and river numbers alone: the whole store's slots and links, in a few bytes
// per cell. Cells the loading refuses are left out; the loading refuses them.
StoreNetwork scanNetwork(const RunParameters& params, const RiverSelection& selection,
                         std::string& levelOrderFault);

}  // namespace kinflow
