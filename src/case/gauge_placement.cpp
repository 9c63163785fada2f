/*
 * Moves gauge points onto simulated river cells. placeGauges reads the river grid once. snapGauges
 * sorts the river list so it can be binary-searched. snapPoint finds the grid cell nearest the
 * point and hands snapToRiver a ranking lambda: flowAcc when no upstream area is given, and
 * nearness to that area otherwise, with -1 marking a cell that cannot be chosen. Each result holds
 * the chosen cell's centre in degrees and its upstream area.
 */
#include "case/gauge_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/console.h"
#include "cell/reach.h"

namespace kinflow {

std::string fixedText(double v, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

PlacedGauge snapPoint(const GaugePoint& g, double upstreamKm2, const RiverGrid& grid,
                      const RunParameters& p, const std::vector<int>& rivers, int radius,
                      const std::string& what) {
  // Advanced: routed (interior, river number above 0), listed, flowAcc above 0.
  auto accumulation = [&](int r, int c) -> long long {
    // Edge cells rank -1, the same as cells that are unnumbered, unlisted or have no accumulation.
    if (r == 0 || c == 0 || r == grid.nRow - 1 || c == grid.nCol - 1) return -1;
    const int river = grid.riverAt(r, c);
    const int acc = grid.flowAccAt(r, c);
    if (river <= 0 || acc <= 0 || !std::binary_search(rivers.begin(), rivers.end(), river))
      return -1;
    return acc;
  };
  // With an upstream area to meet, the cell whose area is nearest it, in
  // thousandths of a km2, ranks first.
  auto nearestArea = [&](int r, int c) -> long long {
    const long long acc = accumulation(r, c);
    if (acc < 0) return -1;
    const CellCentre cell = cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale);
    const double off = std::fabs(
        upstreamAreaKm2(static_cast<int>(acc), cell.cellWidth, p.topoScale) - upstreamKm2);
    // A gap of 2.5 km2 scores 2^50 - 2500. fmin caps the gap at 1e15 thousandths, which is below
    // 2^50, so every eligible cell scores above 0 and stays apart from -1.
    return std::max(0LL, (1LL << 50) - std::llround(std::fmin(off * 1000.0, 1e15)));
  };
  int row = 0, col = 0;
  if (!nearestGridCell(p.nRow, p.nCol, p.swLat, p.swLon, p.topoScale, g.lat, g.lon, row, col)) {
    stopRun(what + " lies outside the grid");
  }
  SnapChoice choice;
  // snapGauges passes 0.0 here, so its points rank by flowAcc; only a positive area ranks cells by
  // nearness to it.
  const bool found = upstreamKm2 > 0.0
                         ? snapToRiver(p.nRow, p.nCol, row, col, radius, nearestArea, choice)
                         : snapToRiver(p.nRow, p.nCol, row, col, radius, accumulation, choice);
  if (!found) {
    stopRun(what + joined(" has no simulated river cell within ", radius, " cells of row ", row,
                          ", column ", col, " (--snap sets the radius)"));
  }
  const CellCentre cell = cellCentre(choice.row, choice.col, p.nRow, p.swLat, p.swLon, p.topoScale);
  // flowAcc is read again because, when an area is given, the score is not the accumulation.
  const int acc = grid.flowAccAt(choice.row, choice.col);
  return {g,
          choice,
          acc,
          grid.riverAt(choice.row, choice.col),
          cell.latSec / 3600.0,
          cell.lonSec / 3600.0,
          upstreamAreaKm2(acc, cell.cellWidth, p.topoScale)};
}

std::string pointText(double lat, double lon) {
  return fixedText(lat, 6) + ", " + fixedText(lon, 6);
}

std::vector<PlacedGauge> snapGauges(const std::vector<GaugePoint>& points, const RiverGrid& grid,
                                    const RunParameters& p, const std::vector<int>& riverList,
                                    int radius, const std::string& path) {
  // The list is copied and sorted because the accumulation lambda checks it with binary_search.
  std::vector<int> rivers(riverList);
  std::sort(rivers.begin(), rivers.end());
  std::vector<PlacedGauge> placed;
  for (const GaugePoint& g : points) {
    const std::string at = pointText(g.lat, g.lon);
    // An empty path marks points that do not come from a gauge file; refusals then name them only
    // by their coordinates.
    const std::string what =
        path.empty() ? "Point " + at : "Gauge " + g.name + " of " + path + " at " + at;
    placed.push_back(snapPoint(g, 0.0, grid, p, rivers, radius, what));
  }
  return placed;
}

std::string placementLine(const PlacedGauge& g) {
  return joined("Gauge ", g.point.name, ": row ", g.choice.row, ", column ", g.choice.col, " (",
                fixedText(g.lat, 6), ", ", fixedText(g.lon, 6), "), ",
                fixedText(g.choice.distance, 2), " cells from the point, river ", g.riverNum,
                ", upstream area ", fixedText(g.upstreamKm2, 3), " km2");
}

std::vector<PlacedGauge> placeGauges(const std::vector<GaugePoint>& points, const RunParameters& p,
                                     const std::vector<int>& riverList, int radius,
                                     const std::string& path) {
  const RiverGrid grid = readRiverGrid(p);
  std::vector<PlacedGauge> placed = snapGauges(points, grid, p, riverList, radius, path);
  for (const PlacedGauge& g : placed) sayLine(placementLine(g));
  return placed;
}

}  // namespace kinflow
