// Placement of a cell in the grid and its links in the D8 flow network.
#include <cmath>

#include "cell/Cell.h"
#include "cell/d8.h"
#include "cell/reach.h"
#include "model/constants.h"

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

void Cell::setElevation(int row, int col, int nRow, int nCol, float swLat, float swLon,
                        int topoScale, float elevationValue) {
  const CellCentre centre = cellCentre(row, col, nRow, swLat, swLon, topoScale);
  latSec = centre.latSec;
  lonSec = centre.lonSec;
  cellWidth = centre.cellWidth;
  elevation = elevationValue;
  interior = (row == 0 || row == nRow - 1 || col == 0 || col == nCol - 1) ? -1 : 1;
}

void Cell::setNULL() {
  flowDir = 10;
  forcing = nullptr;
  downstream = nullptr;
  for (Cell*& slot : upstream) slot = nullptr;
}

void Cell::setDownStreamGrid(int row, int col, CellGrid& cellGrid) {
  if (!isD8Neighbour(flowDir)) return;
  const int r = row + kD8Offsets[flowDir].dRow;
  const int c = col + kD8Offsets[flowDir].dCol;
  if (r < 0 || r >= static_cast<int>(cellGrid.size())) return;
  if (c < 0 || c >= static_cast<int>(cellGrid[r].size())) return;
  downstream = &cellGrid[r][c];
}

void Cell::setUpStreamGrid() {
  if (downstream == nullptr) return;
  for (Cell*& slot : downstream->upstream) {
    if (slot == nullptr) {
      slot = this;
      return;
    }
  }
}

void Cell::countNumberOfUpStreamGrid() {
  upstreamCount = 0;
  while (upstreamCount < kMaxUpstream && upstream[upstreamCount] != nullptr) ++upstreamCount;
}

void linkFlowNetwork(CellGrid& cellGrid) {
  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (cell.isRouted() && cell.flowDir != 0) cell.setUpStreamGrid();
    }
  }
  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (cell.isRouted()) cell.countNumberOfUpStreamGrid();
    }
  }
}
