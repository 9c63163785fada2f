// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works on the case in the current directory (or the one -C names); see
// --help for the options.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "forcing/forcing_file.h"
#include "run/case_check.h"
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

  ForcingGrid forcingGrid;
  allocateForcingGrid(params, forcingGrid);
  LoadedReaches loaded = loadReaches(params, RiverSelection(riverList));
  sayLine("*** Number of different kind of cell accumulattion number : " +
          std::to_string(loaded.levelCount));

  // Gauges are placed (and refused) before the check's verdict as before a run.
  std::vector<PlacedGauge> gauges;
  if (!gaugePoints.empty()) {
    gauges = placeGauges(gaugePoints, params, riverList, options.snapRadius, options.gauges);
  }

  if (options.action == Options::Action::Check) {
    return checkCase(params, riverList, loaded, forcingGrid);
  }

  // Optional outputs are set up before any result is written; without them
  // the month loop sees an empty list.
  std::vector<std::unique_ptr<DayObserver>> outputs;
  if (!gauges.empty()) outputs.push_back(std::make_unique<GaugeSeries>(std::move(gauges), loaded.store));
  if (options.waterBalance) {
    // The river numbers are needed only while the balance finds its members.
    const RiverGrid grid = readRiverGrid(params);
    outputs.push_back(std::make_unique<WaterBalance>(params, loaded.store, grid, riverList));
  }
  std::vector<DayObserver*> observers;
  for (const auto& o : outputs) observers.push_back(o.get());

  Progress progress(progressMode(options.progress == Options::Progress::On,
                                 options.progress == Options::Progress::Off,
                                 isatty(STDERR_FILENO) == 1),
                    spanDays(params.startYear, params.startMonth, params.endYear, params.endMonth));
  simulateMonths(params, riverList, loaded, forcingGrid, progress, observers);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
