#include "run/case_run.h"

#include <utility>

#include "report/gauge_series.h"
#include "report/water_balance.h"
#include "run/case_check.h"

CaseRun::CaseRun(const Options& options, const std::vector<GaugePoint>& gaugePoints)
    : options_(options) {
  setUpCase(options_, case_);
  // Gauges are placed (and refused) before the check's verdict as before a run.
  if (!gaugePoints.empty()) {
    gauges_ = placeGauges(gaugePoints, case_.params, case_.riverList, options_.snapRadius,
                          options_.gauges);
  }
}

CaseRun::~CaseRun() = default;

int CaseRun::check() {
  return checkCase(case_.params, case_.riverList, case_.loaded, case_.forcingGrid);
}

void CaseRun::start() {
  const RunParameters& p = case_.params;
  // Optional outputs are set up before any result is written; without them
  // the month loop sees an empty list.
  if (!gauges_.empty()) {
    outputs_.push_back(std::make_unique<GaugeSeries>(std::move(gauges_), case_.loaded.store));
  }
  if (options_.waterBalance) {
    // The river numbers are needed only while the balance finds its members.
    const RiverGrid grid = readRiverGrid(p);
    outputs_.push_back(std::make_unique<WaterBalance>(p, case_.loaded.store, grid, case_.riverList));
  }
  for (const auto& o : outputs_) observers_.push_back(o.get());

  progress_ = std::make_unique<Progress>(progressModeOf(options_),
                                         spanDays(p.startYear, p.startMonth, p.endYear, p.endMonth, p.calendar));
  loop_ = std::make_unique<MonthLoop>(p, case_.riverList, case_.loaded, case_.forcingGrid,
                                      *progress_, alone_, observers_);
}

int runCase(const Options& options, const std::vector<GaugePoint>& gaugePoints) {
  CaseRun run(options, gaugePoints);
  if (options.action == Options::Action::Check) return run.check();
  run.start();
  while (!run.done()) run.stepMonth();
  run.finish();
  return 0;
}
