#include "steepest_descent.h"

#include <cmath>

#include "cell/d8.h"

namespace kinflow {

namespace terrain {
namespace {

// The code pointing off the grid from an edge cell; corners leave diagonally.
int offGridCode(int r, int c, int rows, int cols) {
  const bool north = r == 0;
  const bool south = r == rows - 1;
  const bool west = c == 0;
  const bool east = c == cols - 1;
  if (north && west) return 8;
  if (north && east) return 2;
  if (south && east) return 4;
  if (south && west) return 6;
  if (north) return 1;
  if (south) return 5;
  if (west) return 7;
  return 3;
}

}  // namespace

std::vector<std::int32_t> steepestDescent(const std::vector<float>& dem, const GridShape& grid,
                                          const CellGeometry& geometry) {
  const int rows = grid.rows;
  const int cols = grid.cols;
  std::vector<std::int32_t> dir(dem.size(), 0);
  for (int r = 0; r < rows; ++r) {
    const double ns = geometry.northSouth;
    const double ew = geometry.eastWest[r];
    const double diagonal = std::sqrt(ns * ns + ew * ew);
    for (int c = 0; c < cols; ++c) {
      const int i = r * cols + c;
      if (!grid.hasData(i)) continue;
      if (grid.isBorder(r, c)) {
        dir[i] = offGridCode(r, c, rows, cols);
        continue;
      }
      double best = 0.0;
      int firstWithoutData = 0;
      for (int code = 1; code <= 8; ++code) {
        const int n = (r + kD8Offsets[code].dRow) * cols + (c + kD8Offsets[code].dCol);
        if (!grid.hasData(n)) {
          if (firstWithoutData == 0) firstWithoutData = code;
          continue;
        }
        const double drop = static_cast<double>(dem[i]) - static_cast<double>(dem[n]);
        if (drop <= 0.0) continue;
        const double distance = isD8Diagonal(code) ? diagonal : (code == 1 || code == 5) ? ns : ew;
        const double gradient = drop / distance;
        if (gradient > best) {
          best = gradient;
          dir[i] = code;
        }
      }
      if (dir[i] == 0) dir[i] = firstWithoutData;
    }
  }
  return dir;
}

}  // namespace terrain

}  // namespace kinflow
