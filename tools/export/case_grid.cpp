#include "case_grid.h"

#include "base/console.h"
#include "case/river_grid.h"
#include "case/river_list.h"

namespace kinflow {

bool snapPoints(const RunParameters& params, const std::vector<GaugePoint>& points, int radius,
                const std::string& source, std::vector<PlacedGauge>& placed, std::string& error) {
  try {
    const std::vector<int> rivers = loadRiverList();
    const RiverGrid grid = readRiverGrid(params);
    placed = snapGauges(points, grid, params, rivers, radius, source);
  } catch (const Refusal& refusal) {
    error = refusal.what();
    return false;
  }
  return true;
}

bool placeGaugeFile(const RunParameters& params, const std::string& path, int radius,
                    std::vector<PlacedGauge>& placed, std::string& error) {
  std::vector<GaugePoint> points;
  try {
    points = readGaugeList(path);
  } catch (const Refusal& refusal) {
    error = refusal.what();
    return false;
  }
  return snapPoints(params, points, radius, path, placed, error);
}

}  // namespace kinflow
