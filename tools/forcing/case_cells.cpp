#include "case_cells.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/console.h"
#include "case/river_list.h"
#include "cell/reach.h"
#include "forcing/ROF.h"
#include "forcing/forcing_locator.h"

namespace kinflow {

namespace fs = std::filesystem;

namespace {

// nRow x nCol int32 values, or empty when the file is missing or short.
std::vector<std::int32_t> readInts(const fs::path& path, std::size_t count) {
  std::vector<std::int32_t> values(count);
  std::ifstream in(path, std::ios::binary);
  if (!fs::is_regular_file(path) ||
      !in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(count * 4))) {
    values.clear();
  }
  return values;
}

// The river numbers of the list, read as kinflow reads it (a list kinflow
// refuses is refused here with its line); none while the case has no list.
std::set<int> listedRivers(const fs::path& path) {
  std::error_code absent;
  if (!fs::exists(fs::symlink_status(path, absent))) return {};
  const std::vector<int> list = loadRiverList(path.string());
  return std::set<int>(list.begin(), list.end());
}

}  // namespace

CaseCells findCaseCells(const std::string& caseDir, const RunParameters& p) {
  const std::size_t forcingCells = static_cast<std::size_t>(p.inRow) * p.inCol;
  CaseCells cells;
  cells.feeds.assign(forcingCells, 0);
  cells.weight.assign(forcingCells, 0.0);

  const fs::path topo = fs::path(caseDir) / "topoData";
  const std::size_t gridCells = static_cast<std::size_t>(p.nRow) * p.nCol;
  const std::vector<std::int32_t> flowAcc = readInts(topo / "flowAcc.bin", gridCells);
  const std::vector<std::int32_t> riverNum = readInts(topo / "riverNum.bin", gridCells);
  const std::set<int> rivers = listedRivers(topo / "riverNumList.dat");
  if (flowAcc.empty() || riverNum.empty() || rivers.empty()) {
    // Without the rasters any kept cell may feed the case: each counts with
    // the area of its own cell.
    for (int r = 0; r < p.inRow; ++r) {
      const double lat = static_cast<double>(static_cast<float>(r) * p.latRes + p.inLat0);
      for (int c = 0; c < p.inCol; ++c) {
        cells.feeds[static_cast<std::size_t>(r) * p.inCol + c] = 1;
        cells.weight[static_cast<std::size_t>(r) * p.inCol + c] = std::cos(lat * M_PI / 180.0);
      }
    }
    return cells;
  }
  cells.fromTopography = true;

  // kinflow's own attachment: the nearest forcing cell by its coordinates in
  // single precision, every one eligible (gaps are filled or refused here).
  ForcingGrid grid(p.inRow, std::vector<ROF>(p.inCol));
  for (auto& row : grid) {
    for (ROF& cell : row) cell.initialize();
  }
  setForcingCoordinates(grid, p.inRow, p.inCol, p.lonRes, p.latRes, p.inLon0, p.inLat0);
  // Files hold rows from the south; the grid here counts row 0 north. The
  // search runs row by row in parallel; the sums follow in row order.
  std::vector<std::int64_t> nearestOf(gridCells, -1);
  const ForcingLocator locator(grid, p.inRow, p.inCol);
#pragma omp parallel for schedule(dynamic, 16)
  for (int r = 1; r < p.nRow - 1; ++r) {
    std::int32_t hint = -1;
    for (int c = 1; c + 1 < p.nCol; ++c) {
      const std::size_t i = static_cast<std::size_t>(p.nRow - 1 - r) * p.nCol + c;
      if (riverNum[i] <= 0) continue;
      const CellCentre centre = cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale);
      const ROF* nearest = locator.nearest(centre.latSec, centre.lonSec, hint);
      if (nearest != nullptr)
        nearestOf[i] = static_cast<std::int64_t>(nearest->row) * p.inCol + nearest->col;
    }
  }
  for (int r = 1; r + 1 < p.nRow; ++r) {
    for (int c = 1; c + 1 < p.nCol; ++c) {
      const std::size_t i = static_cast<std::size_t>(p.nRow - 1 - r) * p.nCol + c;
      if (riverNum[i] <= 0) continue;
      ++cells.routed;
      if (nearestOf[i] < 0) continue;
      const std::size_t k = static_cast<std::size_t>(nearestOf[i]);
      cells.weight[k] += cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale).cellWidth;
      if (flowAcc[i] > 0 && rivers.count(riverNum[i]) > 0) cells.feeds[k] = 1;
    }
  }
  return cells;
}

}  // namespace kinflow
