// kinflow: kinematic-wave river discharge over a D8 grid, month by month.
// Works on the case in the current directory (or the one -C names); see
// --help for the options.
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "run/case_check.h"
#include "report/gauge_series.h"
#include "run/month_loop.h"
#include "run/startup.h"
#include "report/structure_series.h"
#include "report/water_balance.h"
#include "case/structure_placement.h"

namespace {

int run(int argc, char** argv) {
  Options options;
  if (!readCommandLine(argc, argv, options)) return 0;
  if (options.action == Options::Action::WriteConfig) {
    if (!options.directory.empty()) enterCaseDirectory(options.directory);
    writeRunConfig(options);
    return 0;
  }
  // A gauge file named on the command line is read from where kinflow was started.
  std::vector<GaugePoint> gaugePoints;
  if (!options.gauges.empty()) gaugePoints = readGaugeList(options.gauges);
  // So are the structures and point flows, with the series files they name.
  std::vector<StructureSpec> structureSpecs;
  std::vector<PointFlowSpec> pointSpecs;
  if (!options.structures.empty()) structureSpecs = readStructureList(options.structures);
  if (!options.pointFlows.empty()) pointSpecs = readPointFlowList(options.pointFlows);
  if (!options.directory.empty()) enterCaseDirectory(options.directory);
  const bool gaugesOnCommandLine = !options.gauges.empty();
  readRunSettings(options);
  // kinflow.toml's gauge file is named from the case directory.
  if (!gaugesOnCommandLine && !options.gauges.empty()) gaugePoints = readGaugeList(options.gauges);
  PreparedCase c;
  setUpCase(options, c);
  const RunParameters& p = c.params;

  // Gauges are placed (and refused) before the check's verdict as before a run.
  std::vector<PlacedGauge> gauges;
  if (!gaugePoints.empty()) {
    gauges = placeGauges(gaugePoints, p, c.riverList, options.snapRadius, options.gauges);
  }
  RegulatedSites sites;
  if (!structureSpecs.empty() || !pointSpecs.empty()) {
    sites = placeRegulation(std::move(structureSpecs), std::move(pointSpecs), options.structures,
                            options.pointFlows, p, c.riverList, options.snapRadius);
  }
  if (options.action == Options::Action::Check) {
    return checkCase(p, c.riverList, c.loaded, c.forcingGrid);
  }
  MonthInputs monthInputs;
  if (!sites.empty()) {
    c.loaded.store.regulation = regulationOf(sites, c.loaded.store);
    monthInputs = [&sites](ReachStore& store, int year, int month) {
      setRegulationMonth(store.regulation, sites, year, month);
    };
  }

  // Optional outputs are set up before any result is written; without them
  // the month loop sees an empty list.
  std::vector<std::unique_ptr<DayObserver>> outputs;
  if (!gauges.empty()) outputs.push_back(std::make_unique<GaugeSeries>(std::move(gauges), c.loaded.store));
  if (options.waterBalance) {
    // The river numbers are needed only while the balance finds its members.
    const RiverGrid grid = readRiverGrid(p);
    outputs.push_back(std::make_unique<WaterBalance>(p, c.loaded.store, grid, c.riverList));
  }
  if (!sites.structures.empty()) {
    outputs.push_back(std::make_unique<StructureSeries>(sites, c.loaded.store));
  }
  std::vector<DayObserver*> observers;
  for (const auto& o : outputs) observers.push_back(o.get());

  Progress progress(progressModeOf(options),
                    spanDays(p.startYear, p.startMonth, p.endYear, p.endMonth, p.calendar));
  simulateMonths(p, c.riverList, c.loaded, c.forcingGrid, progress, observers, monthInputs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return runRefusable(run, argc, argv); }
