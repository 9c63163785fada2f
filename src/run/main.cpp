// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works on the case in the current directory (or the one -C names); see
// --help for the options.
#include <unistd.h>

#include <string>
#include <vector>

#include "base/console.h"
#include "forcing/forcing_file.h"
#include "run/case_check.h"
#include "run/month_loop.h"
#include "run/options.h"
#include "run/progress.h"
#include "run/run_parameters.h"
#include "run/setup.h"

namespace {

int run(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.action == Options::Action::Help) {
    sayUsage();
    return 0;
  }
  if (options.action == Options::Action::Version) {
    sayLine(versionLine());
    return 0;
  }
  if (!options.directory.empty()) enterCaseDirectory(options.directory);

  const RunParameters params = readRunParameters();
  const std::vector<int> riverList = readRiverList();
  // Every file's kind and size before anything is allocated or computed.
  checkRasterFiles(params);
  // A check lists every bad forcing file itself; a run stops at the first.
  if (options.action != Options::Action::Check) checkForcingFiles(params.startYear, params.startMonth, monthCount(params), params.inRow,
                    params.inCol);

  ForcingGrid forcingGrid;
  allocateForcingGrid(params, forcingGrid);
  LoadedReaches loaded = loadReaches(params, RiverSelection(riverList));
  sayLine("*** Number of different kind of cell accumulattion number : " +
          std::to_string(loaded.levelCount));

  if (options.action == Options::Action::Check) {
    return checkCase(params, riverList, loaded, forcingGrid);
  }

  Progress progress(progressMode(options.progress == Options::Progress::On,
                                 options.progress == Options::Progress::Off,
                                 isatty(STDERR_FILENO) == 1),
                    spanDays(params.startYear, params.startMonth, params.endYear, params.endMonth));
  simulateMonths(params, riverList, loaded, forcingGrid, progress);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
