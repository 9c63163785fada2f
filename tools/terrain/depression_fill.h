// Depression filling by priority flood from the edge of the data.
#pragma once

#include <vector>

#include "terrain_grid.h"

namespace kinflow {

namespace terrain {

// Floods inwards from the cells on the grid edge or next to a cell without
// data, lowest first. A cell reached at or below the level it was reached
// from is lifted just above it, so every cell ends strictly higher than the
// neighbour that reached it: each cell has a strictly descending path to the
// edge, across pits and flats alike, and steepest descent can neither stall
// nor loop. Cells without data are left as they are.
void fillDepressions(std::vector<float>& dem, const GridShape& grid);

}  // namespace terrain

}  // namespace kinflow
