// An outlet point snapped to the river it means: the cell of largest flow
// accumulation near the point.
#pragma once

#include <cstdint>
#include <vector>

#include "geo_raster.h"

// The cell holding the point (lat, lon), or -1 when the point is outside the grid.
int cellAt(const GridFrame& frame, double lat, double lon);

// Among the cells within `snap` rows and columns of `centre` that carry a
// basin number, the one of largest accumulation; the nearer one, then the
// first in row order, on ties. -1 when no such cell is near.
int snapOutlet(const GridFrame& frame, int centre, int snap, const std::vector<std::int32_t>& accumulation,
               const std::vector<std::int32_t>& basinNumber);
