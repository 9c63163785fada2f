#include "run/month_loop.h"

#include <algorithm>
#include <cstdint>

#include "forcing/finite_runoff.h"
#include "base/console.h"
#include "cell/reach.h"
#include "engine/day_sweep.h"
#include "forcing/forcing_file.h"
#include "io/restart_state.h"
#include "io/result_writer.h"
#include "run/run_record.h"

namespace {

// Every routed cell is attached once, to the forcing cell nearest to it among
// those with data at day 1, hour 0 of the first month.
void attachForcingCells(const RunParameters& p, ReachStore& store, const ForcingGrid& forcingGrid,
                        int year, int month) {
  // Each cell writes only its own link; the forcing grid is only read.
#pragma omp parallel for schedule(static)
  for (int r = 0; r < p.nRow; ++r) {
    for (int c = 0; c < p.nCol; ++c) {
      const std::int32_t slot = store.slotOf[static_cast<std::size_t>(r) * p.nCol + c];
      if (slot < 0) continue;
      const CellCentre centre = cellCentre(r, c, p.nRow, p.swLat, p.swLon, p.topoScale);
      const ROF* nearest =
          nearestForcingCell(centre.latSec, centre.lonSec, forcingGrid, p.inRow, p.inCol);
      if (nearest != nullptr) store.reaches[slot].forcing = nearest;
    }
  }
  long unattached = 0;
  for (const Reach& reach : store.reaches) unattached += reach.forcing == nullptr;
  if (unattached > 0) {
    stopRun(joined(binaryForcingName(year, month),
                   ": no forcing cell has data (a value of -999 or more) at day 1, hour 0, so ",
                   unattached, " river cells have no source of runoff"));
  }
}

// The forcing cells that feed simulated cells, each once.
std::vector<const ROF*> forcingCellsInUse(const ReachStore& store) {
  std::vector<const ROF*> used;
  for (std::uint32_t s = 0; s < store.advanced; ++s) {
    if (store.reaches[s].forcing != nullptr) used.push_back(store.reaches[s].forcing);
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

}  // namespace

void simulateMonths(const RunParameters& p, const std::vector<int>& riverList,
                    LoadedReaches& loaded, ForcingGrid& forcingGrid, Progress& progress,
                    const std::vector<DayObserver*>& observers) {
  ReachStore& store = loaded.store;
  if (!loaded.levelOrderFault.empty()) stopRun(loaded.levelOrderFault);
  requireOutputDirectory();
  removeLeftoverTemporaries();
  const RestartStates restart(store, p.inRow, p.inCol, riverList);  // inactive without ./restart

  sayLine(joined("Simulation starts from ", p.startYear, "/", p.startMonth, " to ", p.endYear,
                 "/", p.endMonth, "."));
  const int months = monthCount(p);
  sayLine(joined("Total simulation time is ", months, " months."));
  sayLine("");

#pragma omp parallel for schedule(static)
  for (int r = 0; r < p.inRow; ++r) {
    for (ROF& forcingCell : forcingGrid[r]) forcingCell.initialize();
  }
  // A continued run keeps the attachment of the run that it continues.
  const bool continued = restart.continueBefore(p.startYear, p.startMonth, store, forcingGrid);
  const RunRecorder record(p, riverList, continued);

  SweepSettings settings;
  settings.scheme = schemeConstants(p.spaceSteps, p.subSteps, p.timeStep, p.weight);
  settings.topoScale = p.topoScale;
  DaySweep sweep(store, settings);
  const ResultPlacement placement{p.nRow, p.swLat, p.swLon, p.topoScale};
  std::vector<const ROF*> feeding;
  for (int k = 0; k < months; ++k) {
    const int m = p.startMonth + k;
    const int year = p.startYear + (m - 1) / 12;
    const int month = (m - 1) % 12 + 1;
    sayLine(joined(year, "/", month, " ... calculating"));
    record.monthStarts(year, month);
    sayLine("Read data");
    read2DValueGrads(forcingGrid, year, month, p.inRow, p.inCol);
    sayLine("Finished");
    if (k == 0 && !continued) attachForcingCells(p, store, forcingGrid, year, month);
    // Known once the first month is attached; checked in every month.
    if (k == 0) feeding = forcingCellsInUse(store);
    refuseNonFiniteRunoff(feeding, dayMonth[month - 1], binaryForcingName(year, month));
    progress.startMonth(year, month);
    for (DayObserver* o : observers) o->monthStarts(store, year, month);
    MonthResults results(year, month, placement);
    for (int day = 1; day <= dayMonth[month - 1]; ++day) {
      // Returns after the day's join: every level of the day is swept and
      // no thread is running, so the observers read final hours.
      sweep.run(store, day);
      results.writeDay(store);
      for (DayObserver* o : observers) o->dayDone(store, day);
      progress.dayDone(day);
    }
    results.finish();
    for (DayObserver* o : observers) o->monthDone(store, year, month);
    record.monthDone(year, month);
    restart.save(year, month, store, forcingGrid);
  }
  // One node update: one sub-step at one node of one reach.
  const std::uint64_t nodeUpdates = static_cast<std::uint64_t>(store.advanced) * p.subSteps *
                                    p.spaceSteps * 24 *
                                    spanDays(p.startYear, p.startMonth, p.endYear, p.endMonth);
  progress.finish(nodeUpdates);
}
