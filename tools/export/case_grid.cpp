#include "case_grid.h"

#include "base/console.h"
#include "forcing/ROF.h"
#include "run/setup.h"

bool loadCaseGrid(const RunParameters& p, CellGrid& cellGrid, std::vector<int>& riverList,
                  std::string& error) {
  try {
    ForcingGrid forcingGrid;
    allocateGrids(p, cellGrid, forcingGrid);
    loadElevation(p, cellGrid);
    loadFlowCodes(p, cellGrid);
    riverList = loadRiverList();
  } catch (const Refusal& refusal) {
    error = refusal.what();
    return false;
  }
  return true;
}

bool snapPoints(const std::vector<GaugePoint>& points, const CellGrid& cellGrid, int topoScale,
                const std::vector<int>& riverList, int radius, const std::string& source,
                std::vector<PlacedGauge>& placed, std::string& error) {
  try {
    placed = snapGauges(points, cellGrid, topoScale, riverList, radius, source);
  } catch (const Refusal& refusal) {
    error = refusal.what();
    return false;
  }
  return true;
}
