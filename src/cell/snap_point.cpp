#include "cell/snap_point.h"

#include <cmath>

#include "cell/reach.h"
#include "model/constants.h"

namespace kinflow {

namespace {

// Index of the centre nearest to x among n centres given by centre(i);
// ties go to the later index.
template <typename Centre>
bool nearestIndex(int n, double halfCell, double x, Centre centre, int& index) {
  index = 0;
  double best = std::fabs(x - centre(0));
  for (int i = 1; i < n; ++i) {
    const double d = std::fabs(x - centre(i));
    if (d <= best) {
      best = d;
      index = i;
    }
  }
  // Centres are float-rounded, so allow the outer edges a hair of slack.
  return best <= halfCell * (1.0 + 1e-9);
}

}  // namespace

bool nearestGridCell(int nRow, int nCol, float swLat, float swLon, int topoScale, double lat,
                     double lon, int& row, int& col) {
  if (nRow <= 0 || nCol <= 0) return false;
  const double half = 1.5 * topoScale / 3600.0;
  auto latOf = [&](int fromSouth) {
    return cellCentre(nRow - 1 - fromSouth, 0, nRow, swLat, swLon, topoScale).latSec / 3600.0;
  };
  auto lonOf = [&](int c) {
    return cellCentre(0, c, nRow, swLat, swLon, topoScale).lonSec / 3600.0;
  };
  // Counted from the south, so that a tie goes north as one in longitude goes east.
  int fromSouth = 0;
  if (!nearestIndex(nRow, half, lat, latOf, fromSouth) ||
      !nearestIndex(nCol, half, lon, lonOf, col)) {
    return false;
  }
  row = nRow - 1 - fromSouth;
  return true;
}

bool snapToRiver(int nRow, int nCol, int row, int col, int radius,
                 const std::function<long long(int row, int col)>& accumulation,
                 SnapChoice& choice) {
  bool found = false;
  long long bestAcc = 0;
  long long bestSquare = 0;
  // Rows north to south, columns west to east: the first of equals is kept,
  // which makes the northern, then the western, win a tie.
  for (long long r = static_cast<long long>(row) - radius;
       r <= static_cast<long long>(row) + radius; ++r) {
    if (r < 0 || r >= nRow) continue;
    for (long long c = static_cast<long long>(col) - radius;
         c <= static_cast<long long>(col) + radius; ++c) {
      if (c < 0 || c >= nCol) continue;
      const long long square = (r - row) * (r - row) + (c - col) * (c - col);
      if (square > static_cast<long long>(radius) * radius) continue;
      const long long acc = accumulation(static_cast<int>(r), static_cast<int>(c));
      if (acc < 0) continue;
      if (!found || acc > bestAcc || (acc == bestAcc && square < bestSquare)) {
        found = true;
        bestAcc = acc;
        bestSquare = square;
        choice.row = static_cast<int>(r);
        choice.col = static_cast<int>(c);
      }
    }
  }
  if (found) choice.distance = std::sqrt(static_cast<double>(bestSquare));
  return found;
}

double upstreamAreaKm2(int flowAcc, float cellWidth, int topoScale) {
  return static_cast<double>(flowAcc) * cellWidth * (kMetresPerTopoScale * topoScale) / 1.0e6;
}

}  // namespace kinflow
