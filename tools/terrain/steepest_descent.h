// D8 flow directions of a filled DEM by steepest descent.
#pragma once

#include <cstdint>
#include <vector>

#include "terrain_grid.h"

namespace kinflow {

namespace terrain {

// Codes of src/cell/d8.h (1 north, clockwise, to 8 north-west). A cell takes
// its steepest strictly lower neighbour with data, the drop divided by the
// distance between the cell centres (north-south, east-west or diagonal
// extent of the cell's row); the first code wins ties. Cells on the grid edge
// point off the grid. A cell with no lower neighbour points into its first
// neighbour without data, and keeps 0 when it has none (a filled DEM leaves no
// such cell). Cells without data get 0.
std::vector<std::int32_t> steepestDescent(const std::vector<float>& dem, const GridShape& grid,
                                          const CellGeometry& geometry);

}  // namespace terrain

}  // namespace kinflow
