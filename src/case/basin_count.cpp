#include "case/basin_count.h"

#include <cstdint>
#include <vector>

#include "cell/d8.h"
#include "io/raster_file.h"

namespace kinflow {

long countBasins(const RunParameters& p, const RiverSelection& selection) {
  const std::size_t nCol = static_cast<std::size_t>(p.nCol);
  const std::size_t cells = static_cast<std::size_t>(p.nRow) * nCol;
  std::vector<std::int8_t> dir(cells);
  std::vector<std::int32_t> river(cells);
  std::vector<std::uint8_t> simulated(cells, 0);
  {
    Raster flowDir(kFlowDirRaster, p.nRow, p.nCol);
    Raster flowAcc(kFlowAccRaster, p.nRow, p.nCol);
    Raster riverNum(kRiverNumRaster, p.nRow, p.nCol);
    std::vector<std::int32_t> d, a, n;
    for (int r = p.nRow - 1; r >= 0; --r) {  // the files hold the south row first
      flowDir.readRow(d);
      flowAcc.readRow(a);
      riverNum.readRow(n);
      for (std::size_t c = 0; c < nCol; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * nCol + c;
        dir[i] = static_cast<std::int8_t>(isD8Neighbour(d[c]) ? d[c] : 0);
        river[i] = n[c];
        const bool interior = r > 0 && r < p.nRow - 1 && c > 0 && c + 1 < nCol;
        simulated[i] = interior && n[c] > 0 && a[c] > 0 && selection.selects(n[c]);
      }
    }
  }
  // Each cell's outlet, found once: a path is walked until a cell whose
  // outlet is known, then every cell of it takes that outlet. A loop (which
  // the level check refuses before a run) ends the path where it closes.
  constexpr std::int32_t kUnknown = -1, kOnPath = -2;  // a grid holds under 2^31 cells
  std::vector<std::int32_t> outlet(cells, kUnknown);
  std::vector<std::uint8_t> counted(cells, 0);
  std::vector<std::size_t> path;
  long basins = 0;
  for (std::size_t start = 0; start < cells; ++start) {
    if (!simulated[start]) continue;
    std::size_t i = start;
    std::int32_t end = kUnknown;
    path.clear();
    while (true) {
      if (outlet[i] >= 0) {
        end = outlet[i];
        break;
      }
      if (outlet[i] == kOnPath) {
        end = static_cast<std::int32_t>(i);
        break;
      }
      outlet[i] = kOnPath;
      path.push_back(i);
      const long r = static_cast<long>(i / nCol), c = static_cast<long>(i % nCol);
      const D8Offset o = kD8Offsets[dir[i]];
      const long nr = r + o.dRow, nc = c + o.dCol;
      if (dir[i] == 0 || nr < 0 || nc < 0 || nr >= p.nRow || nc >= static_cast<long>(nCol) ||
          river[static_cast<std::size_t>(nr) * nCol + static_cast<std::size_t>(nc)] <= 0) {
        end = static_cast<std::int32_t>(i);
        break;
      }
      i = static_cast<std::size_t>(nr) * nCol + static_cast<std::size_t>(nc);
    }
    for (std::size_t k : path) outlet[k] = end;
    if (!counted[static_cast<std::size_t>(end)]) {
      counted[static_cast<std::size_t>(end)] = 1;
      ++basins;
    }
  }
  return basins;
}

}  // namespace kinflow
