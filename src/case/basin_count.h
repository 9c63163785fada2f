// Basins counted as kinflow-prepare counts them: all cells draining to one
// outlet, the cell where the D8 path leaves the cells carrying a river number
// (its direction is 0, leads off the grid or into a cell numbered 0 or less).
// The store's own outlets are where water leaves the simulated reaches, which
// splits a basin whose last reaches drain into an edge cell.
#pragma once
#include "case/river_list.h"
#include "case/run_parameters.h"

namespace kinflow {

// The basins holding at least one simulated cell (interior, numbered, listed,
// flowAcc above 0). Reads flowDir, flowAcc and riverNum whole: 11 bytes a cell.
long countBasins(const RunParameters& params, const RiverSelection& selection);

}  // namespace kinflow
