// Placement of a cell in the grid: its centre and its west-east extent.
#include <cmath>

#include "cell/reach.h"
#include "model/constants.h"

namespace kinflow {

CellCentre cellCentre(int row, int col, int nRow, float swLat, float swLon, int topoScale) {
  const int ts = topoScale;
  CellCentre centre;
  // Single-precision product and sum, then the half cell added in double:
  // the stored centres depend on exactly these rounding steps.
  const float latEdge = swLat * 3600.0f + static_cast<float>((3 * (nRow - row) - 3) * ts);
  centre.latSec = static_cast<float>(static_cast<double>(latEdge) + 1.5 * ts);
  const float lonEdge = swLon * 3600.0f + static_cast<float>(3 * col * ts);
  centre.lonSec = static_cast<float>(static_cast<double>(lonEdge) + 1.5 * ts);

  // The model's pi, and its metres per topoScale unit held as a float.
  const float cosine = static_cast<float>(std::cos(centre.latSec / 3600.0 / 180.0 * kModelPi));
  centre.cellWidth = static_cast<float>(ts) * static_cast<float>(kMetresPerTopoScale) * cosine;
  return centre;
}

}  // namespace kinflow
