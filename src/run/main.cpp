// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works in the current directory; takes no arguments.
#include <string>
#include <vector>

#include "base/console.h"
#include "run/month_loop.h"
#include "run/run_parameters.h"
#include "run/setup.h"

namespace {

int run(int, char**) {
  const RunParameters params = readRunParameters();
  const std::vector<int> riverList = readRiverList();

  ForcingGrid forcingGrid;
  allocateForcingGrid(params, forcingGrid);
  LoadedReaches loaded = loadReaches(params, RiverSelection(riverList));
  sayLine("*** Number of different kind of cell accumulattion number : " +
          std::to_string(loaded.levelCount));

  simulateMonths(params, riverList, loaded, forcingGrid);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
