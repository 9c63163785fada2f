// Whether the forcing grid lies where the simulated cells are: a slip in a
// coordinate of param.dat would otherwise feed every cell from an edge
// forcing cell, far away.
#pragma once
#include <vector>

#include "cell/Cell.h"
#include "run/run_parameters.h"

// Stops the run, naming both grids' extents, when a simulated cell (routed,
// listed, flowAcc above 0) lies farther than one forcing-cell spacing
// outside the forcing grid. Needs the cells placed and their codes read.
void checkForcingCoverage(const RunParameters& params, const std::vector<int>& riverList,
                          const CellGrid& cellGrid);
