#include "case_grid.h"

#include "base/console.h"
#include "case/river_grid.h"
#include "case/river_list.h"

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
