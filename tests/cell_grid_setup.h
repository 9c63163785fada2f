// The case's rasters read into a whole grid of cell records, the way set-up
// prepared them before the compact store: for tests that step the cell
// records directly on a real case. Refusals are set-up's concern; this reads.
#pragma once
#include <cstdint>
#include <vector>

#include "forcing/ROF.h"
#include "io/raster_file.h"
#include "case/run_parameters.h"
#include "case/forcing_grid.h"
#include "reference/Cell.h"

using namespace kinflow;

namespace testing_support {

inline void loadCellGrid(const RunParameters& p, CellGrid& cells, ForcingGrid& forcing) {
  cells.clear();
  cells.reserve(p.nRow);
  for (int r = 0; r < p.nRow; ++r) cells.emplace_back(p.nCol);
  allocateForcingGrid(p, forcing);
  Raster dem(kElevationRaster, p.nRow, p.nCol);
  Raster flowDir(kFlowDirRaster, p.nRow, p.nCol);
  Raster flowAcc(kFlowAccRaster, p.nRow, p.nCol);
  Raster riverNum(kRiverNumRaster, p.nRow, p.nCol);
  std::vector<float> heights;
  std::vector<std::int32_t> dirs, accs, rivers;
  for (int r = p.nRow - 1; r >= 0; --r) {
    dem.readRow(heights);
    for (int c = 0; c < p.nCol; ++c) {
      cells[r][c].setElevation(r, c, p.nRow, p.nCol, p.swLat, p.swLon, p.topoScale, heights[c]);
      cells[r][c].setNULL();
    }
  }
  for (int r = p.nRow - 1; r >= 0; --r) {
    flowDir.readRow(dirs);
    flowAcc.readRow(accs);
    riverNum.readRow(rivers);
    for (int c = 0; c < p.nCol; ++c) {
      Cell& cell = cells[r][c];
      cell.flowDir = dirs[c];
      cell.flowAcc = accs[c];
      cell.riverNum = rivers[c];
      if (cell.riverNum > 0) cell.setDownStreamGrid(r, c, cells);
    }
  }
  linkFlowNetwork(cells);
  for (auto& row : cells) {
    for (Cell& cell : row) {
      if (!cell.isRouted()) continue;
      cell.Set_parameter(p.nSlope, p.nChannel, p.areaThreshold, p.spaceSteps, p.timeStep, p.weight,
                         p.subSteps, p.topoScale);
      cell.initialize(p.initRunoff, p.topoScale);
    }
  }
}

}  // namespace testing_support
