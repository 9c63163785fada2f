// What the terrain steps share: a row-major grid with row 0 in the north, an
// optional mask of cells that hold data, and the extent of its cells.
#pragma once

#include <cstdint>
#include <vector>

namespace kinflow {

namespace terrain {

struct GridShape {
  int rows = 0;
  int cols = 0;
  // Empty: every cell holds data. Otherwise one entry per cell, 0 for a cell
  // without data; such cells lie outside the network, like the ground beyond
  // the grid edge.
  std::vector<std::uint8_t> valid;

  int cells() const { return rows * cols; }
  bool inside(int r, int c) const { return r >= 0 && c >= 0 && r < rows && c < cols; }
  bool hasData(int i) const { return valid.empty() || valid[i] != 0; }
  bool isBorder(int r, int c) const { return r == 0 || c == 0 || r == rows - 1 || c == cols - 1; }
};

// Cell extents, any length unit: one north-south extent, and an east-west
// extent per row (on a latitude-longitude grid it shrinks with the cosine
// of the row's latitude).
struct CellGeometry {
  double northSouth = 1.0;
  std::vector<double> eastWest;

  // Unit squares.
  static CellGeometry square(int rows);
  // Cells of cellDeg degrees on a sphere, in km; row 0's northern edge at northDeg.
  static CellGeometry latLon(int rows, double northDeg, double cellDeg);

  double area(int row) const { return northSouth * eastWest[row]; }
};

}  // namespace terrain

}  // namespace kinflow
