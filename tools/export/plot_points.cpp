#include "plot_points.h"

#include <sys/stat.h>

#include <cstdio>

#include "case_grid.h"
#include "plot_common.h"

namespace kinflow {

bool cellsAtPoints(const ResultSet& results, const std::vector<std::pair<double, double>>& points,
                   int radius, std::vector<GridCell>& cells, std::string& error) {
  const RunParameters& p = results.params();
  struct stat info {};
  if (::stat("./topoData/flowAcc.bin", &info) != 0) {
    for (const auto& [lat, lon] : points) {
      GridCell cell{};
      if (!nearestCell(results.axes(), lat, lon, cell, error)) return false;
      std::fprintf(
          stderr,
          "kinflow-plot: no ./topoData here, so %s is not snapped: row %d, column %d, the nearest cell\n",
          latLonText(lat, lon).c_str(), cell.row, cell.col);
      cells.push_back(cell);
    }
    return true;
  }
  std::vector<GaugePoint> gaugePoints;
  for (const auto& [lat, lon] : points) gaugePoints.push_back({"", lat, lon});
  std::vector<PlacedGauge> placed;
  if (!snapPoints(p, gaugePoints, radius, "", placed, error)) return false;
  for (const PlacedGauge& g : placed) {
    std::fprintf(
        stderr,
        "kinflow-plot: %s snaps to row %d, column %d (%s), %.2f cells away, river %d, upstream area %.3f km2\n",
        latLonText(g.point.lat, g.point.lon).c_str(), g.choice.row, g.choice.col,
        latLonText(g.lat, g.lon).c_str(), g.choice.distance, g.riverNum, g.upstreamKm2);
    cells.push_back({g.choice.row, g.choice.col});
  }
  return true;
}

}  // namespace kinflow
