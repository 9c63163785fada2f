#include "cell/snap_point.h"

#include <cmath>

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

bool nearestGridCell(const CellGrid& cellGrid, int topoScale, double lat, double lon, int& row,
                     int& col) {
  const int nRow = static_cast<int>(cellGrid.size());
  const int nCol = nRow == 0 ? 0 : static_cast<int>(cellGrid[0].size());
  if (nRow == 0 || nCol == 0) return false;
  const double half = 1.5 * topoScale / 3600.0;
  // Counting from the south, so that a tie goes north as with longitude east.
  int fromSouth = 0;
  if (!nearestIndex(nRow, half, lat,
                    [&](int i) { return cellGrid[nRow - 1 - i][0].latSec / 3600.0; }, fromSouth) ||
      !nearestIndex(nCol, half, lon, [&](int j) { return cellGrid[0][j].lonSec / 3600.0; }, col)) {
    return false;
  }
  row = nRow - 1 - fromSouth;
  return true;
}

bool snapToRiver(const CellGrid& cellGrid, int row, int col, int radius,
                 const std::function<bool(const Cell&)>& advanced, SnapChoice& choice) {
  const int nRow = static_cast<int>(cellGrid.size());
  const int nCol = nRow == 0 ? 0 : static_cast<int>(cellGrid[0].size());
  bool found = false;
  int bestAcc = 0;
  int bestSquare = 0;
  // Rows north to south, columns west to east: the first of equals is kept,
  // which makes the northern, then the western, win a tie.
  for (int r = row - radius; r <= row + radius; ++r) {
    if (r < 0 || r >= nRow) continue;
    for (int c = col - radius; c <= col + radius; ++c) {
      if (c < 0 || c >= nCol) continue;
      const int square = (r - row) * (r - row) + (c - col) * (c - col);
      if (square > radius * radius) continue;
      const Cell& cell = cellGrid[r][c];
      if (!advanced(cell)) continue;
      if (!found || cell.flowAcc > bestAcc || (cell.flowAcc == bestAcc && square < bestSquare)) {
        found = true;
        bestAcc = cell.flowAcc;
        bestSquare = square;
        choice.row = r;
        choice.col = c;
      }
    }
  }
  if (found) choice.distance = std::sqrt(static_cast<double>(bestSquare));
  return found;
}

double upstreamAreaKm2(const Cell& cell, int topoScale) {
  return static_cast<double>(cell.flowAcc) * cell.cellWidth * (92.6886 * topoScale) / 1.0e6;
}
