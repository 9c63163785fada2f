#include "terrain_grid.h"

#include <cmath>

namespace kinflow {

namespace terrain {

CellGeometry CellGeometry::square(int rows) {
  CellGeometry g;
  g.northSouth = 1.0;
  g.eastWest.assign(rows, 1.0);
  return g;
}

CellGeometry CellGeometry::latLon(int rows, double northDeg, double cellDeg) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kEarthRadiusKm = 6371.0088;  // mean radius
  const double nsKm = kEarthRadiusKm * cellDeg * kPi / 180.0;
  CellGeometry g;
  g.northSouth = nsKm;
  g.eastWest.resize(rows);
  for (int r = 0; r < rows; ++r) {
    const double centreDeg = northDeg - (r + 0.5) * cellDeg;
    g.eastWest[r] = nsKm * std::cos(centreDeg * kPi / 180.0);
  }
  return g;
}

}  // namespace terrain

}  // namespace kinflow
