// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works in the current directory; takes no arguments.
#include <new>
#include <string>
#include <vector>

#include "order/basin_list.h"
#include "run/console.h"
#include "run/month_loop.h"
#include "run/run_parameters.h"
#include "run/setup.h"

int main() {
  try {
    const RunParameters params = readRunParameters();
    const std::vector<int> riverList = readRiverList();

    CellGrid cellGrid;
    ForcingGrid forcingGrid;
    allocateGrids(params, cellGrid, forcingGrid);
    loadElevation(params, cellGrid);
    loadFlowCodes(params, cellGrid);
    linkFlowNetwork(cellGrid);
    prepareReaches(params, cellGrid);

    std::vector<int> basinList;
    const int levelCount = makeBasinList(params.nRow, params.nCol, cellGrid, basinList);
    sayLine("*** Number of different kind of cell accumulattion number : " +
            std::to_string(levelCount));

    simulateMonths(params, riverList, cellGrid, forcingGrid, basinList);
  } catch (const std::bad_alloc&) {
    stopRun("Not enough memory to continue the run");
  }
  return 0;
}
