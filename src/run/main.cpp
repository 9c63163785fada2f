// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works in the current directory; takes no arguments.
#include <string>
#include <vector>

#include "base/console.h"
#include "forcing/forcing_file.h"
#include "order/basin_list.h"
#include "run/forcing_coverage.h"
#include "run/month_loop.h"
#include "run/run_parameters.h"
#include "run/setup.h"

namespace {

int run(int, char**) {
  const RunParameters params = readRunParameters();
  const std::vector<int> riverList = readRiverList();
  // Every file's kind and size before anything is allocated or computed.
  checkRasterFiles(params);
  checkForcingFiles(params.startYear, params.startMonth, monthCount(params), params.inRow,
                    params.inCol);

  CellGrid cellGrid;
  ForcingGrid forcingGrid;
  allocateGrids(params, cellGrid, forcingGrid);
  loadElevation(params, cellGrid);
  loadFlowCodes(params, cellGrid);
  checkForcingCoverage(params, riverList, cellGrid);
  linkFlowNetwork(cellGrid);
  prepareReaches(params, cellGrid);

  std::vector<int> basinList;
  const int levelCount = makeBasinList(params.nRow, params.nCol, cellGrid, basinList);
  sayLine("*** Number of different kind of cell accumulattion number : " +
          std::to_string(levelCount));

  simulateMonths(params, riverList, cellGrid, forcingGrid, basinList);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
