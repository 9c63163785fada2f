// An outlet point snapped to the river it means, and the basin it closes:
// the cells kinflow routes to it.
#pragma once

#include <cstdint>
#include <vector>

#include "case/run_parameters.h"
#include "flow_network.h"
#include "geo_raster.h"

namespace kinflow {

// The cell holding the point (lat, lon), or -1 when the point is outside the grid.
int cellAt(const GridFrame& frame, double lat, double lon);

// The point (lat, lon) of a grid `p` placed as kinflow places a gauge there
// (cell/snap_point.h): from the cell whose centre is nearest, the cell
// kinflow simulates (`simulated`: interior, with data) of largest flow
// accumulation within `snap` cells (centre distance), the nearer, then the
// northern, then the western on ties; so a gauge at the outlet point lands
// on the outlet. -1 when no such cell is near; `nearest` is set to the cell
// the search starts from.
int snapOutlet(const RunParameters& p, double lat, double lon, int snap,
               const std::vector<std::int32_t>& accumulation,
               const std::vector<std::uint8_t>& simulated, int& nearest);

// The outlet and every simulated cell whose water reaches it through
// simulated cells alone: what kinflow routes to it when these cells carry a
// listed river number (it routes no edge cell, so a path through one ends
// there). `cells` marks them; `count` and `areaKm2` (each cell's extent as
// kinflow takes it, see cellCentre) are what kinflow --check reports of the
// basin.
struct OutletBasin {
  std::vector<std::uint8_t> cells;
  int count = 0;
  double areaKm2 = 0.0;
};
OutletBasin outletBasin(const terrain::FlowNetwork& net, const std::vector<std::uint8_t>& simulated,
                        int outlet, const RunParameters& p);

}  // namespace kinflow
