// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works on the case in the current directory (or the one -C names); see
// --help for the options.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "forcing/forcing_file.h"
#include "order/basin_list.h"
#include "run/case_check.h"
#include "run/forcing_coverage.h"
#include "run/gauges.h"
#include "run/month_loop.h"
#include "run/options.h"
#include "run/progress.h"
#include "run/run_parameters.h"
#include "run/setup.h"
#include "run/water_balance.h"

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
  // A gauge file named on the command line is read from where kinflow was started.
  std::vector<GaugePoint> gaugePoints;
  if (!options.gauges.empty()) gaugePoints = readGaugeList(options.gauges);
  if (!options.directory.empty()) enterCaseDirectory(options.directory);

  const RunParameters params = readRunParameters();
  const std::vector<int> riverList = readRiverList();
  // Every file's kind and size before anything is allocated or computed.
  checkRasterFiles(params);
  // A check lists every bad forcing file itself; a run stops at the first.
  if (options.action != Options::Action::Check) checkForcingFiles(params.startYear, params.startMonth, monthCount(params), params.inRow,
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

  // Gauges are placed (and refused) before the check's verdict as before a run.
  std::vector<PlacedGauge> gauges;
  if (!gaugePoints.empty()) {
    gauges = placeGauges(gaugePoints, params, riverList, options.snapRadius, options.gauges);
  }

  if (options.action == Options::Action::Check) {
    return checkCase(params, riverList, cellGrid, forcingGrid, basinList);
  }

  // Optional outputs are set up before any result is written.
  std::vector<std::unique_ptr<DayObserver>> outputs;
  if (!gauges.empty()) {
    std::vector<const Cell*> cells;
    for (const PlacedGauge& g : gauges) cells.push_back(&cellGrid[g.choice.row][g.choice.col]);
    outputs.push_back(std::make_unique<GaugeSeries>(std::move(gauges), std::move(cells)));
  }
  if (options.waterBalance) outputs.push_back(std::make_unique<WaterBalance>(params, cellGrid, riverList));
  std::vector<DayObserver*> observers;
  for (const auto& o : outputs) observers.push_back(o.get());

  Progress progress(progressMode(options.progress == Options::Progress::On,
                                 options.progress == Options::Progress::Off,
                                 isatty(STDERR_FILENO) == 1),
                    spanDays(params.startYear, params.startMonth, params.endYear, params.endMonth));
  simulateMonths(params, riverList, cellGrid, forcingGrid, basinList, progress, observers);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
