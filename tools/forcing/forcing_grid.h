// Where the forcing grid lies over the topography: the cells kept and the
// centre of the south-west one.
#pragma once
#include <string>

#include "runoff_file.h"

namespace kinflow {

struct TopographyExtent {
  double west = 0.0, east = 0.0, south = 0.0, north = 0.0;  // outer edges, degrees
};

struct ForcingPlacement {
  Crop crop;
  double lon0 = 0.0,
         lat0 = 0.0;  // centre of the south-west kept cell, in the topography's longitudes
};

// Keeps the cells that overlap the topography plus one more on every side
// where the grid has it, so that every topography cell finds its nearest
// forcing cell among them. Longitudes are shifted by 360 degrees where that
// makes the grid cover the topography; a grid around the whole globe wraps.
// False with `error` when the grid does not cover the topography.
bool placeForcingGrid(const RegularAxis& lat, const RegularAxis& lon,
                      const TopographyExtent& topography, ForcingPlacement& placement,
                      std::string& error);

}  // namespace kinflow
