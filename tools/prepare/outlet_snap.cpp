#include "outlet_snap.h"

#include <algorithm>

#include "cell/reach.h"
#include "cell/snap_point.h"
#include "model/constants.h"

namespace kinflow {

int cellAt(const GridFrame& f, double lat, double lon) {
  const double rowAt = (f.northDeg - lat) / f.cellDeg;
  const double colAt = (lon - f.westDeg) / f.cellDeg;
  if (!(rowAt >= 0.0 && rowAt < f.rows && colAt >= 0.0 && colAt < f.cols)) return -1;
  return static_cast<int>(rowAt) * f.cols + static_cast<int>(colAt);
}

int snapOutlet(const RunParameters& p, double lat, double lon, int snap,
               const std::vector<std::int32_t>& accumulation,
               const std::vector<std::uint8_t>& simulated, int& nearest) {
  int row = 0, col = 0;
  nearest = -1;
  if (!nearestGridCell(p.nRow, p.nCol, p.swLat, p.swLon, p.topoScale, lat, lon, row, col))
    return -1;
  nearest = row * p.nCol + col;
  SnapChoice choice;
  const auto advanced = [&](int r, int c) -> long long {
    const int i = r * p.nCol + c;
    return simulated[i] && accumulation[i] > 0 ? accumulation[i] : -1;
  };
  if (!snapToRiver(p.nRow, p.nCol, row, col, snap, advanced, choice)) return -1;
  return choice.row * p.nCol + choice.col;
}

OutletBasin outletBasin(const terrain::FlowNetwork& net, const std::vector<std::uint8_t>& simulated,
                        int outlet, const RunParameters& p) {
  OutletBasin basin;
  basin.cells.assign(net.down.size(), 0);
  basin.cells[outlet] = 1;
  // Downstream cells before upstream ones: a cell joins when the cell it drains into has.
  for (auto at = net.order.rbegin(); at != net.order.rend(); ++at) {
    const int i = *at;
    if (i != outlet && simulated[i] && net.down[i] >= 0 && basin.cells[net.down[i]])
      basin.cells[i] = 1;
  }
  const double cellHeight = trueCellExtent(p.topoScale);  // metres, as kinflow --check takes it
  double area = 0.0;
  for (std::size_t i = 0; i < basin.cells.size(); ++i) {
    if (!basin.cells[i]) continue;
    ++basin.count;
    const int r = static_cast<int>(i) / p.nCol;
    const int c = static_cast<int>(i) % p.nCol;
    area += static_cast<double>(cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale).cellWidth) *
            cellHeight;
  }
  basin.areaKm2 = area / 1e6;
  return basin;
}

}  // namespace kinflow
