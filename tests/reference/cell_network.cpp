// The record's placement in the grid and its links in the D8 flow network.
#include "cell/d8.h"
#include "cell/reach.h"
#include "reference/Cell.h"

namespace kinflow {

void Cell::setElevation(int row, int col, int nRow, int nCol, float swLat, float swLon,
                        int topoScale, float elevationValue) {
  const CellCentre centre = cellCentre(row, col, nRow, swLat, swLon, topoScale);
  latSec = centre.latSec;
  lonSec = centre.lonSec;
  cellWidth = centre.cellWidth;
  elevation = elevationValue;
  // Any cell on the first or last row or column is border (-1), which isRouted excludes from
  // routing.
  interior = (row == 0 || row == nRow - 1 || col == 0 || col == nCol - 1) ? -1 : 1;
}

void Cell::setNULL() {
  // Upstream slots are cleared here because setUpStreamGrid fills the first null slot it finds;
  // without the reset it would skip slots left from earlier.
  flowDir = 10;
  forcing = nullptr;
  downstream = nullptr;
  for (Cell*& slot : upstream) slot = nullptr;
}

void Cell::setDownStreamGrid(int row, int col, CellGrid& cellGrid) {
  // A code that is no D8 neighbour, or one pointing off the grid, leaves downstream as it was.
  if (!isD8Neighbour(flowDir)) return;
  const int r = row + kD8Offsets[flowDir].dRow;
  const int c = col + kD8Offsets[flowDir].dCol;
  if (r < 0 || r >= static_cast<int>(cellGrid.size())) return;
  if (c < 0 || c >= static_cast<int>(cellGrid[r].size())) return;
  downstream = &cellGrid[r][c];
}

void Cell::setUpStreamGrid() {
  if (downstream == nullptr) return;
  // The first empty slot is taken, so slots fill from 0 without gaps; when all eight are full, the
  // cell is not registered.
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
      // Every registration finishes before any count is taken, since a cell's upstream neighbours
      // may come later in row-major order.
      if (cell.isRouted() && cell.flowDir != 0) cell.setUpStreamGrid();
    }
  }
  for (auto& row : cellGrid) {
    for (Cell& cell : row) {
      if (cell.isRouted()) cell.countNumberOfUpStreamGrid();
    }
  }
}

}  // namespace kinflow
