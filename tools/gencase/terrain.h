// Synthetic topography: a rough DEM, its D8 network, flow accumulation and
// river numbers. Arrays are row-major with row 0 in the north.
#pragma once

#include <cstdint>
#include <vector>

namespace kinflow {

namespace gencase {

struct TerrainOptions {
  int rows = 0;
  int cols = 0;
  std::uint64_t seed = 0;
  bool riverCellsAll = true;  // false: only cells with flowAcc > streamThreshold
  int streamThreshold = 0;
  bool selectAll = true;  // false: about half of the rivers are listed
  bool dome = false;      // falls from the centre to every border: many basins, none dominant
  // Geometry, only for the areas and lengths of the river list.
  double swLatDeg = 0.0;
  double cellDeg = 0.0;
};

struct River {
  int number = 0;
  int outlet = 0;  // cell index of the border outlet
  int basinCells = 0;
  int riverCells = 0;
  double areaKm2 = 0.0;
  double lengthKm = 0.0;  // longest flow path of the basin
  bool selected = false;
};

struct Terrain {
  int rows = 0;
  int cols = 0;
  std::vector<float> dem;  // depressions filled
  std::vector<std::int32_t> flowDir;
  std::vector<std::int32_t> flowAcc;
  std::vector<std::int32_t> riverNum;
  std::vector<River> rivers;  // ordered by number, number = index + 1

  bool isBorder(int r, int c) const { return r == 0 || c == 0 || r == rows - 1 || c == cols - 1; }
};

Terrain makeTerrain(const TerrainOptions& options);

}  // namespace gencase

}  // namespace kinflow
