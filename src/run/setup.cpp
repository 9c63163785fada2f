#include "run/setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/console.h"
#include "base/text_tokens.h"
#include "cell/d8.h"
#include "cell/reach.h"
#include "engine/reach_store_builder.h"
#include "order/basin_list.h"
#include "run/raster_file.h"

namespace {

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

// Rows of value-initialised records; a grid too large for memory is one line.
template <typename Record>
void allocateRows(std::vector<std::vector<Record>>& grid, int nRow, int nCol, const char* what) {
  try {
    grid.reserve(nRow);
    for (int r = 0; r < nRow; ++r) grid.emplace_back(nCol);
  } catch (const std::exception&) {  // bad_alloc, or a size beyond any allocation
    stopRun(joined("Not enough memory for the ", what, " (", nRow, " x ", nCol, " cells of ",
                   sizeof(Record), " bytes)"));
  }
}

}  // namespace

std::vector<int> readRiverList() {
  std::ifstream in("./topoData/riverNumList.dat");
  if (!in) stopRun("riverNumList.dat cannot open.");
  std::vector<int> riverList;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (isBlank(line)) continue;
    std::istringstream record(line);
    int values[6];
    double reals[2];
    bool ok = true;
    for (int& v : values) ok = ok && readInt(record, v);
    for (double& v : reals) ok = ok && readDouble(record, v);
    std::string extra;
    if (!ok || (record >> extra)) {
      stopRun(joined("riverNumList.dat: line ", lineNumber,
                     " does not hold six integers and two numbers"));
    }
    // Only cells with a positive river number are prepared for routing.
    if (values[0] <= 0) {
      stopRun(joined("riverNumList.dat: line ", lineNumber, ": river number ", values[0],
                     " must be greater than 0"));
    }
    riverList.push_back(values[0]);
  }
  sayLine(joined("Number of rivers for simulation : ", riverList.size()));
  sayLine("");
  return riverList;
}

RiverSelection::RiverSelection(std::vector<int> riverList) : rivers_(std::move(riverList)) {
  std::sort(rivers_.begin(), rivers_.end());
  rivers_.erase(std::unique(rivers_.begin(), rivers_.end()), rivers_.end());
}

bool RiverSelection::selects(int riverNum) const {
  return std::binary_search(rivers_.begin(), rivers_.end(), riverNum);
}

void allocateForcingGrid(const RunParameters& p, ForcingGrid& forcingGrid) {
  allocateRows(forcingGrid, p.inRow, p.inCol, "forcing grid");
  setForcingCoordinates(forcingGrid, p.inRow, p.inCol, p.lonRes, p.latRes, p.inLon0, p.inLat0);
}

namespace {

// Three grid rows of the four rasters: a row is prepared once the rows
// north and south of it have been read, for the elevation of the cell a
// reach drains into.
struct RowWindow {
  std::vector<float> dem[3];
  std::vector<std::int32_t> dir[3], acc[3], river[3];
};

}  // namespace

LoadedReaches loadReaches(const RunParameters& p, const RiverSelection& selection) {
  Raster dem(kElevationRaster.path, kElevationRaster.openFailure, p.nRow, p.nCol);
  Raster flowDir(kFlowDirRaster.path, kFlowDirRaster.openFailure, p.nRow, p.nCol);
  Raster flowAcc(kFlowAccRaster.path, kFlowAccRaster.openFailure, p.nRow, p.nCol);
  Raster riverNum(kRiverNumRaster.path, kRiverNumRaster.openFailure, p.nRow, p.nCol);

  LoadedReaches loaded;
  LevelCounter levels;
  ReachStoreBuilder builder(p.nRow, p.nCol, p.spaceSteps);
  RowWindow w;
  std::int64_t badRow = -1, badCol = 0, badCode = 0;  // first routed cell with a bad code

  auto prepareRow = [&](int r) {
    const int i = r % 3;
    const CellCentre centre = cellCentre(r, 0, p.nRow, p.swLat, p.swLon, p.topoScale);
    for (int c = 0; c < p.nCol; ++c) {
      const bool interior = r > 0 && r < p.nRow - 1 && c > 0 && c < p.nCol - 1;
      if (!interior || w.river[i][c] <= 0) continue;  // not routed
      const int code = w.dir[i][c];
      if (code < 0 || code > 8) {  // a routed cell needs a code with a reach-length rule
        if (badRow < 0 || r < badRow || (r == badRow && c < badCol)) {
          badRow = r;
          badCol = c;
          badCode = code;
        }
        continue;
      }
      const float* downstream = nullptr;
      if (isD8Neighbour(code)) {
        downstream = &w.dem[(r + kD8Offsets[code].dRow) % 3][c + kD8Offsets[code].dCol];
      }
      const ReachHydraulics h =
          reachHydraulics(code, w.acc[i][c], centre.cellWidth, w.dem[i][c], downstream, p.nSlope,
                          p.nChannel, p.areaThreshold, p.spaceSteps, p.timeStep, p.topoScale);
      Reach reach{};
      reach.step = {h.dx, h.dtOverDx, h.alphaRoot};
      reach.reachLength = h.reachLength;
      reach.forcing = nullptr;
      reach.width = centre.cellWidth;
      builder.add(r, c, code, w.acc[i][c], selection.selects(w.river[i][c]), reach);
    }
  };

  try {
    // South row first, as the files hold them.
    for (int r = p.nRow - 1; r >= 0; --r) {
      const int i = r % 3;
      dem.readRow(w.dem[i]);
      flowDir.readRow(w.dir[i]);
      flowAcc.readRow(w.acc[i]);
      riverNum.readRow(w.river[i]);
      levels.add(w.acc[i].data(), w.acc[i].size());
      if (r + 1 < p.nRow) prepareRow(r + 1);
    }
    prepareRow(0);
    if (badRow >= 0) {
      stopRun(joined("flowDir.bin: the river cell at row ", badRow, ", column ", badCol,
                     " has flow direction ", badCode, "; expected 0 to 8"));
    }
    loaded.levelCount = levels.levels();
    loaded.store = builder.finish(p.initRunoff, p.topoScale, loaded.levelOrderFault);
  } catch (const std::bad_alloc&) {
    stopRun("Not enough memory for the reach arrays of the routed cells");
  }
  return loaded;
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
