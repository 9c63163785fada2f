// The case's topography rasters read into the compact store: the routed
// cells, each with its reach prepared and its initial profile. Each step
// stops the run with one line and exit status 1 on input it cannot use.
#pragma once
#include <string>

#include "case/river_list.h"
#include "case/run_parameters.h"
#include "engine/reach_store.h"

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
