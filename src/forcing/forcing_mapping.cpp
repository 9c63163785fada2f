// Forcing-cell coordinates and the forcing cell nearest to a cell centre
// (plain Euclidean distance in degrees).
#include <cmath>

#include "forcing/ROF.h"

namespace kinflow {

void setForcingCoordinates(ForcingGrid& forcingGrid, int inRow, int inCol, float lonRes,
                           float latRes, float inLon0, float inLat0) {
  for (int r = 0; r < inRow; ++r) {
    const float latitude = static_cast<float>(r) * latRes + inLat0;
    for (int c = 0; c < inCol; ++c) {
      const float longitude = static_cast<float>(c) * lonRes + inLon0;
      forcingGrid[r][c].setInformation(&latitude, &longitude, r, c);
    }
  }
}

const ROF* nearestForcingCell(float latSec, float lonSec, const ForcingGrid& forcingGrid, int inRow,
                              int inCol) {
  const double cLat = latSec / 3600.0;
  const double cLon = lonSec / 3600.0;
  double best = 1e29;
  const ROF* nearest = nullptr;
  for (int r = 0; r < inRow; ++r) {
    for (int c = 0; c < inCol; ++c) {
      const ROF& candidate = forcingGrid[r][c];
      const float first = candidate.value[1][0];
      if (first < -999.0f || !std::isfinite(first)) continue;  // no data at day 1, hour 0
      const double dLat = cLat - static_cast<double>(candidate.lat);
      const double dLon = cLon - static_cast<double>(candidate.lon);
      const double distance = std::sqrt(dLat * dLat + dLon * dLon);
      if (distance < best) {  // ties keep the first in row-major order
        nearest = &candidate;
        best = distance;
      }
    }
  }
  return nearest;
}

}  // namespace kinflow
