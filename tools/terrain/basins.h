// Basin numbers: all cells draining to one outlet share a number, 1 for the
// largest basin.
#pragma once

#include <cstdint>
#include <vector>

#include "flow_network.h"
#include "terrain_grid.h"

namespace kinflow {

namespace terrain {

struct Basin {
  int number = 0;
  int outlet = 0;          // cell index
  std::int32_t cells = 0;  // cells draining to the outlet, the outlet included
  double area = 0.0;       // in the unit of the geometry
};

struct Basins {
  std::vector<Basin> list;           // by number; number = index + 1
  std::vector<std::int32_t> number;  // per cell: its basin's number, 0 for none
};

// A basin is numbered when at least one of its cells is marked in `counts`
// (for instance: an interior cell, one kinflow can simulate); numbers follow
// decreasing area, equal areas keeping the order of their outlets' cell index.
Basins numberBasins(const FlowNetwork& net, const GridShape& grid, const CellGeometry& geometry,
                    const std::vector<std::uint8_t>& counts);

}  // namespace terrain

}  // namespace kinflow
