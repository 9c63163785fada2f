// Set-up: river selection, both grids, the topography rasters and the passes
// that link and prepare the flow network. Each step stops the run with one
// line and exit status 1 on input it cannot use.
#pragma once
#include <vector>

#include "cell/Cell.h"
#include "forcing/ROF.h"
#include "run/run_parameters.h"

// ./topoData/riverNumList.dat: one record of six integers and two numbers per
// line, the first a river number; blank lines hold no record. Prints the count.
std::vector<int> readRiverList();
// The same, silently, for the companion tools.
std::vector<int> loadRiverList();

// The four rasters, each a regular file of at least nRow x nCol values:
// checked before anything is allocated.
void checkRasterFiles(const RunParameters& params);

// Cells and forcing cells, value-initialised; forcing cells get coordinates.
void allocateGrids(const RunParameters& params, CellGrid& cellGrid, ForcingGrid& forcingGrid);

// ./topoData/modDem.bin into every cell (placement and elevation).
void loadElevation(const RunParameters& params, CellGrid& cellGrid);

// The flow-direction, accumulation and river-number rasters, with the
// downstream link of every river cell.
void loadFlowCodes(const RunParameters& params, CellGrid& cellGrid);

// Upstream registration and counting, row-major, routed cells only.
void linkFlowNetwork(CellGrid& cellGrid);

// Reach parameters and initial state of every routed cell, row-major.
void prepareReaches(const RunParameters& params, CellGrid& cellGrid);
