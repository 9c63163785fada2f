// Placement of a cell in the grid: its centre and its west-east extent.
#include <cmath>

#include "cell/reach.h"

CellCentre cellCentre(int row, int col, int nRow, float swLat, float swLon, int topoScale) {
  const int ts = topoScale;
  CellCentre centre;
  // Single-precision product and sum, then the half cell added in double:
  // the stored centres depend on exactly these rounding steps.
  const float latEdge = swLat * 3600.0f + static_cast<float>((3 * (nRow - row) - 3) * ts);
  centre.latSec = static_cast<float>(static_cast<double>(latEdge) + 1.5 * ts);
  const float lonEdge = swLon * 3600.0f + static_cast<float>(3 * col * ts);
  centre.lonSec = static_cast<float>(static_cast<double>(lonEdge) + 1.5 * ts);

  // 3.14, not pi, and 92.6886 held as a float: the model's own constants.
  const float cosine = static_cast<float>(std::cos(centre.latSec / 3600.0 / 180.0 * 3.14));
  centre.cellWidth = static_cast<float>(ts) * 92.6886f * cosine;
  return centre;
}
